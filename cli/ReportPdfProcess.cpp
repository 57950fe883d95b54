/*
 * Runs a helper program as a child process, gives it the report's JSON on standard input and
 * collects the PDF from its standard output. ReportPdfProgram works out the path that
 * DrawReportPdf takes as its first argument. DrawReportPdf makes two pipes, lets Spawn start the
 * child on their far ends, writes the whole document, closes that end, reads until the output ends
 * and then waits for the child. Failures leave through Fail as a CliError with EXIT_OUTPUT, except
 * that a child ended by SIGINT counts as an interruption.
 */
#include "ReportPdfProcess.h"

#include "CliError.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace velqor::cli {

namespace {

constexpr const char* kProgram = "velqor-report-pdf";

[[noreturn]] void Fail(const std::string& what) {
    throw CliError(EXIT_OUTPUT, "cannot draw the PDF: " + what);
}

// Takes the error number as an argument because posix_spawn returns its error instead of setting
// errno.
std::string SystemError(const std::string& step, int error) {
    return step + ": " + std::strerror(error);
}

// Owns one descriptor, with -1 for none. close() resets it to -1, so an early close followed by
// the destructor closes it once; a copy would close the same number again.
class Fd {
public:
    Fd() = default;
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // The slot for a new descriptor. Whatever it held is not closed first, so use it on an empty
    // Fd.
    int* put() { return &m_fd; }
    int get() const { return m_fd; }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A pipe whose ends are closed on exec; the child's ends are given to it by dup2.
void Pipe(Fd& read, Fd& write) {
    int ends[2];
    // The Fds are filled only after pipe2 succeeds; on failure they stay at -1 and have nothing to
    // close.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        Fail(SystemError("pipe", errno));
    *read.put() = ends[0];
    *write.put() = ends[1];
}

// Writing to a program that has already failed is no reason for velqorctl to
// die of SIGPIPE: the write fails and the program's exit says why.
class IgnoreSigpipe {
public:
    // The setting holds for the whole process, so the earlier handler is kept and put back by the
    // destructor.
    IgnoreSigpipe() : m_previous(std::signal(SIGPIPE, SIG_IGN)) {}
    ~IgnoreSigpipe() { std::signal(SIGPIPE, m_previous); }
    IgnoreSigpipe(const IgnoreSigpipe&) = delete;
    IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

private:
    void (*m_previous)(int);
};

// Starts the program with input and output as its standard streams and returns its pid, which the
// caller must wait for.
pid_t Spawn(const std::string& program, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // File actions run in the order they are added: the copies land on 0 and 1 first, without
    // close-on-exec, and only then is everything from 3 up closed.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // Nothing else of velqorctl's (its sockets) goes with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Signals as a program started from a shell has them, whatever velqorctl
    // ignores or catches.
    sigset_t defaults;
    // An ignored signal stays ignored across exec, so without this the child would inherit the
    // SIGPIPE setting of IgnoreSigpipe.
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM})
        sigaddset(&defaults, signal);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The two calls above only store their sets; these flags make posix_spawn apply them.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::array<char*, 2> argv{const_cast<char*>(kProgram), nullptr};
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        Fail(SystemError(program, error));
    return pid;
}

} // namespace

std::string ReportPdfProgram() {
    std::array<char, 4096> self{};
    // readlink adds no terminating zero, so the text is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        Fail(SystemError("velqorctl's own place (/proc/self/exe)", errno));
    std::string folder(self.data(), static_cast<size_t>(length));
    // Cuts after the last slash and keeps it: /usr/bin/velqorctl becomes /usr/bin/.
    folder.erase(folder.rfind('/') + 1);
    const std::string program = folder + VELQOR_HELPERDIR_FROM_BINDIR + "/" + kProgram;
    if (::access(program.c_str(), X_OK) != 0)
        Fail(SystemError(program, errno) + " (it is installed with velqorctl)");
    return program;
}

std::string DrawReportPdf(const std::string& program, const std::string& reportJson) {
    Fd inputRead, inputWrite, outputRead, outputWrite;
    Pipe(inputRead, inputWrite);
    Pipe(outputRead, outputWrite);
    const IgnoreSigpipe ignore;
    const pid_t pid = Spawn(program, inputRead.get(), outputWrite.get());
    // This process must drop its copies of the child's ends: while it held a write end of the
    // output pipe, the read loop below would never see the end.
    inputRead.close();
    outputWrite.close();

    // The program reads the whole document before it writes: no deadlock.
    size_t sent = 0;
    while (sent < reportJson.size()) {
        // A write may take only part of the rest, so sent marks where the next one goes on.
        const ssize_t written =
            ::write(inputWrite.get(), reportJson.data() + sent, reportJson.size() - sent);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break; // it stopped reading: its exit says why
        sent += static_cast<size_t>(written);
    }
    // Closing the last write end is what tells the child that the document is complete.
    inputWrite.close();
    std::string pdf;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(outputRead.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pdf.append(buffer.data(), static_cast<size_t>(got));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            Fail(SystemError("waitpid", errno));
    // Checked before the exit code, which has a meaning only for a child that ended normally.
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGINT)
            throw CliError(EXIT_INTERRUPTED, "interrupted");
        Fail(std::string(kProgram) + " was ended by signal " + std::to_string(WTERMSIG(status)));
    }
    // Exit code 0 alone is not enough: if the child stopped reading before the whole document was
    // handed over, the PDF is refused too.
    if (WEXITSTATUS(status) != 0 || sent < reportJson.size())
        Fail(std::string(kProgram) + " exited with " + std::to_string(WEXITSTATUS(status)));
    return pdf;
}

} // namespace velqor::cli
