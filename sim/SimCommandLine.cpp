/*
 * Turns the simulator's arguments into a filled SimOptions, or into an exit code with the reason
 * printed. ParseSimCommandLine declares the options, lets the CLI11 library parse and check them,
 * then converts the texts it collected in locals. The lists of modules come last: they can be
 * judged only once the number of modules is known, so AddTrueValues, AddSensorFaults and
 * AddNamedModules run after the parse, and their errors are printed in the same form as the
 * library's. Modules are numbered from 1 on the command line and stored as indexes from 0.
 */
#include "SimCommandLine.h"

#include "Mac.h"
#include "TextParsers.h"
#include "ValueChecks.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <sstream>

namespace velqor::sim {

namespace {

// Upper bound of --delay-ms, itself allowed: one minute.
constexpr unsigned MAX_DELAY_MS = 60000;

// Shown by --help below the options. The MACs, addresses, ports and exit codes in it are typed by
// hand and do not follow the constants, so a change to one of those needs a change here too.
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

With --modbus every module also serves Modbus-TCP at its address and its network
record's entry 0 local port (502 out of the box), and answers its Modbus address and
255 as unit ids; requests for another unit id get no answer. Its registers, the same
as holding registers (function 3) and input registers (function 4):
  0  temperature, degrees Celsius x 10, signed
  1  relative humidity, percent x 10
A module shows what its sensors measure plus its calibration values (device
parameters tempCalib and humCalib), so calibrating it moves its readings. What
the sensors measure moves slowly; --true-values fixes it. --sensor-exception
makes a module answer every read of its registers with server device failure
(4); --sensor-stuck keeps its readings at what they were first asked, whatever
the calibration. Any other address is an illegal data address (2), a wrong count an
illegal data value (3), every other function, writes included, an illegal function
(1): nothing changes a register. A module takes at most its record's maximum number
of connections (0 counts as 1); for a further one it closes the one quiet the longest
that is not in the middle of a request, or the new one when all are. A connection
that sends nothing for --modbus-idle-timeout, or leaves a request unfinished for
--modbus-request-timeout after its first byte, is closed. In work mode TCP client it
listens on nothing. It follows network writes (address, port, work mode)
and device writes (Modbus address), and a factory reset. In a network namespace of
its own the simulator adds the modules' addresses to lo. MODULES is "all" or module
numbers as 1,3,5-8 (module 1 has the first MAC); a number names a module over "all".
The fault options above are not applied to Modbus-TCP.

Exit codes: 0 after a normal stop, 1 when the socket or Modbus-TCP cannot be set up,
2 for a bad option.

Never run this on a real network: it answers broadcasts on UDP port 1901. Use
scripts/netns-run to run it in a network namespace of its own.)";

// A behaviour and the modules named for it, as given on the command line.
struct NamedModules {
    // Serves twice, as the name registered with the library and as the start of the messages in
    // AddNamedModules, so that an error names the option the user typed.
    const char* option;
    ModbusBehaviour behaviour;
    // One text for each value given. The parse fills it through a reference; it is split into
    // numbers only in AddNamedModules.
    std::vector<std::string> lists;
};

// Takes a whole text of digits or nothing. std::from_chars skips no blanks and accepts no sign for
// an unsigned type, so "+5" and "-5" fail. It may stop early: "5x" yields 5, and is refused
// because stop is not at the end. A number too big for size_t is refused through ec.
std::optional<size_t> ParseNumber(std::string_view text) {
    size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Module numbers and ranges as 1,3,5-8, each from 1 to modules, as indexes; "all"
// for every module. False with the reason in error.
bool ModuleIndexes(const std::string& list, size_t modules, std::vector<size_t>& indexes,
                   std::string& error) {
    // Known only as the whole text: "all,3" goes on to the loop and fails there as a wrong number.
    if (list == "all") {
        for (size_t i = 0; i < modules; ++i)
            indexes.push_back(i);
        return true;
    }
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        // Without a dash find gives npos, and substr(0, npos) is the whole item: "3" becomes first
        // = last = 3, while "5-8" becomes 5 and 8. An empty side, as in "5-" or "-5", parses to
        // nothing and is refused below.
        const size_t dash = item.find('-');
        const auto first = ParseNumber(std::string_view(item).substr(0, dash));
        const auto last = dash == std::string::npos
                              ? first
                              : ParseNumber(std::string_view(item).substr(dash + 1));
        // Numbers start at 1 and a range must not run backwards, so "0" and "8-5" fail here. So
        // does the empty item in the middle of "1,,3".
        if (!first || !last || *first < 1 || *last < *first) {
            error = "not a module number or range: \"" + item + "\"";
            return false;
        }
        // Must come before the range is expanded: it keeps a huge last number from filling memory,
        // and number from overflowing in the loop. As first is not above last, it bounds both.
        if (*last > modules) {
            error = "no module " + std::to_string(*last) + ", there are " + std::to_string(modules);
            return false;
        }
        // Turns numbers into indexes: "1,3,5-8" gives 0, 2, 4, 5, 6, 7. A module listed twice
        // appears twice, which the callers bear because they store the same value under the same
        // index.
        for (size_t number = *first; number <= *last; ++number)
            indexes.push_back(number - 1);
    }
    // std::getline gives no empty item after a last comma, and no item at all for an empty list,
    // so the loop lets both pass and they are caught here. indexes may hold entries by then; the
    // callers drop it on failure.
    if (list.empty() || list.back() == ',') {
        error = "not a module number or range: \"" + list + "\"";
        return false;
    }
    return true;
}

// MODULES=TEMP,HUM as --true-values gives it: "all" first, so that a number names
// a module over "all" whatever the order.
bool AddTrueValues(const std::vector<std::string>& given, size_t modules, SimOptions& options,
                   std::string& error) {
    // The second pass overwrites what the first one stored. With "2=19,60" given before
    // "all=21.5,45", module 2 still ends at 19 and 60. Within one pass the later text wins.
    for (const bool all : {true, false}) {
        for (const std::string& text : given) {
            // "2,4-6=19,60" is split at the first equals sign into the list "2,4-6" and the values
            // "19,60". Without an equals sign the whole text is the list and the values are empty,
            // which fails below for want of a comma.
            const size_t equals = text.find('=');
            const std::string list = text.substr(0, equals);
            if ((list == "all") != all)
                continue;
            const std::string values = equals == std::string::npos ? "" : text.substr(equals + 1);
            const size_t comma = values.find(',');
            const auto temperature = ParseStrictDecimal(values.substr(0, comma));
            const auto humidity = comma == std::string::npos
                                      ? std::nullopt
                                      : ParseStrictDecimal(values.substr(comma + 1));
            // The bounds themselves are allowed. This comes before the list is expanded, so a text
            // wrong in both parts is reported for its values.
            if (!temperature || !humidity || *temperature < -100 || *temperature > 200 ||
                *humidity < 0 || *humidity > 100) {
                error = "--true-values: \"" + text +
                        "\" is not MODULES=TEMP,HUM (-100 to 200 degrees, 0 to 100 %)";
                return false;
            }
            std::vector<size_t> indexes;
            if (!ModuleIndexes(list, modules, indexes, error)) {
                error = "--true-values: " + error;
                return false;
            }
            for (const size_t index : indexes)
                options.trueValues[index] = {*temperature, *humidity};
        }
    }
    return true;
}

// Gives one fault to the modules in the lists. It is called once for each kind of fault on the
// same options, so a module named for two kinds is caught in the later call, and the message
// carries that call's option.
bool AddSensorFaults(const char* option, const std::vector<std::string>& lists, SensorFault fault,
                     size_t modules, SimOptions& options, std::string& error) {
    for (const std::string& list : lists) {
        std::vector<size_t> indexes;
        if (!ModuleIndexes(list, modules, indexes, error)) {
            error = std::string(option) + ": " + error;
            return false;
        }
        for (const size_t index : indexes) {
            // emplace leaves an existing entry alone and returns it. Naming a module twice for the
            // same fault therefore passes, and a different fault is noticed without the first
            // being overwritten.
            const auto [at, added] = options.sensorFaults.emplace(index, fault);
            if (!added && at->second != fault) {
                error = std::string(option) + ": module " + std::to_string(index + 1) +
                        " has another sensor fault already";
                return false;
            }
        }
    }
    return true;
}

// "all", or module numbers and ranges as 1,3,5-8, each from 1 to modules. Adds the
// behaviour to options; false with the reason in error for a bad list or a module
// given two behaviours.
bool AddNamedModules(const NamedModules& named, size_t modules, SimOptions& options, bool& allNamed,
                     std::string& error) {
    const std::string option = std::string(named.option) + ": ";
    for (const std::string& list : named.lists) {
        // Kept apart from the numbered modules, which go to a map. So "--modbus-silent all" with
        // "--modbus-refuse 3" is no conflict: modbusBehaviour becomes Silent and the map holds
        // Refuse for index 2.
        if (list == "all") {
            // allNamed tells a behaviour set by an earlier "all" from the value options came with,
            // which may be replaced. The same behaviour given for "all" twice passes.
            if (allNamed && options.modbusBehaviour != named.behaviour) {
                error = option + "all modules have another behaviour already";
                return false;
            }
            options.modbusBehaviour = named.behaviour;
            allNamed = true;
            continue;
        }
        std::stringstream items(list);
        std::string item;
        while (std::getline(items, item, ',')) {
            const size_t dash = item.find('-');
            const auto first = ParseNumber(std::string_view(item).substr(0, dash));
            const auto last = dash == std::string::npos
                                  ? first
                                  : ParseNumber(std::string_view(item).substr(dash + 1));
            if (!first || !last || *first < 1 || *last < *first) {
                error = option + "not a module number or range: \"" + item + "\"";
                return false;
            }
            if (*last > modules) {
                error = option + "no module " + std::to_string(*last) + ", there are " +
                        std::to_string(modules);
                return false;
            }
            for (size_t number = *first; number <= *last; ++number) {
                // The map is keyed by index, so module 3 is stored under 2. An entry already there
                // is kept: "1-3,2" passes, and only a different behaviour is an error.
                const auto [at, added] =
                    options.modbusBehaviours.emplace(number - 1, named.behaviour);
                if (!added && at->second != named.behaviour) {
                    error = option + "module " + std::to_string(number) +
                            " has another behaviour already";
                    return false;
                }
            }
        }
        // As in ModuleIndexes, a trailing comma or an empty list leaves the loop no item to
        // refuse.
        if (list.empty() || list.back() == ',') {
            error = option + "not a module number or range: \"" + list + "\"";
            return false;
        }
    }
    return true;
}

// Digits only: the library's own conversion lets "-1" wrap around.
std::optional<uint64_t> ParseSeed(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    // The same whole-text rule as in ParseNumber, but for 64 bits whatever the size of size_t:
    // 18446744073709551615 passes, and one more is out of range.
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

// options is input too: the values it comes with are the defaults shown in the help and stay for
// options not given. After a failure it may be partly filled, since the lists of modules are
// judged after other fields are set, so a caller must not go on with it.
std::optional<int> ParseSimCommandLine(int argc, const char* const* argv, SimOptions& options,
                                       std::ostream& out, std::ostream& err) {
    CLI::App app("Simulated temperature/humidity modules answering the configuration "
                 "protocol on UDP port 1901.",
                 "velqor-sim");
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("velqor-sim ") + VELQOR_VERSION);
    // Keep this wording in step with the two messages printed after the parse, so that bad options
    // read alike whoever finds them.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("velqor-sim: ") + e.what() + "\nRun with --help for more information.\n";
    });

    // Values whose text or type differs from the field in options go through locals. They are set
    // before add_option because capture_default_str takes the value of that moment for the help,
    // and they must live until app.parse, which writes to them by reference.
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
                // A check returns an empty string to accept and the reason to refuse. This one
                // asks for more than the right form: the MAC must also pass IsUsableModuleMac,
                // while --refuse-writes takes any MAC that parses.
                const auto mac = ParseMacText(text);
                return mac && IsUsableModuleMac(*mac) ? std::string()
                                                      : "not a module's MAC: " + text;
            },
            "MAC");
    // Stays empty without --address, and options.factoryAddress is then left as it came.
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
    // Read into an unsigned, so that 256 reaches the range check and is refused instead of being
    // cut to 8 bits.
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
    app.add_flag("--search-only", options.searchOnly,
                 "Answer searches only; every other request goes unanswered");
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
    // The pointer belongs to app. The options below pass it to needs, which makes giving one of
    // them without --modbus a parse error.
    CLI::Option* modbus = app.add_flag(
        "--modbus", options.modbus,
        "Every module also serves Modbus-TCP at its address and its entry 0's local port "
        "(register map below)");
    // The order counts: the entries are applied in it after the parse. If module 3 is named for
    // both Refuse and Silent, the error comes under --modbus-silent, whichever was typed first.
    std::vector<NamedModules> named{
        {"--modbus-refuse", ModbusBehaviour::Refuse, {}},
        {"--modbus-silent", ModbusBehaviour::Silent, {}},
        {"--modbus-exception", ModbusBehaviour::Exception, {}},
        {"--modbus-wrong-unit", ModbusBehaviour::WrongUnit, {}},
    };
    // Matched to named by position, so a new behaviour needs an entry at the same place in both.
    const char* namedHelp[] = {
        "These modules listen on nothing: a connection is refused (MODULES: all or 1,3,5-8; "
        "repeatable)",
        "These modules take connections and requests but never answer (repeatable)",
        "These modules answer every request for their unit ids with --modbus-exception-code "
        "(repeatable)",
        "These modules answer any unit id, with their own Modbus address in the reply "
        "(repeatable)",
    };
    // The library keeps references to the lists inside the vector, so named must not grow or be
    // moved from here until the parse is done.
    for (size_t i = 0; i < named.size(); ++i)
        app.add_option(named[i].option, named[i].lists, namedHelp[i])
            ->type_name("MODULES")
            ->needs(modbus);
    unsigned exceptionCode = options.modbusExceptionCode;
    app.add_option("--modbus-exception-code", exceptionCode,
                   "Exception code of --modbus-exception, 1 (illegal function) to 11 "
                   "(gateway target failed to respond)")
        ->capture_default_str()
        ->check(CLI::Range(unsigned{MIN_MODBUS_EXCEPTION}, unsigned{MAX_MODBUS_EXCEPTION}))
        ->needs(modbus);
    // Seconds, as a decimal: tests set them short.
    double idleSeconds = static_cast<double>(options.modbusIdleTimeout.count()) / 1000.0;
    // The lower bound is one millisecond, the unit the timeout is stored in, so 0 cannot be asked
    // for. The upper bound is one day.
    app.add_option("--modbus-idle-timeout", idleSeconds,
                   "Close a Modbus-TCP connection that sends nothing for this many seconds")
        ->type_name("S")
        ->capture_default_str()
        ->check(CLI::Range(0.001, 86400.0))
        ->needs(modbus);
    double requestSeconds = static_cast<double>(options.modbusRequestTimeout.count()) / 1000.0;
    app.add_option("--modbus-request-timeout", requestSeconds,
                   "Close a Modbus-TCP connection whose request has not come whole this many "
                   "seconds after its first byte")
        ->type_name("S")
        ->capture_default_str()
        ->check(CLI::Range(0.001, 86400.0))
        ->needs(modbus);
    // Collected without a check, as are the two sensor lists below: the number of modules may come
    // later on the line, as in "--true-values 9=20,50 -n 10".
    std::vector<std::string> trueValues;
    app.add_option("--true-values", trueValues,
                   "What these modules' sensors measure, fixed: MODULES=TEMP,HUM as all=21.5,45 "
                   "or 2,4-6=19,60 (repeatable; a number names a module over all)")
        ->type_name("MODULES=T,H")
        ->needs(modbus);
    std::vector<std::string> sensorException;
    app.add_option("--sensor-exception", sensorException,
                   "These modules' sensors fail: a read of the readings answers server device "
                   "failure (4) (MODULES; repeatable)")
        ->type_name("MODULES")
        ->needs(modbus);
    std::vector<std::string> sensorStuck;
    app.add_option("--sensor-stuck", sensorStuck,
                   "These modules' readings stay at what they were first asked, whatever the "
                   "calibration (MODULES; repeatable)")
        ->type_name("MODULES")
        ->needs(modbus);
    app.add_flag("-q,--quiet", options.quiet,
                 "No request log; no state dump on stderr (a state file is still written)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive here as exceptions; exit prints them to out and returns
        // 0. For errors the library has a different code for each kind, so they are all turned
        // into EXIT_BAD_OPTIONS.
        const int code = app.exit(e, out, err);
        return code == 0 ? 0 : EXIT_BAD_OPTIONS;
    }
    // From here on each text has passed its check or is a default made by the matching formatter,
    // so the optionals are dereferenced untested. A new option converted this way needs a check
    // that uses the same parser.
    options.writeStatus = static_cast<uint8_t>(writeStatus);
    options.bindAddress = *ParseStrictDottedQuad(bind);
    options.seed = *ParseSeed(seed);
    options.firstMac = *ParseMacText(firstMac);
    if (!factoryAddress.empty())
        options.factoryAddress = *ParseStrictDottedQuad(factoryAddress);
    for (const auto& text : refusing)
        options.refuseWritesFrom.push_back(*ParseMacText(text));
    options.modbusExceptionCode = static_cast<uint8_t>(exceptionCode);
    // Rounds up, so that a fraction of a millisecond does not shorten the timeout: 0.0015 seconds
    // is 1.5 ms and becomes 2.
    const auto milliseconds = [](double seconds) {
        return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    };
    options.modbusIdleTimeout = milliseconds(idleSeconds);
    options.modbusRequestTimeout = milliseconds(requestSeconds);
    {
        // options.modules is final now. The calls stop at the first failure, so one reason is
        // printed. A module named for both sensor faults is reported under --sensor-stuck, which
        // comes second.
        std::string error;
        if (!AddTrueValues(trueValues, options.modules, options, error) ||
            !AddSensorFaults("--sensor-exception", sensorException, SensorFault::Exception,
                             options.modules, options, error) ||
            !AddSensorFaults("--sensor-stuck", sensorStuck, SensorFault::Stuck, options.modules,
                             options, error)) {
            err << "velqor-sim: " << error << "\nRun with --help for more information.\n";
            return EXIT_BAD_OPTIONS;
        }
    }
    // Must outlive each turn of the loop: it is how a second "all" under another option is
    // noticed.
    bool allNamed = false;
    for (const NamedModules& modules : named) {
        std::string error;
        if (!AddNamedModules(modules, options.modules, options, allNamed, error)) {
            err << "velqor-sim: " << error << "\nRun with --help for more information.\n";
            return EXIT_BAD_OPTIONS;
        }
    }
    return std::nullopt;
}

} // namespace velqor::sim
