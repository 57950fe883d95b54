#include "CliError.h"
#include "Commands.h"
#include "FrameDescription.h"
#include "JsonFile.h"
#include "Output.h"

#include "KernelLimits.h"
#include "LocalTime.h"
#include "TextParsers.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace velqor::cli {

namespace {

std::string TimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::tm local = formats::LocalTimeAt(seconds).tm;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace

int RunMonitor(const LinkOptions& linkOptions, const MonitorOptions& options) {
    DataOutput out(options.output);
    // Listening only: the monitor never sends. Its own output carries the hex
    // dump under -v, so the link does not print it again.
    LinkOptions quiet = linkOptions;
    quiet.verbose = false;
    ModuleLink link(quiet, false);
    // Must come before the first next(): without it the link discards each datagram and next()
    // finds nothing.
    link.keepDatagrams();
    CatchInterrupts();
    std::cerr << "listening on UDP port 1901";
    if (options.count)
        std::cerr << " for " << *options.count << " frames";
    if (options.seconds)
        std::cerr << " for " << *options.seconds << " s";
    std::cerr << "\n";

    // Rounded up to whole milliseconds: 0.2504 s becomes 251 ms. Without a limit the end is the
    // clock's maximum.
    const auto end = options.seconds ? Clock::now() + std::chrono::milliseconds(static_cast<long>(
                                                          std::ceil(*options.seconds * 1000)))
                                     : Clock::time_point::max();
    long long seen = 0;
    while (!Interrupted() && (!options.count || seen < *options.count) && Clock::now() < end) {
        auto datagram = link.next(end);
        // Empty means the time is up or an interrupt came; the loop condition tells which and
        // ends.
        if (!datagram)
            continue;
        // Frames that cannot be decoded count too, towards the limit and the total.
        ++seen;
        Json description = DescribeFrame(datagram->bytes, datagram->oversizeLength);
        const std::string from = FormatDottedQuad(datagram->sender.address) + ":" +
                                 std::to_string(datagram->sender.port);
        if (options.json) {
            Json line;
            line["time"] = TimeOfDay();
            line["from"] = from;
            line.update(description);
            if (linkOptions.verbose)
                line["hex"] = HexDump(datagram->bytes);
            out.write(DumpJson(Document(std::move(line))) + "\n");
        } else {
            out.write(TimeOfDay() + " " + from + " " + DescriptionLine(description) + "\n");
            if (linkOptions.verbose)
                out.write("    " + HexDump(datagram->bytes) + "\n");
        }
        // Flushed per frame, so a reader on a pipe sees it at once.
        out.flush();
    }
    // An interrupt leads here as well: it is a normal end, with output committed and exit code OK.
    out.commit();
    if (const uint64_t drops = link.kernelDrops(); drops > 0)
        std::cerr << KernelDropsWarning(drops, net::ReadRmemMax()) << "\n";
    std::cerr << seen << (seen == 1 ? " frame" : " frames") << " seen\n";
    return EXIT_OK;
}

} // namespace velqor::cli
