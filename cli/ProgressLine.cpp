/*
 * Redraws one progress line in place by returning to its start with '\r', keeping in m_shown how
 * much text must be covered next time.
 */
#include "ProgressLine.h"

#include "Console.h"

#include <iostream>

namespace velqor::cli {

ProgressLine::ProgressLine(std::string doing)
    : ProgressLine(std::move(doing), std::cerr, IsTerminal(StandardStream::Error)) {}

ProgressLine::ProgressLine(std::string doing, std::ostream& out, bool terminal)
    : m_doing(std::move(doing)), m_out(out), m_terminal(terminal) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::show(const ops::RunProgress& progress) {
    if (!m_terminal)
        return;
    std::string line = m_doing + " " + std::to_string(progress.ended) + "/" +
                       std::to_string(progress.total) + ", " + std::to_string(progress.failed) +
                       " failed";
    // Spaces over what a longer line before left.
    const size_t length = line.size();
    // After a line of 30 characters, one of 27 gets 3 spaces. m_shown then becomes 27, not 30,
    // since the padding is blank already.
    if (length < m_shown)
        line.append(m_shown - length, ' ');
    m_out << '\r' << line << std::flush;
    m_shown = length;
}

void ProgressLine::clear() {
    if (!m_terminal || m_shown == 0)
        return;
    m_out << '\r' << std::string(m_shown, ' ') << '\r' << std::flush;
    // Zero makes a second clear(), such as the destructor's, write nothing.
    m_shown = 0;
}

} // namespace velqor::cli
