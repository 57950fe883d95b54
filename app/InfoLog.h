#pragma once
// The whole text of the information area and its three operations.
// Lines end in "\r\n"; the edit shows them as line breaks.
//
// A refresh shows the text as it is at that moment. The edit is updated at the
// next turn of the event loop, so a burst of replies costs one update; what the
// user then sees is what a refresh per reply would have shown.

#include "PageHost.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>

#include <optional>
#include <string>
#include <string_view>

class InfoLog : public QObject, public InfoArea {
    Q_OBJECT
public:
    // The newest lines kept; older ones are dropped, and a line among them says so.
    static constexpr size_t MAX_LINES = 5000;

    explicit InfoLog(QObject* parent = nullptr);

    // Where refreshes go; the edit's own text is never read back.
    void attach(QPlainTextEdit* edit);

    void clear() override;
    void append(std::string_view line) override; // UTF-8, ending in "\r\n"
    void refresh() override;

    const std::string& text() const override { return m_text; }
    // Brings the edit up to date now instead of at the next turn of the loop.
    void flush();

private:
    void update();
    void dropOldestLines();

    std::string m_text;
    size_t m_lines = 0;             // line ends in m_text
    std::optional<size_t> m_noteAt; // where the line about dropped lines starts
    // Bytes of m_text the last refresh asked to show.
    size_t m_requested = 0;
    // How far into m_text the edit has shown (valid once it was filled and not
    // typed into): the edit catches up by appending what follows.
    size_t m_shown = 0;
    bool m_shownValid = false;
    bool m_pending = false;
    QPointer<QPlainTextEdit> m_edit;
};
