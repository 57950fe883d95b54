#pragma once
// Every message box of the window goes through here, so tests can see them
// without a user to close them.

#include <QString>

class QWidget;

class MessageBoxes {
public:
    enum class Icon { None, Question };

    virtual ~MessageBoxes() = default;
    // Modal, owned by owner, one OK button; returns when it is closed.
    virtual void show(QWidget* owner, const QString& caption, const QString& text,
                      Icon icon = Icon::None) = 0;
};

// The real boxes.
class QtMessageBoxes : public MessageBoxes {
public:
    void show(QWidget* owner, const QString& caption, const QString& text,
              Icon icon = Icon::None) override;
};
