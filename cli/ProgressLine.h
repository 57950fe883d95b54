#pragma once
// The progress of a run over many modules, on stderr: one line that updates in
// place ("checking 120/1000, 3 failed"), on a terminal only. When stderr is a
// file or a pipe nothing extra is written. The counts are the engine's.

#include "ModuleRun.h"

#include <iosfwd>
#include <string>

namespace velqor::cli {

class ProgressLine {
public:
    // doing: "checking", "applying"; shown only when terminal (stderr's by default).
    explicit ProgressLine(std::string doing);
    ProgressLine(std::string doing, std::ostream& out, bool terminal);
    // Clears the line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const ops::RunProgress& progress);
    // Takes the line away, for other text; the next show() writes it again.
    void clear();

private:
    std::string m_doing;
    std::ostream& m_out;
    bool m_terminal = false;
    size_t m_shown = 0; // characters of the line on the terminal now
};

} // namespace velqor::cli
