/*
 * Finds a program and runs it with a time limit, collecting its output, its error text and its
 * exit code. RunProgram spawns the tool with two pipes, polls them until both end, then waits for
 * the process itself under the same deadline; a tool that overruns or is stopped is killed with
 * its group and reaped. ProbeStop lets another thread break in: the loops check its flag, and its
 * eventfd wakes the poll.
 */
#include "SystemProbe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velqor::diagnose {

namespace {

bool Executable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// Closes both ends it holds, whatever happens.
struct Pipe {
    int fds[2] = {-1, -1};
    bool open() { return ::pipe2(fds, O_CLOEXEC) == 0; }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    // Marks the end as closed, or the destructor would close the same number again, when it may
    // already belong to another file.
    void closeWriteEnd() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

} // namespace

ProbeStop::ProbeStop() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProbeStop::~ProbeStop() {
    if (m_wake >= 0)
        ::close(static_cast<int>(m_wake));
}

// The flag is set before the write, so a poll that wakes finds it true. The count is not read
// back, so the eventfd stays readable and wakes later polls at once too.
void ProbeStop::stop() {
    m_stopped = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(m_wake), &one, sizeof one);
    }
}

std::string FindProgram(const std::string& name) {
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Added because a plain user's PATH often lacks the folders of system tools; entries of PATH
    // itself still win.
    dirs += ":/usr/sbin:/sbin";
    std::istringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string path = dir + "/" + name;
        if (Executable(path))
            return path;
    }
    return {};
}

ProgramRun RunProgram(const std::string& name, const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout, const ProbeStop* stop) {
    ProgramRun run;
    if (stop && stop->stopped()) {
        run.found = !FindProgram(name).empty();
        run.stopped = true;
        return run;
    }
    const std::string path = FindProgram(name);
    if (path.empty())
        return run;
    Pipe out, err;
    if (!out.open() || !err.open())
        return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 leaves close-on-exec off on the copies 1 and 2, while the pipes' own descriptors keep
    // it and are gone once the tool runs.
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);

    std::vector<std::string> argvText{name};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers reach into argvText, so that vector must be complete before this and
    // unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The tools' words are read, so they must not be translated.
    std::vector<std::string> envText{"LC_ALL=C"};
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("LC_ALL="))
            envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Its own process group: a tool's helpers are ended with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return run;
    run.found = true;
    // While this process holds a write end, the pipe has no end, and the loop below would run into
    // the time limit.
    out.closeWriteEnd();
    err.closeWriteEnd();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The third is the stop's, when there is one: it is never read, only seen.
    std::array<pollfd, 3> fds{pollfd{out.fds[0], POLLIN, 0}, pollfd{err.fds[0], POLLIN, 0},
                              pollfd{stop ? static_cast<int>(stop->wake()) : -1, POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    bool timedOut = false;
    const auto stopped = [&] { return stop && stop->stopped(); };
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && !stopped()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Cut to whole milliseconds: with 0.4 ms left, count() is 0 and the limit counts as
        // passed.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < std::size(texts); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // poll skips negative descriptors, so -1 retires a pipe that ended or failed; an
            // interrupted read keeps it in the set.
            if (n > 0)
                texts[i]->append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                fds[i].fd = -1;
        }
    }
    // A tool may close its output and go on running: its end is awaited
    // within the same limit.
    int status = 0;
    bool ended = false;
    while (!timedOut && !ended && !stopped()) {
        // WNOHANG returns 0 at once while the tool runs, so the deadline and the stop are looked
        // at about every 5 ms.
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid || (waited < 0 && errno != EINTR))
            ended = true;
        else if (std::chrono::steady_clock::now() >= deadline)
            timedOut = true;
        else
            ::usleep(5000);
    }
    // A tool that was seen to end keeps its result, even if the stop came meanwhile.
    run.stopped = !ended && stopped();
    // A negative pid means the whole group, whose id is the tool's pid because it was spawned with
    // group 0. The waitpid afterwards reaps the tool, so no zombie is left.
    if (timedOut || run.stopped) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    run.timedOut = timedOut;
    // -1 means that there is no exit code: timed out, stopped or ended by a signal.
    run.exitCode = !timedOut && !run.stopped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace velqor::diagnose
