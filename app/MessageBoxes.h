#pragma once
// Every message box of the window goes through here, so tests can see them
// without a user to close them.

#include <QString>

#include <functional>

class QWidget;

class MessageBoxes {
public:
    enum class Icon { None, Question };

    virtual ~MessageBoxes() = default;
    // Modal to its owner, one OK button, plain text. Returns at once: no nested
    // event loop runs while it is open. onClosed runs when the user closes it.
    virtual void open(QWidget* owner, const QString& caption, const QString& text, Icon icon,
                      std::function<void()> onClosed) = 0;
    // A yes/no question, answered before it returns (only ever asked from a click).
    [[nodiscard]] virtual bool ask(QWidget* owner, const QString& caption,
                                   const QString& question) = 0;
};

// The real boxes.
class QtMessageBoxes : public MessageBoxes {
public:
    void open(QWidget* owner, const QString& caption, const QString& text, Icon icon,
              std::function<void()> onClosed) override;
    [[nodiscard]] bool ask(QWidget* owner, const QString& caption,
                           const QString& question) override;
};
