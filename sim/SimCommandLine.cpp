#include "SimCommandLine.h"

#include "Mac.h"
#include "TextParsers.h"
#include "ValueChecks.h"

#include <CLI/CLI.hpp>

#include <charconv>

namespace velqor::sim {

namespace {

constexpr unsigned MAX_DELAY_MS = 60000;

constexpr const char* kFooter = R"(
Each module answers the requests addressed to its MAC (search, read and write the
network record, factory reset, MAC write, read and write the device parameters);
everything else on the port, its own replies included, is ignored. Modules have the
MACs 02-00-00-00-00-01, 02-00-00-00-00-02, ... (--first-mac moves them) and the
addresses 192.168.0.101, ... (--address gives them all one, as out of the box).

One line per request handled goes to stderr. On SIGUSR1 and at exit (SIGINT,
SIGTERM) the state of every module is written as JSON to the state file, or to
stderr when none is given (not with --quiet).

With --unicast, replies go to the requester's address and port. A requester bound
to 0.0.0.0:1901 on the same host cannot be told apart from the simulator's own
socket: bind it to an address (127.0.0.1:1901, as an adapter slot) or another port.

Fault options apply to every reply and are repeatable for a given --seed.

Exit codes: 0 after a normal stop, 1 when the socket cannot be set up, 2 for a bad
option.

Never run this on a real network: it answers broadcasts on UDP port 1901. Use
scripts/netns-run to run it in a network namespace of its own.)";

// Digits only: the library's own conversion lets "-1" wrap around.
std::optional<uint64_t> ParseSeed(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> ParseSimCommandLine(int argc, const char* const* argv, SimOptions& options,
                                       std::ostream& out, std::ostream& err) {
    CLI::App app("Simulated temperature/humidity modules answering the configuration "
                 "protocol on UDP port 1901.",
                 "velqor-sim");
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("velqor-sim ") + VELQOR_VERSION);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("velqor-sim: ") + e.what() + "\nRun with --help for more information.\n";
    });

    unsigned writeStatus = options.writeStatus;
    std::string bind = FormatDottedQuad(options.bindAddress);
    std::string seed = std::to_string(options.seed);

    app.add_option("-n,--modules", options.modules, "Number of simulated modules")
        ->capture_default_str()
        ->check(CLI::Range(size_t{1}, MAX_MODULES));
    std::string firstMac = MacDashedText(options.firstMac);
    app.add_option("--first-mac", firstMac,
                   "MAC of the first module (as 02-00-00-00-00-01); the others count up from it")
        ->capture_default_str()
        ->check(
            [](const std::string& text) {
                const auto mac = ParseMacText(text);
                return mac && IsUsableModuleMac(*mac) ? std::string()
                                                      : "not a module's MAC: " + text;
            },
            "MAC");
    std::string factoryAddress;
    app.add_option("--address", factoryAddress,
                   "Every module starts with this IPv4 address, as factory-fresh modules do "
                   "(default: 192.168.0.101, 192.168.0.102, ...)")
        ->check(
            [](const std::string& text) {
                return ParseStrictDottedQuad(text) ? std::string() : "not an IPv4 address: " + text;
            },
            "IPV4");
    app.add_flag("--unicast", options.unicast,
                 "Send replies to the requester instead of 255.255.255.255:1901");
    app.add_option("--drop", options.dropRatio, "Share of replies not sent, 0 to 1")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--delay-ms", options.delayMs, "Wait this long before each reply")
        ->capture_default_str()
        ->check(CLI::Range(0u, MAX_DELAY_MS));
    app.add_option("--bad-checksum", options.badChecksumRatio,
                   "Share of replies sent with a wrong checksum, 0 to 1")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--duplicate", options.copies, "Send every reply N times")
        ->capture_default_str()
        ->check(CLI::Range(1u, MAX_DUPLICATES));
    app.add_option("--write-status", writeStatus,
                   "Status of every network write result; with anything but 1 the "
                   "module keeps its record")
        ->capture_default_str()
        ->check(CLI::Range(0u, 255u));
    std::vector<std::string> refusing;
    app.add_option("--refuse-writes", refusing,
                   "This module (MAC as 02-00-00-00-00-04) answers every network write with "
                   "status 0 (repeatable)")
        ->check(
            [](const std::string& text) {
                return ParseMacText(text) ? std::string() : "not a MAC: " + text;
            },
            "MAC");
    app.add_flag("--lose-write-acks", options.loseWriteAcks,
                 "Take every network and device write but never acknowledge it");
    app.add_flag("--last-shares-first-mac", options.lastSharesFirstMac,
                 "The last module has the first one's MAC: two modules answer for one MAC");
    app.add_flag("--oversize", options.oversize,
                 "Pad every reply with zeros to " + std::to_string(OVERSIZE_REPLY_SIZE) +
                     " bytes (checksum kept valid)");
    app.add_flag("--truncate", options.truncate,
                 "Cut every reply to half its payload (checksum kept valid)");
    app.add_option("--seed", seed, "Seed of the fault choices")
        ->capture_default_str()
        ->check(
            [](const std::string& text) {
                return ParseSeed(text) ? std::string() : "not a number 0 to 2^64-1: " + text;
            },
            "UINT64");
    app.add_option("--state-file", options.stateFile,
                   "Write the JSON state dump here instead of stderr");
    app.add_option("--bind", bind, "IPv4 address to bind port 1901 on")
        ->capture_default_str()
        ->check(
            [](const std::string& text) {
                return ParseStrictDottedQuad(text) ? std::string() : "not an IPv4 address: " + text;
            },
            "IPV4");
    app.add_flag("-q,--quiet", options.quiet,
                 "No request log; no state dump on stderr (a state file is still written)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? 0 : EXIT_BAD_OPTIONS;
    }
    options.writeStatus = static_cast<uint8_t>(writeStatus);
    options.bindAddress = *ParseStrictDottedQuad(bind);
    options.seed = *ParseSeed(seed);
    options.firstMac = *ParseMacText(firstMac);
    if (!factoryAddress.empty())
        options.factoryAddress = *ParseStrictDottedQuad(factoryAddress);
    for (const auto& text : refusing)
        options.refuseWritesFrom.push_back(*ParseMacText(text));
    return std::nullopt;
}

} // namespace velqor::sim
