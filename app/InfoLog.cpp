#include "InfoLog.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

QString ForEdit(std::string_view text) {
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

} // namespace

InfoLog::InfoLog(QObject* parent) : QObject(parent) {}

void InfoLog::attach(QPlainTextEdit* edit) {
    m_edit = edit;
    m_shownValid = false;
}

void InfoLog::clear() {
    // A refresh still waiting must show what it was asked to show, not the
    // emptied text.
    if (m_pending)
        flush();
    m_text.clear();
    m_requested = 0;
    m_shown = 0;
    m_shownValid = false;
}

void InfoLog::append(std::string_view line) {
    m_text.append(line);
}

void InfoLog::refresh() {
    m_requested = m_text.size();
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &InfoLog::flush, Qt::QueuedConnection);
}

void InfoLog::flush() {
    if (!m_pending)
        return;
    m_pending = false;
    update();
}

void InfoLog::update() {
    if (!m_edit)
        return;
    QTextDocument* document = m_edit->document();
    const std::string_view wanted(m_text.data(), m_requested);
    // Text typed by the user is replaced; otherwise only the new lines are added,
    // which is what a whole replacement would show.
    if (m_shownValid && !document->isModified() && m_shown <= m_requested) {
        if (m_shown == m_requested)
            return;
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(ForEdit(wanted.substr(m_shown)));
    } else {
        m_edit->setPlainText(ForEdit(wanted));
    }
    document->setModified(false);
    m_shown = m_requested;
    m_shownValid = true;
}
