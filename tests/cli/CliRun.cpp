/*
 * Runs the tool as a child process and turns its end into a ToolRun. Shell and Velqorctl go
 * through sh with redirections; VelqorctlOnTerminal and Spawned fork and exec a ToolCommand
 * instead, because they need a terminal as stdin or the process id. Output passes through the
 * files out and err of the caller's folder, which are read back once the child has ended. The next
 * run in the same folder overwrites them, so two runs must not overlap there. CliTest adds the
 * simulator and a short reply timeout on top.
 */
#include "CliRun.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace velqor::cli {

namespace {

// velqorctl with the arguments, as execv takes them, and the files of dir its
// output goes to. Made before the fork: the child of a process with threads
// (the simulator's) must not allocate, only open, dup and exec.
class ToolCommand {
public:
    ToolCommand(const std::vector<std::string>& args, const TempDir& dir)
        : m_words{VELQORCTL}, m_out(dir.file("out")), m_err(dir.file("err")) {
        m_words.insert(m_words.end(), args.begin(), args.end());
        // Pointers are taken only when m_words has its final size: growing the vector afterwards
        // would move the strings and leave them dangling.
        for (std::string& word : m_words)
            m_argv.push_back(word.data());
        m_argv.push_back(nullptr);
    }
    // A copied m_argv would still point into the words of the object it was copied from.
    ToolCommand(const ToolCommand&) = delete;
    ToolCommand& operator=(const ToolCommand&) = delete;

    // In the forked child: stdin from input, stdout and stderr into the files,
    // then velqorctl.
    [[noreturn]] void exec(int input) const {
        const int o = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // execv returns only on failure, so a failed open, dup2 or execv ends at the same exit
        // code 127, which sh also uses for a command it cannot find. _exit skips the exit handlers
        // and stdio buffers inherited from the test process.
        if (input >= 0 && o >= 0 && e >= 0 && ::dup2(input, 0) >= 0 && ::dup2(o, 1) >= 0 &&
            ::dup2(e, 2) >= 0)
            ::execv(m_argv[0], m_argv.data());
        ::_exit(127);
    }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv; // into m_words, ending in nullptr
    std::string m_out;
    std::string m_err;
};

} // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TempDir::TempDir() {
    // An array, not a pointer to the literal: mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/velqorctl-test-XXXXXX";
    m_path = ::mkdtemp(pattern);
}

TempDir::~TempDir() {
    std::system(("rm -rf '" + m_path + "'").c_str());
}

bool InPrivateNetworkNamespace() {
    // readlink adds no terminating zero; the zeroed arrays and the byte held back supply it.
    char own[64] = {}, first[64] = {};
    const ssize_t a = ::readlink("/proc/self/ns/net", own, sizeof own - 1);
    const ssize_t b = ::readlink("/proc/1/ns/net", first, sizeof first - 1);
    return a > 0 && (b <= 0 || std::string(own) != std::string(first));
}

std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    // Within single quotes sh gives only the quote itself a meaning, so each one closes the text,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty argument becomes
    // '' and still counts as one.
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string CommandLine(const std::vector<std::string>& args) {
    std::string command = VELQORCTL;
    for (const auto& a : args)
        command += " " + Quoted(a);
    return command;
}

ToolRun Shell(const std::string& command, const TempDir& dir, const std::string& out) {
    // The redirection is appended, so in a pipeline or list it covers the last command only.
    const int status = std::system((command + " 2>" + dir.file("err")).c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = out.empty() ? "" : ReadFile(out);
    run.err = ReadFile(dir.file("err"));
    return run;
}

ToolRun Velqorctl(const std::vector<std::string>& args, const TempDir& dir,
                  const std::string& input) {
    return Shell(CommandLine(args) + " >" + dir.file("out") + " <" + Quoted(input), dir,
                 dir.file("out"));
}

ToolRun VelqorctlOnTerminal(const std::vector<std::string>& args, const TempDir& dir,
                            const std::string& typed) {
    const ToolCommand command(args, dir);
    ToolRun run;
    int terminal = -1, side = -1;
    if (::openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(terminal);
        ::setsid(); // away from the terminal the tests may run on
        command.exec(side);
    }
    ::close(side);
    // Typed ahead: the terminal keeps the line until the tool reads it. Its
    // echo is small and stays unread in the terminal.
    const bool typedAll = pid > 0 && ::write(terminal, typed.data(), typed.size()) ==
                                         static_cast<ssize_t>(typed.size());
    if (pid > 0 && !typedAll)
        ::kill(pid, SIGKILL); // it would wait for the answer for ever
    int status = 0;
    // The terminal is closed only after the child has ended: closing it earlier hangs up the
    // child's side, and the typed answer could be lost.
    const bool ended = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    ::close(terminal);
    if (!typedAll || !ended)
        return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(dir.file("out"));
    run.err = ReadFile(dir.file("err"));
    return run;
}

Spawned::Spawned(const std::vector<std::string>& args, const TempDir& dir) : m_dir(dir) {
    const ToolCommand command(args, dir);
    m_pid = ::fork();
    // If /dev/null cannot be opened, exec gets -1 and the child ends with 127.
    if (m_pid == 0)
        command.exec(::open("/dev/null", O_RDONLY));
}

Spawned::~Spawned() {
    // Not above 0 after a failed fork or a finished wait. kill with -1 would signal every process
    // it may reach.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

void Spawned::signal(int number) const {
    if (m_pid > 0)
        ::kill(m_pid, number);
}

ToolRun Spawned::wait() {
    ToolRun run;
    int status = 0;
    if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
        return run;
    // The process is reaped and its id may be given to another one, so the destructor and signal
    // must no longer use it.
    m_pid = -1;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(m_dir.file("out"));
    run.err = ReadFile(m_dir.file("err"));
    return run;
}

void CliTest::startSim(sim::SimOptions options) {
    options.quiet = true;
    m_sim = std::make_unique<sim::SimServer>(options);
    std::string error;
    ASSERT_TRUE(m_sim->start(&error)) << error;
}

std::vector<std::string> CliTest::withTimeout(std::vector<std::string> args) const {
    // Placed ahead of the command's name, where the tool takes its global options.
    args.insert(args.begin(), {"--reply-timeout", "0.5"});
    return args;
}

std::string CliTest::write(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is handed out.
    std::ofstream(m_dir.file(name)) << text;
    return m_dir.file(name);
}

} // namespace velqor::cli
