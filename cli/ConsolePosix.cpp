#include "Console.h"
#include "Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace velqor::cli {

namespace {

void (*g_onInterrupt)() = nullptr;

} // namespace

bool IsTerminal(StandardStream stream) {
    const int fd = stream == StandardStream::Input    ? STDIN_FILENO
                   : stream == StandardStream::Output ? STDOUT_FILENO
                                                      : STDERR_FILENO;
    return ::isatty(fd) == 1;
}

void OnInterrupt(void (*onInterrupt)()) {
    g_onInterrupt = onInterrupt;
    const auto handler = [](int) { g_onInterrupt(); };
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    // A closed terminal or a lost SSH session ends the run as Ctrl-C does.
    std::signal(SIGHUP, handler);
}

std::string MachineName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0)
        return "";
    return name.data();
}

void GuardStandardStreams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number: this one.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

} // namespace velqor::cli
