#pragma once
// Runs the velqorctl executable as a shell user would, against simulated
// modules over real sockets. Every case runs in its own network namespace
// (ctest does that).

#include "SimServer.h"

#include "Mac.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velqor::cli {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path);

// A folder of its own under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// True inside a network namespace of its own: the only place a test may change
// the network (routes, adapters, held ports).
bool InPrivateNetworkNamespace();

// The argument quoted for sh.
std::string Quoted(const std::string& arg);

// The shell command line that runs velqorctl with the arguments.
std::string CommandLine(const std::vector<std::string>& args);

// Runs a shell command whose stderr goes to dir/err; stdout as redirected.
ToolRun Shell(const std::string& command, const TempDir& dir, const std::string& out);

// Runs velqorctl with the arguments; output is collected in files.
ToolRun Velqorctl(const std::vector<std::string>& args, const TempDir& dir,
                  const std::string& input = "/dev/null");

// velqorctl run with stdin a terminal (a pseudo-terminal), on which typed is
// typed; stdout and stderr go into files of dir, as for Velqorctl.
ToolRun VelqorctlOnTerminal(const std::vector<std::string>& args, const TempDir& dir,
                            const std::string& typed);

// velqorctl started in the background, as a shell job is: stdin from
// /dev/null, stdout and stderr into files of dir. Killed if still running when
// it goes.
class Spawned {
public:
    Spawned(const std::vector<std::string>& args, const TempDir& dir);
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    void signal(int number) const;
    // Waits for the end; the exit code is -1 when a signal ended it.
    ToolRun wait();

private:
    const TempDir& m_dir;
    pid_t m_pid = -1;
};

inline const Mac kFirst = sim::DefaultMac(0);
inline const std::string kFirstText = MacDashedText(kFirst);

// Simulated modules, a folder for files, and velqorctl with short waits.
class CliTest : public ::testing::Test {
protected:
    void startSim(sim::SimOptions options = {});
    // Short waits keep failing cases quick; the simulator answers at once.
    std::vector<std::string> withTimeout(std::vector<std::string> args) const;
    ToolRun run(std::vector<std::string> args) { return Velqorctl(withTimeout(args), m_dir); }
    ToolRun runWithInput(std::vector<std::string> args, const std::string& input) {
        return Velqorctl(withTimeout(args), m_dir, input);
    }
    ToolRun runOnTerminal(std::vector<std::string> args, const std::string& typed) {
        return VelqorctlOnTerminal(withTimeout(args), m_dir, typed);
    }
    sim::SimModule module(size_t index) const { return m_sim->snapshot().at(index); }
    std::string write(const std::string& name, const std::string& text) const;

    TempDir m_dir;
    std::unique_ptr<sim::SimServer> m_sim;
};

} // namespace velqor::cli
