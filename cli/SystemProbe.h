#pragma once
// What `velqorctl doctor` reads from the system: small text files and the
// output of the system's own tools (ip, ss, nft, iptables, firewall-cmd, ufw).
// Only reads: nothing here changes a setting.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velqor::cli {

struct ProgramRun {
    bool found = false; // the program exists and was started
    int exitCode = -1;  // -1 when it was killed or did not end in time
    std::string out;    // standard output
    std::string err;    // standard error
};

// The program's path: looked up in PATH and then in /usr/sbin and /sbin, where
// a user's PATH often does not look. Empty when it is not installed.
std::string FindProgram(const std::string& name);

// Runs the program with the arguments (no shell), in the C locale so that its
// words can be read, with standard input from /dev/null. One that has not ended
// after the timeout is killed.
ProgramRun RunProgram(const std::string& name, const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A small file's text (a /proc or /etc file); nothing when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path);

} // namespace velqor::cli
