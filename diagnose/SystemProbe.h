#pragma once
// What `velqorctl doctor` reads from the system: small text files and the
// output of the system's own tools (ip, ss, nft, iptables, firewall-cmd, ufw).
// Only reads: nothing here changes a setting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velqor::diagnose {

struct ProgramRun {
    bool found = false;    // the program exists and was started
    int exitCode = -1;     // -1 when it was killed or did not end in time
    bool timedOut = false; // killed at its time limit, or not started for want of time
    bool stopped = false;  // killed, or not started, because its run was stopped
    std::string out;       // standard output
    std::string err;       // standard error
};

// Ends the probes of one run early, from any thread: the tool that runs is
// killed at once and no other starts.
class ProbeStop {
public:
    ProbeStop();
    ~ProbeStop();
    ProbeStop(const ProbeStop&) = delete;
    ProbeStop& operator=(const ProbeStop&) = delete;

    void stop();
    bool stopped() const { return m_stopped.load(); }
    // Signalled once stopped: an eventfd for a poll, or a Windows event's HANDLE.
    std::intptr_t wake() const { return m_wake; }

private:
    std::atomic<bool> m_stopped{false};
    std::intptr_t m_wake = -1;
};

// The program's path: looked up in PATH and then in /usr/sbin and /sbin, where
// a user's PATH often does not look. Empty when it is not installed.
std::string FindProgram(const std::string& name);

// Runs the program with the arguments (no shell), in the C locale so that its
// words can be read, with standard input from /dev/null, in a process group of
// its own. One that has not ended after the timeout is killed with its group,
// whether or not it still holds its output open; so is one whose stop comes.
ProgramRun RunProgram(const std::string& name, const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5),
                      const ProbeStop* stop = nullptr);

// Time for the outside tools of one doctor run: each tool has its own limit for
// all its runs together, and all of them one limit, so that a hanging tool
// costs its limit once, not once per question asked of it. A tool that ran out
// of time is not started again: its run says it timed out.
class ToolClock {
public:
    ToolClock(std::chrono::milliseconds perTool, std::chrono::milliseconds overall,
              const ProbeStop* stop = nullptr);
    const ProbeStop* stop() const { return m_stop; }
    ProgramRun run(const std::string& name, const std::vector<std::string>& args);

private:
    std::chrono::milliseconds m_perTool;
    const ProbeStop* m_stop;
    std::chrono::steady_clock::time_point m_end;
    std::map<std::string, std::chrono::steady_clock::duration> m_spent;
};

// A small file's text (a /proc or /etc file); nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path);

} // namespace velqor::diagnose
