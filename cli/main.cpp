// velqorctl: every job of the desktop tool from a shell.

#include "CliError.h"
#include "Commands.h"
#include "Output.h"
#include "ReportPdfProcess.h"

#include "CommissioningReport.h"
#include "DeviceParams.h"
#include "FormatError.h"
#include "NameSuggestion.h"
#include "TerminalText.h"
#include "TextParsers.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <iostream>

using namespace velqor;
using namespace velqor::cli;

namespace {

// Declares the whole velqorctl command line with CLI11, turns the typed text into option structs
// and hands them to the function of the chosen command. The parser writes into one Options object;
// its numbers stay text until the parse has checked them, and Run converts them afterwards. When
// the parse fails, OptionMistake and then CommandMistake walk the raw arguments again to find a
// clearer message than the library's. The result of a command is its exit code, which main returns
// after it has turned exceptions into codes and closed standard output.
constexpr const char* kExitCodes = R"(Options may come before or after the command.

Exit codes:
  0    success
  1    no reply in time (after the retries), or a result that could not be confirmed;
       for doctor: a problem was found (warnings alone exit with 0);
       for modbus-check: a module did not answer (an exception counts as an answer);
       for watch: a module never gave a reading;
       for modbus-check --all and report --all: the search found no module;
       for search --expect N: fewer than N modules answered;
       for reset and set-mac on a terminal: the question was not answered yes
  2    bad argument, value or file (one that cannot be opened); nothing was sent
  3    the module answered but refused (a write status other than 1, a MAC not
       taken, a read-back that differs), or set-mac to a MAC already in use
  4    the output could not be written (a full disk, a closed standard output)
  130  interrupted (Ctrl-C, SIGTERM, SIGHUP); search still lists what it heard;
       modbus-check and report write nothing over an --output or --pdf file
)";

// The limit itself is accepted. The messages in Seconds() and for the hidden --timeout spell out
// 86400, so a change here has to be made there too.
constexpr double kMaxSeconds = 86400;

// Must match the names given to add_subcommand in Run and the list written out in CommandMistake.
// A command left out here would be called unknown whenever its line fails to parse for a reason
// OptionMistake does not find. The size is explicit: a new name needs a larger count, and a larger
// count without a name leaves an empty entry.
constexpr std::array<std::string_view, 12> kCommands{
    "search",  "net",    "device",       "reset",  "set-mac", "apply",
    "monitor", "doctor", "modbus-check", "report", "watch",   "calibrate"};
// The second word that both net and device need; they share the two names.
constexpr std::array<std::string_view, 2> kParts{"get", "set"};
// Global options that take a value: the word after them is no command.
constexpr std::array<std::string_view, 4> kValueOptions{"--interface", "--reply-timeout",
                                                        "--retries", "--test-queue"};

// CLI11 keeps references to these fields, so the object must stay in place until the parse is
// done. Numbers are strings so that the strict parsers, not the library's conversion, decide what
// counts as a number. In a string without a default, empty means the option was not given, which
// keeps a typed 0 apart from no value.
struct Options {
    LinkOptions link;
    std::string replyTimeout = "1";
    std::string retries = "2";
    SearchOptions search;
    std::string searchTimeout;
    // Taken from SearchOptions so that the default shown in the help and the one in the struct
    // cannot drift apart.
    std::string rounds = std::to_string(SearchOptions{}.rounds);
    std::string searchExpect;
    NetGetOptions netGet;
    NetSetOptions netSet;
    DeviceGetOptions deviceGet;
    DeviceSetOptions deviceSet;
    // One slot for each row of DEVICE_PARAMS, at the same index. It has its full size from the
    // start because the parser holds a reference to each element: growing it later could move them
    // and leave those references dangling.
    std::vector<std::string> deviceValues = std::vector<std::string>(velqor::DEVICE_PARAMS.size());
    // Shared by reset and set-mac, as are confirmTimeout and confirm. They cannot clash, since one
    // line runs exactly one command.
    std::string mac;
    std::string newMac;
    std::string confirmTimeout = "5";
    ConfirmOptions confirm;
    ApplyOptions apply;
    MonitorOptions monitor;
    std::string monitorCount;
    std::string monitorDuration;
    DoctorOptions doctor;
    ReportCommandOptions report;
    std::string reportTimeout = "2";
    ModbusCheckOptions modbusCheck;
    std::string modbusUnit;
    std::string modbusRegister = "0";
    std::string modbusCount = "1";
    std::string modbusTimeout = "2";
    WatchOptions watch;
    std::string watchInterval = "1";
    std::string watchCount;
    std::string watchTimeout = "2";
    CalibrateOptions calibrate;
    std::string calibrateTemp;
    std::string calibrateHum;
    std::string calibrateSamples = "10";
    std::string calibrateTempTolerance = "0.2";
    std::string calibrateHumTolerance = "1";
    std::string calibrateInterval = "1";
    std::string testQueue;
};

// Seconds to wait: a complete decimal number above 0 and at most a day. Not
// "nan", not "1e300": a wait must end.
std::optional<double> ParseSeconds(std::string_view text) {
    const auto value = velqor::ParseStrictDecimal(text);
    // The lower bound is exclusive and the upper one inclusive: 0 is refused, 86400 passes.
    if (!value || *value <= 0 || *value > kMaxSeconds)
        return std::nullopt;
    return value;
}

// For 0.0001 s the product is 0.1, which ceil makes 1 ms; a plain cast would give 0. Values that
// passed ParseSeconds come to at most 86400000 ms, far inside the range of long long.
std::chrono::milliseconds Milliseconds(double seconds) {
    // Rounded up: a wait of 0.0001 s still waits.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// An empty string tells CLI11 that the value is accepted, any other is the error text. The
// validator only judges: the option keeps its text, and Run parses it again for the number.
CLI::Validator Seconds() {
    return CLI::Validator(
        [](std::string& text) {
            return ParseSeconds(text) ? std::string()
                                      : "'" + text +
                                            "' is not a number of seconds above 0 and "
                                            "at most 86400 (a day)";
        },
        "");
}

// A complete decimal number, finite, within what a reading may be.
CLI::Validator Decimal() {
    return CLI::Validator(
        [](std::string& text) {
            const auto value = velqor::ParseStrictDecimal(text);
            // The condition is both tests together, since && binds tighter than ?:. The limit
            // counts in either direction and includes 1000000 itself; a value beyond it gets the
            // same message as text that is no number.
            return value && std::fabs(*value) <= 1e6 ? std::string()
                                                     : "'" + text + "' is not a decimal number";
        },
        "");
}

// The limits also protect the narrowing casts in Run: a register held to 65535 fits uint16_t, a
// unit held to 255 fits uint8_t. Widening a range here means looking at the cast as well.
CLI::Validator WholeNumber(long long min, long long max) {
    // The limits are captured by value because the validator is called during the parse, long
    // after this function has returned.
    return CLI::Validator(
        [min, max](std::string& text) {
            return velqor::ParseStrictInteger(text, min, max)
                       ? std::string()
                       : "'" + text + "' is not a whole number from " + std::to_string(min) +
                             " to " + std::to_string(max);
        },
        "");
}

// Takes the full range because the option's own WholeNumber check has already applied the real
// one. The result is dereferenced without a test, so the text must have passed such a check or be
// a valid default; an option without a default has to be tested for empty first.
long long WholeValue(const std::string& text) {
    return *velqor::ParseStrictInteger(text, LLONG_MIN, LLONG_MAX); // checked by the option
}

// What CLI11 would say about a mistyped command, said better: the word, and the
// command it was probably meant to be.
std::optional<std::string> CommandMistake(int argc, char** argv) {
    // Works on the raw arguments because the parse has failed. At most two words are needed: the
    // command and, for net and device, its part.
    std::vector<std::string_view> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // In "--retries 5 serch" the 5 is stepped over, so "serch" is taken as the command. The
        // form "--retries=5" does not match the list, but it needs no extra step: its value is in
        // the same word, which the next test skips.
        if (std::find(kValueOptions.begin(), kValueOptions.end(), arg) != kValueOptions.end()) {
            ++i;
            continue;
        }
        // Options of the commands themselves are not known here, so a value after one of them
        // counts as a word. That does no harm to the first word, since only global options can
        // come before the command.
        if (arg.starts_with("-"))
            continue;
        words.push_back(arg);
        if (words.size() == 2)
            break;
    }
    if (words.empty())
        return "no command given; the commands are search, net, device, reset, set-mac, apply, "
               "monitor, doctor, modbus-check, report, watch and calibrate (see velqorctl "
               "--help)";
    const std::string_view command = words[0];
    if (std::find(kCommands.begin(), kCommands.end(), command) == kCommands.end())
        return "unknown command '" + std::string(command) + "'" +
               velqor::formats::DidYouMean(command, kCommands);
    // Only these two have a second level. For any other known command the mistake lies elsewhere,
    // and the caller falls back to the library's message.
    if (command != "net" && command != "device")
        return std::nullopt;
    // Put before both the typed word and the suggestion, so that the suggestion can be typed as it
    // stands: "net gte" is answered with "did you mean 'net get'?" when ClosestName settles on
    // "get".
    const std::string prefix = std::string(command) + " ";
    if (words.size() < 2)
        return "'" + std::string(command) + "' needs get or set";
    if (std::find(kParts.begin(), kParts.end(), words[1]) == kParts.end()) {
        const auto close = velqor::formats::ClosestName(words[1], kParts);
        return "unknown command '" + prefix + std::string(words[1]) + "'" +
               (close ? " (did you mean '" + prefix + std::string(*close) + "'?)" : "");
    }
    // The command words are in order, so the fault is something else, such as a missing argument
    // or a value out of range.
    return std::nullopt;
}

// The options a command takes: its own and those of the commands above it
// (global options come after a command too), shown ones only.
std::vector<std::string> OptionNames(const std::vector<const CLI::App*>& commands) {
    std::vector<std::string> names;
    // Hidden options have an empty group and are left out, so a suggestion never names
    // --test-queue or the search's older --timeout. Positional arguments have no long name and add
    // nothing. The library stores long names without their dashes, which are put back here.
    for (const CLI::App* command : commands)
        for (const CLI::Option* option : command->get_options())
            if (!option->get_group().empty())
                for (const std::string& name : option->get_lnames())
                    names.push_back("--" + name);
    return names;
}

// What CLI11 would say about a mistyped option ("The following arguments were
// not expected"), said as for a command: the option, and the one it was
// probably meant to be among those of its command.
std::optional<std::string> OptionMistake(const CLI::App& app, int argc, char** argv) {
    // The path from the program down to the command reached so far, such as velqorctl, net, set.
    // It grows as command words are met, so an option is looked up in the commands that were named
    // before it.
    std::vector<const CLI::App*> commands{&app};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // By convention everything after "--" is a plain argument, even when it starts with a
        // dash.
        if (arg == "--")
            break;
        // "--name" and a dash with one character are options. A lone "-" is not, since it stands
        // for standard input or output, and neither is a longer word with one dash, such as
        // "-12.5".
        const bool optionWord =
            arg.size() > 1 && arg[0] == '-' && (arg[1] == '-' || arg.size() == 2);
        if (!optionWord) {
            // Passing a filter makes CLI11 search the declared subcommands; the call without one
            // would list those already parsed, which cannot be relied on after a failed parse.
            const auto sub = commands.back()->get_subcommands(
                [&](const CLI::App* c) { return c->get_name() == arg; });
            if (!sub.empty())
                commands.push_back(sub.front());
            else if (!commands.back()->get_subcommands({}).empty())
                return std::nullopt; // a mistyped command, which comes first
            // Either the path has just grown by this word, or the command has no subcommands and
            // the word is an argument such as a MAC.
            continue;
        }
        // For "--count=5" this is "--count". Without an equals sign find gives npos and substr
        // keeps the whole word, which the length comparison below relies on.
        const std::string name(arg.substr(0, arg.find('=')));
        const CLI::Option* option = nullptr;
        // The innermost command is asked first, then those above it, so that global options are
        // found after a command too. An unknown name gives a null pointer rather than an
        // exception.
        for (auto c = commands.rbegin(); c != commands.rend() && !option; ++c)
            option = (*c)->get_option_no_throw(name);
        // Without the step over the value, the -5 of "--temp-reference -5" would be taken for an
        // unknown option. Flags take no value and have a maximum size of 0; equal lengths mean
        // that the word held no equals sign.
        if (option) {
            // Its value is the next word unless given as --name=value.
            if (option->get_type_size_max() > 0 && name.size() == arg.size())
                ++i;
            continue;
        }
        // The views point into these strings, so names has to live until the suggestion has been
        // made.
        const std::vector<std::string> names = OptionNames(commands);
        const std::vector<std::string_view> views(names.begin(), names.end());
        const std::string suggestion = velqor::formats::DidYouMean(name, views);
        // Rebuilds the command as typed, for example "velqorctl net set", so that the hint leads
        // to the right help page. The loop starts at 1 because entry 0 is the program itself,
        // already written.
        std::string help = "velqorctl";
        for (size_t c = 1; c < commands.size(); ++c)
            help += " " + commands[c]->get_name();
        return "unknown option '" + name + "'" +
               (suggestion.empty() ? "; see " + help + " --help" : suggestion);
    }
    // Every option up to here is known, or the walk stopped at "--"; the caller looks at the
    // command words next.
    return std::nullopt;
}

// The string is bound by reference and filled during the parse, so the caller has to pass a field
// that lives at least that long.
void AddOutputOption(CLI::App* command, std::string& output) {
    command
        ->add_option("--output", output,
                     "write the output to this file, whole or not at all ('-': stdout)")
        ->type_name("FILE");
}

// Shared by net set, device set and apply. The --force of set-mac and of calibrate mean something
// else and are declared with those commands.
void AddForceOption(CLI::App* command, bool& force) {
    command->add_flag("--force", force,
                      "write values the rules only question (a gateway outside the subnet, a "
                      "lower limit above the upper), and write even when different answers come "
                      "for one MAC, taking the first (another device may be answering for it)");
}

// Stores the text only; Run puts the number into confirm.confirmSeconds once the parse is over.
void AddConfirmOption(CLI::App* command, Options& o) {
    command
        ->add_option("--confirm-timeout", o.confirmTimeout,
                     "seconds to wait for the module to answer a search afterwards")
        ->type_name("S")
        ->capture_default_str()
        ->check(Seconds());
}

void AddYesOption(CLI::App* command, bool& yes) {
    command->add_flag("--yes", yes,
                      "do not ask on a terminal before sending (nothing is asked when stdin is "
                      "not a terminal)");
}

// Goes through fixed stages: declare the options, parse, convert what is common to the commands,
// then convert the chosen command's own values and run it. Values the library cannot check for
// itself are refused with an exception, which main prints and turns into an exit code.
int Run(int argc, char** argv) {
    // Scripts and package checks ask for the version alone: answered before the
    // command line's hundred options are built, which is most of a start.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "velqorctl " << VELQOR_VERSION << "\n";
        return EXIT_OK;
    }
    CLI::App app{"velqorctl: find and configure temperature/humidity modules on the LAN "
                 "(UDP port 1901).",
                 "velqorctl"};
    app.footer(kExitCodes);
    // Exactly one command: a bare "velqorctl" is therefore a parse error, answered by
    // CommandMistake with the list of commands and exit code 2.
    app.require_subcommand(1);
    // Global options are taken after the command too: "net get MAC --retries 5".
    // Set before the commands are added, which inherit it.
    app.fallthrough();
    // Covers --version next to other arguments, where the shortcut above does not apply. Both have
    // to print the same text.
    app.set_version_flag("--version", std::string("velqorctl ") + VELQOR_VERSION);
    // An option given twice takes its last value, as a shell user expects when
    // adding to a line recalled from history.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Has to outlive the parse, which writes into it, and the command, which gets its parts by
    // reference or value at the end of Run.
    Options o;

    // TakeAll overrides the TakeLast set above, which would keep only the last interface. The
    // lists of MACs and targets further down need it for the same reason.
    app.add_option("--interface", o.link.interfaces,
                   "use only this network interface (repeatable); default: every adapter")
        ->type_name("NAME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--reply-timeout", o.replyTimeout,
                   "seconds to wait for each reply; for search, the longest a module may "
                   "take to answer")
        ->type_name("S")
        ->capture_default_str()
        ->check(Seconds());
    // 0 is allowed and means that a request is sent once; the default of 2 means up to three
    // sends.
    app.add_option("--retries", o.retries, "times a request is sent again without a reply")
        ->type_name("N")
        ->capture_default_str()
        ->check(WholeNumber(0, 100));
    app.add_flag("-v,--verbose", o.link.verbose,
                 "print every frame sent and received as hex, and why one is dropped");
    // For tests only, not shown: the receive queue asked for, without forcing it
    // (the doctor's queue check, and every command's own socket).
    app.add_option("--test-queue", o.testQueue)->group("");

    auto* search = app.add_subcommand("search", "list the modules that answer a search");
    search
        ->add_option("--rounds", o.rounds,
                     "search in rounds until the network is quiet, up to N rounds in all")
        ->capture_default_str()
        ->check(WholeNumber(1, 100));
    // The older name of --reply-timeout for a search; kept for scripts, not shown.
    search->add_option("--timeout", o.searchTimeout)->group("");
    // A count above MODULES_KEPT is refused as a bad value, before any search is made.
    search
        ->add_option("--expect", o.searchExpect,
                     "exit with 1 when fewer than N modules answer (a site's count)")
        ->type_name("N")
        ->check(WholeNumber(1, static_cast<long long>(velqor::ops::MODULES_KEPT)));
    search->add_flag("--json", o.search.json, "JSON output");
    AddOutputOption(search, o.search.output);

    auto* net = app.add_subcommand("net", "a module's network parameters");
    // Makes "net" alone a parse error, which CommandMistake words as "needs get or set"; device
    // does the same.
    net->require_subcommand(1);
    auto* netGet = net->add_subcommand("get", "read and print them");
    netGet->add_option("MAC", o.netGet.mac, "the module's MAC")->required();
    netGet->add_flag("--json", o.netGet.json, "JSON output (a lossless backup)");
    AddOutputOption(netGet, o.netGet.output);
    auto* netSet = net->add_subcommand(
        "set", "read them, change what is given, write them back and read them back");
    netSet->add_option("MAC", o.netSet.mac, "the module's MAC")->required();
    netSet
        ->add_option("--from", o.netSet.fromFile,
                     "a file written by 'net get --json' ('-': standard input)")
        ->type_name("FILE");
    // This option and those after it have no validator: the text goes to RunNetSet as typed. A
    // FormatError raised for one of them ends in main with the code for a bad value.
    netSet->add_option("--ip-mode", o.netSet.ipMode, "static or dhcp");
    netSet->add_option("--ip", o.netSet.ip, "static IPv4 address");
    netSet->add_option("--mask", o.netSet.mask, "subnet mask");
    netSet->add_option("--gateway", o.netSet.gateway, "gateway address");
    netSet->add_option("--max-connections", o.netSet.maxConnections,
                       "0 to 255, as a file's maxConnections (modules use 0 to 8)");
    netSet->add_option("--work-mode", o.netSet.workMode, "server or client");
    netSet->add_option("--modbus-tcp", o.netSet.modbusTcp,
                       "the Modbus-TCP entry as LOCAL-PORT,TARGET-ADDRESS,TARGET-PORT");
    AddForceOption(netSet, o.netSet.force);

    auto* device = app.add_subcommand("device", "a module's device parameters");
    device->require_subcommand(1);
    auto* deviceGet = device->add_subcommand("get", "read and print them");
    deviceGet->add_option("MAC", o.deviceGet.mac, "the module's MAC")->required();
    deviceGet->add_flag("--json", o.deviceGet.json, "JSON output");
    AddOutputOption(deviceGet, o.deviceGet.output);
    auto* deviceSet = device->add_subcommand(
        "set", "read them, change what is given, write all back and read them back");
    deviceSet->add_option("MAC", o.deviceSet.mac, "the module's MAC")->required();
    deviceSet
        ->add_option("--from", o.deviceSet.fromFile,
                     "a file written by 'device get --json' ('-': standard input)")
        ->type_name("FILE");
    // The table decides which options exist, so a new row gets its option without a change here.
    // Its name must differ from the command's other options, as CLI11 throws when a name is added
    // twice.
    for (size_t i = 0; i < velqor::DEVICE_PARAMS.size(); ++i) {
        const auto& param = velqor::DEVICE_PARAMS[i];
        // The relay test comes first, so a relay parameter is described by its three choices
        // whatever its type is.
        const char* kind = param.relay                              ? "none, 1 or 2"
                           : param.type == velqor::ParamType::Float ? "decimal number"
                                                                    : "0 to 255";
        deviceSet->add_option("--" + std::string(param.option), o.deviceValues[i],
                              std::string(param.label) + " (" + kind + ")");
    }
    AddForceOption(deviceSet, o.deviceSet.force);

    auto* reset = app.add_subcommand(
        "reset", "restore a module's factory settings, then confirm it answers a search");
    reset->add_option("MAC", o.mac, "the module's MAC")->required();
    AddConfirmOption(reset, o);
    AddYesOption(reset, o.confirm.yes);

    auto* setMac = app.add_subcommand(
        "set-mac", "give a module a new MAC, then confirm it answers a search with it");
    setMac->add_option("MAC", o.mac, "the module's present MAC")->required();
    setMac->add_option("NEW-MAC", o.newMac, "the new MAC")->required();
    AddConfirmOption(setMac, o);
    // Bound to the confirm options that reset also passes on. Reset offers no such flag, so there
    // the field keeps its default.
    setMac->add_flag("--force", o.confirm.force,
                     "write the new MAC even when another module already answers with it");
    AddYesOption(setMac, o.confirm.yes);

    auto* apply = app.add_subcommand("apply", "configure many modules from one plan file");
    apply
        ->add_option("PLAN", o.apply.planFile,
                     "the plan (JSON, see docs/cli.md; '-': standard input)")
        ->required();
    apply->add_flag("--dry-run", o.apply.dryRun,
                    "read the modules and show what would change; write nothing");
    apply->add_flag("--check", o.apply.check, "check the plan only; send nothing");
    AddForceOption(apply, o.apply.force);
    apply->add_flag("--json", o.apply.json, "the results as one JSON document");
    AddOutputOption(apply, o.apply.output);

    auto* monitor = app.add_subcommand(
        "monitor", "print every frame seen on UDP port 1901, decoded; sends nothing");
    monitor->add_flag("--json", o.monitor.json, "one JSON object per line");
    // The upper limit does not fit in 32 bits, which is one reason WholeValue returns long long.
    monitor->add_option("--count", o.monitorCount, "stop after N frames")
        ->type_name("N")
        ->check(WholeNumber(1, 1'000'000'000'000));
    monitor->add_option("--duration", o.monitorDuration, "stop after S seconds")->check(Seconds());
    AddOutputOption(monitor, o.monitor.output);

    auto* doctor = app.add_subcommand(
        "doctor", "check why a search may find nothing: adapters, routes, port 1901, the receive "
                  "queue, the firewall, reverse-path filtering, then one search; changes nothing");
    doctor->add_flag("--json", o.doctor.json, "one JSON document, an object per check");
    AddOutputOption(doctor, o.doctor.output);

    auto* report = app.add_subcommand(
        "report", "a commissioning report: each module's settings read afresh and its Modbus-TCP "
                  "check, as a PDF, CSV or JSON");
    // Not marked as required, because --all can take the place of the MACs. The same holds for
    // modbus-check and watch.
    report->add_option("MAC", o.report.targets, "the modules' MACs")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    report->add_flag("--all", o.report.all, "every module a search finds");
    report->add_option("--pdf", o.report.pdf, "write the report as a PDF (A4) to this file")
        ->type_name("FILE");
    report->add_flag("--csv", o.report.csv, "the report as CSV, a line per module");
    report->add_flag("--json", o.report.json, "the report as one JSON document");
    report->add_option("--site", o.report.site, "the site handed over (in every format)")
        ->type_name("TEXT");
    report->add_option("--customer", o.report.customer, "who takes the site over")
        ->type_name("TEXT");
    report->add_option("--technician", o.report.technician, "who commissioned it")
        ->type_name("TEXT");
    report->add_option("--lang", o.report.language, "the PDF's language")
        ->type_name("zh|en")
        ->capture_default_str()
        ->check(CLI::IsMember({"zh", "en"}));
    report
        ->add_option("--timeout", o.reportTimeout,
                     "seconds to wait for each module's Modbus-TCP connection and answer")
        ->type_name("S")
        ->capture_default_str()
        ->check(Seconds());
    AddOutputOption(report, o.report.output);
    auto* modbusCheck = app.add_subcommand(
        "modbus-check", "check that modules answer Modbus-TCP where their settings say: read "
                        "registers once (never writes)");
    modbusCheck
        ->add_option("TARGET", o.modbusCheck.targets,
                     "a module's MAC (its settings give address, port and unit id), or "
                     "IP[:PORT] (port 502 unless given) with --unit")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    modbusCheck->add_flag("--all", o.modbusCheck.all, "check every module a search finds");
    // Has no default on purpose of the later test for empty: 0 is a valid unit id and must differ
    // from no unit given.
    modbusCheck->add_option("--unit", o.modbusUnit, "the unit id for IP[:PORT] targets (0 to 255)")
        ->type_name("N")
        ->check(WholeNumber(0, 255));
    modbusCheck->add_option("--register", o.modbusRegister, "the first register to read")
        ->type_name("N")
        ->capture_default_str()
        ->check(WholeNumber(0, 65535));
    // 125 is the most registers that Modbus allows in one read request.
    modbusCheck->add_option("--count", o.modbusCount, "how many registers to read (1 to 125)")
        ->type_name("N")
        ->capture_default_str()
        ->check(WholeNumber(1, 125));
    modbusCheck->add_flag("--input", o.modbusCheck.input,
                          "read input registers (function 4) instead of holding registers (3)");
    modbusCheck
        ->add_option("--timeout", o.modbusTimeout,
                     "seconds to wait for the connection, and again for the answer")
        ->type_name("S")
        ->capture_default_str()
        ->check(Seconds());
    modbusCheck->add_flag("--json", o.modbusCheck.json, "one JSON document, an object per module");
    AddOutputOption(modbusCheck, o.modbusCheck.output);

    auto* watch = app.add_subcommand(
        "watch", "read the modules' temperature and humidity over Modbus-TCP at a fixed period: "
                 "a table on a terminal, a line per sample when piped");
    watch->add_option("MAC", o.watch.targets, "the modules' MACs")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    watch->add_flag("--all", o.watch.all, "every module a search finds");
    // Seconds() is the general check and passes anything above 0 up to 86400, which is wider than
    // the range named in the help.
    watch->add_option("--interval", o.watchInterval, "seconds between samples, 0.2 to 60")
        ->type_name("S")
        ->capture_default_str()
        ->check(Seconds());
    watch->add_option("--count", o.watchCount, "stop after N samples of each module")
        ->type_name("N")
        ->check(WholeNumber(1, 1'000'000'000));
    watch->add_option("--csv", o.watch.csv, "log every sample to this CSV file")->type_name("FILE");
    watch->add_flag("--hourly", o.watch.hourly,
                    "start a new --csv file every hour (FILE-YYYYMMDD-HH.csv)");
    watch->add_flag("--json", o.watch.json, "a JSON object per sample, one per line");
    watch
        ->add_option("--profile", o.watch.profile,
                     "the register profile (JSON) that says where the readings are; the "
                     "default is the simulator's map")
        ->type_name("FILE");
    watch
        ->add_option("--timeout", o.watchTimeout,
                     "seconds a sample may take (at most the interval)")
        ->type_name("S")
        ->capture_default_str()
        ->check(Seconds());

    auto* calibrate = app.add_subcommand(
        "calibrate", "set a module's calibration from a reference: read N samples, write "
                     "current + reference - mean, read again and say whether it agrees");
    calibrate->add_option("MAC", o.calibrate.mac, "the module's MAC")->required();
    // Left empty when not given, so that a reference of 0 degrees still counts as one. The
    // humidity reference works the same way.
    calibrate
        ->add_option("--temp-reference", o.calibrateTemp,
                     "the temperature the reference instrument measured")
        ->type_name("X")
        ->check(Decimal());
    calibrate
        ->add_option("--hum-reference", o.calibrateHum,
                     "the humidity the reference instrument measured")
        ->type_name("Y")
        ->check(Decimal());
    calibrate->add_option("--samples", o.calibrateSamples, "samples to average, 1 to 1000")
        ->type_name("N")
        ->capture_default_str()
        ->check(WholeNumber(1, 1000));
    calibrate
        ->add_option("--temp-tolerance", o.calibrateTempTolerance,
                     "how far the temperature may stay from the reference")
        ->type_name("T")
        ->capture_default_str()
        ->check(Decimal());
    calibrate
        ->add_option("--hum-tolerance", o.calibrateHumTolerance,
                     "how far the humidity may stay from the reference")
        ->type_name("H")
        ->capture_default_str()
        ->check(Decimal());
    calibrate->add_option("--interval", o.calibrateInterval, "seconds between samples, 0.2 to 60")
        ->type_name("S")
        ->capture_default_str()
        ->check(Seconds());
    calibrate
        ->add_option("--profile", o.calibrate.profile,
                     "the register profile (JSON) that says where the readings are")
        ->type_name("FILE");
    calibrate->add_flag("--json", o.calibrate.json, "one JSON document");
    calibrate->add_flag("--force", o.calibrate.force,
                        "write when answers for the MAC disagree, or a value is only asked about");

    try {
        // Fills the Options object and runs the validators. The dereferences further down rely on
        // it having returned normally.
        app.parse(argc, argv);
    } catch (const CLI::Success& e) { // --help and --version too
        // Success is itself a ParseError in CLI11, so it has to be caught first or --help would be
        // reported as a mistake. exit() prints the text asked for and gives the code.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The first mistake on the line: an option before any command word
        // that is wrong, else the command.
        auto mistake = OptionMistake(app, argc, argv);
        // Only asked when the options are in order. If this finds nothing either, the library's
        // own message is used, for instance for a value that a validator refused.
        if (!mistake)
            mistake = CommandMistake(argc, argv);
        const std::string message = mistake.value_or(e.what());
        // The message can quote the typed arguments, control characters included, hence
        // TerminalSafe.
        std::cerr << "velqorctl: error: " << TerminalSafe(message) << "\n";
        return EXIT_BAD_VALUE;
    }

    if (!o.testQueue.empty()) {
        // Checked here: a hidden option has no name in the library's messages.
        const auto bytes = velqor::ParseStrictInteger(o.testQueue, 1, 1 << 30);
        if (!bytes)
            throw BadValue("--test-queue: '" + o.testQueue +
                           "' is not a whole number of bytes from 1 to 1073741824");
        // The limit of 1 << 30 fits an int. Set before the commands are chosen because doctor
        // copies it from the link options.
        o.link.testQueueBytes = static_cast<int>(*bytes);
    }
    // The defaults are not run through the validators, so a default changed in Options must itself
    // be a valid number or this dereference has nothing to read.
    o.link.replyTimeout = Milliseconds(*ParseSeconds(o.replyTimeout));
    o.link.retries = static_cast<int>(WholeValue(o.retries));
    o.confirm.confirmSeconds = *ParseSeconds(o.confirmTimeout);
    if (search->parsed()) {
        o.search.rounds = static_cast<int>(WholeValue(o.rounds));
        // Without --expect the field keeps the default of SearchOptions. The remaining optional
        // values below are treated alike.
        if (!o.searchExpect.empty())
            o.search.expect = static_cast<size_t>(WholeValue(o.searchExpect));
        // Set first from the global option, then replaced if the older --timeout was given: with
        // both on the line, --timeout wins.
        o.search.replyTimeout = o.link.replyTimeout;
        if (!o.searchTimeout.empty()) {
            // Checked here: a hidden option has no name in the library's messages.
            const auto seconds = ParseSeconds(o.searchTimeout);
            if (!seconds)
                throw BadValue("--timeout: '" + o.searchTimeout +
                               "' is not a number of seconds above 0 and at most 86400 (a day)");
            o.search.replyTimeout = Milliseconds(*seconds);
        }
        return RunSearch(o.link, o.search);
    }
    if (netGet->parsed())
        return RunNetGet(o.link, o.netGet);
    if (netSet->parsed())
        return RunNetSet(o.link, o.netSet);
    if (deviceGet->parsed())
        return RunDeviceGet(o.link, o.deviceGet);
    if (deviceSet->parsed()) {
        // Only options that were really typed are passed on, so the other parameters keep what the
        // module reports. count() is used rather than a test for empty text, so an empty value
        // typed by the user is passed on as well. The pairs carry the table's key, not the
        // option's name, and come in table order.
        for (size_t i = 0; i < velqor::DEVICE_PARAMS.size(); ++i) {
            const auto& param = velqor::DEVICE_PARAMS[i];
            if (deviceSet->count("--" + std::string(param.option)) > 0)
                o.deviceSet.values.emplace_back(param.key, o.deviceValues[i]);
        }
        return RunDeviceSet(o.link, o.deviceSet);
    }
    // Its confirmSeconds has already been filled in above, for whichever command was chosen.
    if (reset->parsed())
        return RunReset(o.link, o.mac, o.confirm);
    if (setMac->parsed())
        return RunSetMac(o.link, o.mac, o.newMac, o.confirm);
    if (apply->parsed())
        return RunApply(o.link, o.apply);
    if (monitor->parsed()) {
        if (!o.monitorCount.empty())
            o.monitor.count = WholeValue(o.monitorCount);
        if (!o.monitorDuration.empty())
            o.monitor.seconds = *ParseSeconds(o.monitorDuration);
        return RunMonitor(o.link, o.monitor);
    }
    if (modbusCheck->parsed()) {
        if (!o.modbusUnit.empty())
            o.modbusCheck.unit = static_cast<uint8_t>(WholeValue(o.modbusUnit));
        // The casts lose nothing: the validators have held the register to 65535 and the count to
        // 125.
        o.modbusCheck.registerAddress = static_cast<uint16_t>(WholeValue(o.modbusRegister));
        o.modbusCheck.count = static_cast<uint16_t>(WholeValue(o.modbusCount));
        o.modbusCheck.timeout = Milliseconds(*ParseSeconds(o.modbusTimeout));
        // The search that --all makes has no option of its own and waits as long as
        // --reply-timeout says.
        o.modbusCheck.searchPerRound = o.link.replyTimeout;
        return RunModbusCheck(o.link, o.modbusCheck);
    }
    if (watch->parsed()) {
        // An interval of 0.2 becomes 200 ms.
        o.watch.interval = Milliseconds(*ParseSeconds(o.watchInterval));
        if (!o.watchCount.empty())
            o.watch.count = WholeValue(o.watchCount);
        o.watch.timeout = Milliseconds(*ParseSeconds(o.watchTimeout));
        return RunWatch(o.link, o.watch);
    }
    if (calibrate->parsed()) {
        // Decimal() has accepted the text during the parse, so there is a value to read; the
        // tolerances below may also be their defaults.
        if (!o.calibrateTemp.empty())
            o.calibrate.tempReference = *velqor::ParseStrictDecimal(o.calibrateTemp);
        if (!o.calibrateHum.empty())
            o.calibrate.humReference = *velqor::ParseStrictDecimal(o.calibrateHum);
        o.calibrate.samples = static_cast<size_t>(WholeValue(o.calibrateSamples));
        o.calibrate.tempTolerance = *velqor::ParseStrictDecimal(o.calibrateTempTolerance);
        o.calibrate.humTolerance = *velqor::ParseStrictDecimal(o.calibrateHumTolerance);
        o.calibrate.interval = Milliseconds(*ParseSeconds(o.calibrateInterval));
        return RunCalibrate(o.link, o.calibrate);
    }
    if (doctor->parsed()) {
        // The doctor's one search takes its length from --reply-timeout.
        o.doctor.searchFor = o.link.replyTimeout;
        o.doctor.testQueueBytes = o.link.testQueueBytes;
        return RunDoctor(o.link, o.doctor);
    }
    if (report->parsed()) {
        o.report.checkTimeout = Milliseconds(*ParseSeconds(o.reportTimeout));
        o.report.tool = std::string("velqorctl ") + VELQOR_VERSION;
        // A renderer that is not there fails before anything is sent.
        const std::string pdfProgram = o.report.pdf.empty() ? "" : ReportPdfProgram();
        // The drawing is passed as a function, so RunReport can call it once the report has been
        // gathered. It captures pdfProgram by reference, which works because that string lives
        // until RunReport has returned. The program gets the report as JSON; without --pdf its
        // name is empty.
        return RunReport(o.link, o.report, [&](const velqor::formats::CommissioningReport& r) {
            return DrawReportPdf(pdfProgram, velqor::formats::ReportJson(r));
        });
    }
    // Reached only if a command is declared above without a branch here, since the parse insists
    // on one command.
    return EXIT_BAD_VALUE;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before Run so that it is in place when the first output is written or the first file
    // or socket opened.
    GuardStandardStreams();
    int code = EXIT_OK;
    try {
        code = Run(argc, argv);
    } catch (const CliError& e) {
        // Messages may quote a file or a module: one line, nothing a terminal acts on.
        std::cerr << "velqorctl: error: " << TerminalSafe(e.text()) << "\n";
        // Each CliError carries its own exit code, unlike the FormatError below, which always
        // stands for a bad value.
        code = e.code();
    } catch (const velqor::formats::FormatError& e) {
        // A typed value the shared checks refused: nothing was sent.
        std::cerr << "velqorctl: error: " << TerminalSafe(e.text()) << "\n";
        code = EXIT_BAD_VALUE;
    }
    // Done after the command and also after a failure, because buffered output may only fail when
    // it is written out at the end. Without this step a full disk could pass for success.
    try {
        CloseStandardOutput();
    } catch (const CliError& e) {
        // Said once: a command that failed to write has reported it already.
        if (code != EXIT_OUTPUT)
            std::cerr << "velqorctl: error: " << e.what() << "\n";
        // An earlier failure keeps its code: a command that ended with 1 still returns 1 when the
        // close fails, while a 0 becomes the code of the output error.
        if (code == EXIT_OK)
            code = e.code();
    }
    return code;
}
