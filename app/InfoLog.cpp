#include "InfoLog.h"

#include <QTextCursor>

#include <QTextDocument>
#include <algorithm>
#include <utility>

namespace {

QString ForEdit(std::string_view text) {
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

} // namespace

InfoLog::InfoLog(QObject* parent) : QObject(parent) {}

namespace {

// Lines written past the cap before the oldest are dropped: dropping costs a
// pass over the text, so it is done in steps rather than at every line.
constexpr size_t DROP_STEP = 500;
// Lines added to the edit in one turn of the event loop.
constexpr size_t LINES_PER_UPDATE = 50;

} // namespace

void InfoLog::attach(QPlainTextEdit* edit) {
    m_edit = edit;
    m_shownValid = false;
    // The edit drops its oldest blocks itself as lines come in: no repaint of the whole.
    if (m_edit)
        m_edit->setMaximumBlockCount(static_cast<int>(MAX_LINES + DROP_STEP + 1));
}

void InfoLog::clear() {
    // A refresh still waiting must show what it was asked to show, not the
    // emptied text.
    if (m_pending)
        flush();
    m_text.clear();
    m_lines = 0;
    m_noteAt.reset();
    m_requested = 0;
    m_shown = 0;
    m_shownValid = false;
}

void InfoLog::append(std::string_view line) {
    m_text.append(line);
    m_lines += static_cast<size_t>(std::count(line.begin(), line.end(), '\n'));
    if (m_lines > MAX_LINES + DROP_STEP)
        dropOldestLines();
}

void InfoLog::dropOldestLines() {
    size_t cut = 0;
    for (size_t drop = m_lines - MAX_LINES; drop > 0; --drop)
        cut = m_text.find('\n', cut) + 1;
    m_text.erase(0, cut);
    m_lines = MAX_LINES;
    // The edit still shows what it showed; only what follows is added to it.
    // Lines dropped before the edit showed them are skipped, not shown late.
    m_requested = m_requested > cut ? m_requested - cut : 0;
    m_shown = m_shown > cut ? m_shown - cut : 0;
    // One note in the text at any time: written again once the flood drops it.
    if (m_noteAt && *m_noteAt >= cut)
        *m_noteAt -= cut;
    else
        m_noteAt.reset();
    if (!m_noteAt) {
        m_noteAt = m_text.size();
        append(InfoLine(tr("信息提示区只保留最新的 %1 行，更早的已删除").arg(MAX_LINES)));
    }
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
    size_t upTo = m_requested;
    if (m_shownValid && !document->isModified() && m_shown <= m_requested) {
        if (m_shown == m_requested)
            return;
        // A few hundred lines a turn: a flood of lines must not keep the window
        // from taking input; the rest follows at the next turn.
        upTo = m_shown;
        for (size_t lines = 0; lines < LINES_PER_UPDATE && upTo < m_requested; ++lines)
            upTo = std::min(m_requested, wanted.find('\n', upTo) + 1);
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(ForEdit(wanted.substr(m_shown, upTo - m_shown)));
    } else {
        m_edit->setPlainText(ForEdit(wanted));
    }
    document->setModified(false);
    m_shown = upTo;
    m_shownValid = true;
    if (m_shown < m_requested && !std::exchange(m_pending, true))
        QMetaObject::invokeMethod(this, &InfoLog::flush, Qt::QueuedConnection);
}
