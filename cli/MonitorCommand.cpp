#include "CliError.h"
#include "Commands.h"
#include "FrameDescription.h"

#include "TextParsers.h"

#include <csignal>
#include <ctime>
#include <iostream>

namespace velqor::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

std::string TimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace

int RunMonitor(const LinkOptions& linkOptions, const MonitorOptions& options) {
    // Listening only: the monitor never sends. Its own output carries the hex
    // dump under -v, so the link does not print it again.
    LinkOptions quiet = linkOptions;
    quiet.verbose = false;
    ModuleLink link(quiet, false);
    link.keepDatagrams();
    std::signal(SIGINT, [](int) { g_interrupted = 1; });
    std::signal(SIGTERM, [](int) { g_interrupted = 1; });
    std::cerr << "listening on UDP port 1901";
    if (options.count)
        std::cerr << " for " << *options.count << " frames";
    if (options.seconds)
        std::cerr << " for " << *options.seconds << " s";
    std::cerr << "\n";

    const auto end =
        options.seconds
            ? Clock::now() + std::chrono::milliseconds(static_cast<long>(*options.seconds * 1000))
            : Clock::time_point::max();
    long seen = 0;
    while (!g_interrupted && (!options.count || seen < *options.count) && Clock::now() < end) {
        // Wake up now and then to notice Ctrl-C and the end of the duration.
        const auto deadline = std::min(end, Clock::now() + std::chrono::milliseconds(200));
        auto datagram = link.next(deadline);
        if (!datagram)
            continue;
        ++seen;
        Json description = DescribeFrame(datagram->bytes);
        const std::string from = FormatDottedQuad(datagram->sender.address) + ":" +
                                 std::to_string(datagram->sender.port);
        if (options.json) {
            Json line;
            line["time"] = TimeOfDay();
            line["from"] = from;
            line.update(description);
            if (linkOptions.verbose)
                line["hex"] = HexDump(datagram->bytes);
            std::cout << line.dump() << "\n";
        } else {
            std::cout << TimeOfDay() << " " << from << " " << DescriptionLine(description) << "\n";
            if (linkOptions.verbose)
                std::cout << "    " << HexDump(datagram->bytes) << "\n";
        }
        std::cout.flush();
    }
    std::cerr << seen << " frames seen\n";
    return EXIT_OK;
}

} // namespace velqor::cli
