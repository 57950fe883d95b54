/*
 * Limits the time outside tools may take and reads small text files. ToolClock::run works out what
 * is left for a tool, hands that to RunProgram as its timeout and books the time used under the
 * tool's name, so later runs of the same name get less.
 */
#include "SystemProbe.h"

#include <algorithm>
#include <fstream>

namespace velqor::diagnose {

ToolClock::ToolClock(std::chrono::milliseconds perTool, std::chrono::milliseconds overall,
                     const ProbeStop* stop)
    : m_perTool(perTool), m_stop(stop), m_end(std::chrono::steady_clock::now() + overall) {}

ProgramRun ToolClock::run(const std::string& name, const std::vector<std::string>& args) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    auto& spent = m_spent[name];
    // The smaller of the tool's own rest and the common rest: with 4 s per tool, 1.5 s of it used
    // and 2 s left overall, the run gets 2 s, not 2.5 s.
    const auto left = std::min(m_perTool - spent, m_end - start);
    if (m_stop && m_stop->stopped()) {
        ProgramRun skipped;
        skipped.found = !FindProgram(name).empty();
        skipped.stopped = true;
        skipped.err = name + " was not run: stopped";
        return skipped;
    }
    if (left <= steady_clock::duration::zero()) {
        ProgramRun skipped;
        skipped.found = !FindProgram(name).empty();
        skipped.timedOut = true;
        skipped.err = name + " was not run: no time left";
        return skipped;
    }
    // Rounded up, so that a rest below one millisecond does not become a timeout of 0.
    ProgramRun run = RunProgram(name, args, ceil<milliseconds>(left), m_stop);
    spent += steady_clock::now() - start;
    if (run.stopped) {
        run.err = name + " was stopped";
    } else if (run.timedOut) {
        spent = m_perTool; // once is enough
        run.err = name + " did not answer within " +
                  std::to_string(ceil<milliseconds>(left).count()) + " ms";
    }
    return run;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    // /proc files report no size: read until the end, but never much.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        // The last block is mostly shorter than the buffer: read() then fails, but gcount() still
        // tells how much arrived.
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > (1u << 20))
            break;
    }
    // Reaching the end also sets failbit, so only bad() tells a real read error from it.
    if (in.bad())
        return std::nullopt;
    return text;
}

} // namespace velqor::diagnose
