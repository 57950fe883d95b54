// velqor-sim: simulated modules on UDP port 1901, for tests, demos and training.

#include "SimCommandLine.h"
#include "SimServer.h"

#include "TextParsers.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>

namespace {

using velqor::sim::SimOptions;
using velqor::sim::SimServer;

// A whole file or nothing: readers never see half a dump.
bool WriteStateFile(const std::string& path, const std::string& text) {
    // Placed beside the target, so the rename stays within one file system and replaces the old
    // file in one step.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text << '\n';
        // Flushing here brings out a failed open or a full disk, which the destructor would hide;
        // the previous dump then stays in place.
        if (!file.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

void DumpState(const SimServer& server, const SimOptions& options) {
    // With nowhere to show the state, the JSON is not even built. A state file is still written
    // under quiet, and a failure to write it is still reported.
    if (options.stateFile.empty() && options.quiet)
        return;
    const std::string text = server.stateJson().dump(2);
    if (options.stateFile.empty()) {
        std::cerr << text << '\n';
    } else if (!WriteStateFile(options.stateFile, text)) {
        std::cerr << "velqor-sim: cannot write the state file " << options.stateFile << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    SimOptions options;
    // A returned code ends the program before a socket is opened; without one, options holds the
    // parsed settings.
    if (const auto code =
            velqor::sim::ParseSimCommandLine(argc, argv, options, std::cout, std::cerr))
        return *code;

    // Signals are taken by sigwait below; blocked before the server thread exists
    // so that it inherits the mask and never runs a handler.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGUSR1, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, s);
    // Blocked signals stay pending until sigwait() takes them. Unblocked, each of these four would
    // by default end the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Declared before the server, so it outlives the threads whose log lines lock it.
    std::mutex logMutex;
    SimServer::LogSink log;
    if (!options.quiet)
        log = [&logMutex](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::cerr << "velqor-sim: " << line << std::endl;
        };
    SimServer server(options, log);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "velqor-sim: " << error << '\n';
        return 1;
    }
    if (!options.quiet)
        std::cerr << "velqor-sim: " << options.modules << " modules on "
                  << velqor::FormatDottedQuad(options.bindAddress) << ":" << options.port
                  << (options.unicast ? ", unicast replies" : ", broadcast replies") << std::endl;

    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            continue;
        // SIGUSR1 dumps the state and keeps serving; the other three signals leave the loop.
        if (received == SIGUSR1) {
            DumpState(server, options);
            continue;
        }
        break;
    }
    // Stopped first, so the final dump shows a state that no request can still change.
    server.stop();
    DumpState(server, options);
    return 0;
}
