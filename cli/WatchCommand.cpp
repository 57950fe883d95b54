// velqorctl watch: the readings of the modules named (or of every module a
// search finds), decoded by a register profile, at a fixed period. On a
// terminal a table updated in place; piped, a line (or a JSON object) per sample.

#include "CliError.h"
#include "Commands.h"
#include "Console.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "ModuleTargets.h"
#include "OutcomeText.h"
#include "Output.h"

#include "CheckFacts.h"
#include "ReadingLog.h"
#include "ReadingProfile.h"
#include "Readings.h"
#include "TerminalText.h"

#include "ProfileReads.h"
#include "ReadingPoller.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

using std::chrono::system_clock;

// One module watched: where, and what came last.
struct Watched {
    ops::ReportTarget target;
    std::optional<modbus::CheckRequest> request; // empty: not watched, why in problem
    std::string problem;
    std::optional<modbus::Sample> last;
    // Decoded from last and replaced with it, so a failed sample does not leave older values on
    // show.
    modbus::Reading reading;
    // Time of the latest sample judged Fresh. Later failures leave it alone, which is why the age
    // in the table goes on growing.
    std::optional<system_clock::time_point> lastFresh;
    // Set by the first Fresh or BadValue sample and never cleared; the closing count and the exit
    // code rest on it.
    bool answered = false;
    // Samples taken into account, which stop at --count when that is given.
    long long samples = 0;
};

std::string Value(const std::optional<double>& value, const std::string& unit) {
    return value ? formats::ReadingText(*value) + " " + unit : std::string("-");
}

// A module without a request has no known host to show, hence "-".
std::string Ip(const Watched& module) {
    return module.request ? module.request->host : std::string("-");
}

// Needs module.request to be set, as it is for each polled module: port and unit are read from it
// without a check.
formats::Json SampleJson(const Watched& module, const modbus::Sample& sample,
                         const modbus::Reading& reading, const formats::ReadingProfile& profile) {
    formats::Json json;
    json["time"] = formats::LocalTimeText(sample.at);
    json["mac"] = MacDashedText(module.target.entry.mac);
    json["ip"] = Ip(module);
    json["port"] = module.request->port;
    json["unit"] = module.request->unit;
    // A missing value is written as null instead of being left out, so a reader finds the key in
    // each object.
    json["temperature"] =
        reading.temperature ? formats::Json(*reading.temperature) : formats::Json(nullptr);
    json["temperatureUnit"] = profile.temperature.unit;
    json["humidity"] = reading.humidity ? formats::Json(*reading.humidity) : formats::Json(nullptr);
    json["humidityUnit"] = profile.humidity.unit;
    json["outcome"] = ops::ReadingOutcomeKey(sample, reading);
    formats::AddCheckEndingJson(json, ops::EndingFactsOf(sample));
    return json;
}

std::string SampleLine(const Watched& module, const modbus::Sample& sample,
                       const modbus::Reading& reading, const formats::ReadingProfile& profile) {
    char line[256];
    std::snprintf(line, sizeof line, "%s  %-17s  %-15s  %-12s  %-12s  ",
                  formats::LocalTimeText(sample.at).c_str(),
                  MacDashedText(module.target.entry.mac).c_str(), Ip(module).c_str(),
                  Value(reading.temperature, profile.temperature.unit).c_str(),
                  Value(reading.humidity, profile.humidity.unit).c_str());
    // The line feed is added after TerminalSafe, which would otherwise turn it into a visible \n.
    // The outcome is appended outside the fixed buffer.
    return TerminalSafe(line + std::string(ops::ReadingOutcomeKey(sample, reading))) + "\n";
}

std::string Age(const Watched& module, system_clock::time_point now) {
    if (!module.lastFresh)
        return "-";
    char text[32];
    const double seconds = std::chrono::duration<double>(now - *module.lastFresh).count();
    // The system clock can be set back between the sample and now; a negative age is shown as 0.0
    // s.
    std::snprintf(text, sizeof text, "%.1f s", std::max(0.0, seconds));
    return text;
}

// The table, one line per module, as it stands at now.
std::vector<std::string> TableLines(const std::vector<Watched>& modules,
                                    const formats::ReadingProfile& profile,
                                    std::chrono::milliseconds period,
                                    system_clock::time_point now) {
    std::vector<std::string> lines;
    char line[512];
    std::snprintf(line, sizeof line, "%-15s  %-20s  %-12s  %-12s  %-7s  %s", "IP", "NAME",
                  "TEMPERATURE", "HUMIDITY", "AGE", "OUTCOME");
    lines.emplace_back(line);
    for (const Watched& module : modules) {
        // "-" stands until the first sample arrives; a module that is not watched shows the reason
        // instead.
        std::string outcome = "-";
        if (!module.request)
            outcome = "not watched: " + module.problem;
        else if (module.last)
            outcome = ops::ReadingOutcomeKey(*module.last, module.reading);
        // Only a last sample that answered can be marked stale; one that did not already tells of
        // the trouble in its outcome.
        if (module.request && module.last && module.last->answered() &&
            ops::IsStale(module.lastFresh, now, period))
            outcome += " (stale)";
        std::snprintf(line, sizeof line, "%-15s  %-20s  %-12s  %-12s  %-7s  ", Ip(module).c_str(),
                      module.target.entry.name.c_str(),
                      Value(module.reading.temperature, profile.temperature.unit).c_str(),
                      Value(module.reading.humidity, profile.humidity.unit).c_str(),
                      Age(module, now).c_str());
        // Escaping the whole line turns a line feed in a module's name into visible text. A real
        // one would add a row and upset the row count that Table moves back by.
        lines.push_back(TerminalSafe(line + outcome));
    }
    return lines;
}

// Redraws a block of lines in place by moving the cursor up over the rows of the previous draw.
// Nothing else may write to the terminal in between, or the rows no longer match.
class Table {
public:
    explicit Table(DataOutput& out) : m_out(out) {}
    void draw(const std::vector<std::string>& lines) {
        std::string text;
        // Skipped on the first draw, when there is nothing to go back over. With three modules and
        // the header, later draws start by moving up 4 rows.
        if (m_drawn > 0)
            text += "\x1b[" + std::to_string(m_drawn) + "A";
        // Each row is erased before it is written, so a shorter line leaves no remains of a longer
        // one.
        for (const std::string& line : lines)
            text += "\r\x1b[2K" + line + "\n";
        m_drawn = lines.size();
        m_out.write(text);
        m_out.flush();
    }

private:
    DataOutput& m_out;
    size_t m_drawn = 0;
};

// The log's calls return a failure text, or nothing on success; this turns a failure into the
// exception that ends the command.
void RequireLogged(const std::optional<std::string>& failure) {
    if (failure)
        throw CliError(EXIT_OUTPUT, *failure);
}

} // namespace

// Checks the options, opens the log, searches, finds out where each module serves Modbus-TCP, and
// then polls until --count is reached or the user interrupts. Reaching the end of the loop either
// way leads through the same closing steps, so the log is closed and the totals are told.
int RunWatch(const LinkOptions& link, const WatchOptions& options) {
    // The two are equal exactly when both --all and MACs are given, or neither is; options.all
    // then tells which message fits.
    if (options.all == !options.targets.empty())
        throw BadValue(options.all ? "watch takes MACs or --all, not both"
                                   : "watch needs the MACs of the modules, or --all");
    if (options.interval < modbus::MIN_POLL_PERIOD || options.interval > modbus::MAX_POLL_PERIOD)
        throw BadValue("--interval: from 0.2 to 60 seconds");
    if (options.hourly && options.csv.empty())
        throw BadValue("--hourly splits the --csv log: give --csv FILE");
    // Every MAC is parsed before the link is opened, so a mistyped one fails without a search.
    std::vector<Mac> macs;
    for (const std::string& target : options.targets)
        macs.push_back(RequireMac(target));
    const formats::ReadingProfile profile = options.profile.empty()
                                                ? formats::DefaultReadingProfile()
                                                : formats::ReadReadingProfileFile(options.profile);
    // A log that cannot be written fails before anything is sent.
    std::optional<formats::ReadingLog> log;
    if (!options.csv.empty()) {
        log.emplace(profile, "velqorctl watch", options.hourly);
        RequireLogged(log->open(options.csv, system_clock::now()));
    }
    DataOutput out;
    // Cursor movements make sense only on a terminal; with --json or a pipe the samples are
    // written as lines instead.
    const bool table = !options.json && IsTerminal(StandardStream::Output);

    ModuleLink moduleLink(link);
    CatchInterrupts();
    const SearchRun search = SearchModules(moduleLink, link.replyTimeout, options.rounds);
    if (search.interrupted)
        throw CliError(EXIT_INTERRUPTED, "interrupted");
    const std::vector<ops::ReportTarget> targets =
        options.all ? ops::TargetsOfSearch(search.result.modules)
                    : ops::TargetsOfMacs(macs, search.result.modules);
    if (targets.empty())
        throw NoModuleFound("there is nothing to watch");

    // Where each module serves Modbus-TCP, from its settings read afresh, as
    // modbus-check finds it; the check's read is the profile's first.
    ops::ReportOptions gathering;
    const modbus::PollRead first = modbus::ProfileReads(profile).front();
    gathering.query = {first.function, first.address, first.count, options.timeout};
    // An empty result means that the user interrupted the gathering, not that no module answered.
    const auto gathered = GatherReport(moduleLink, targets, gathering);
    if (!gathered)
        throw CliError(EXIT_INTERRUPTED, "interrupted");
    const std::vector<ops::ReportReading>& readings = *gathered;

    std::vector<Watched> modules;
    std::vector<modbus::PollTarget> pollTargets;
    // The poller numbers its targets without the modules left out. If the second of three cannot
    // be watched, polled is {0, 2} and poll target 1 is modules[2].
    std::vector<size_t> polled; // module of each poll target
    for (const ops::ReportReading& reading : readings) {
        Watched module;
        module.target = reading.target;
        // Three outcomes: the settings could not be read, they were read but gave no request to
        // poll with, or the module can be watched. The first two fill problem and leave request
        // empty.
        if (!reading.result.checked()) {
            OutcomeFacts facts;
            facts.part = reading.result.readPart;
            facts.mac = reading.target.entry.mac;
            // The first try counts as well: 2 retries are 3 attempts.
            facts.attempts = link.retries + 1;
            module.problem = OutcomeError(reading.result.read, facts).text();
        } else if (!reading.result.request) {
            module.problem = CheckText(reading.result.check, nullptr);
        } else {
            module.request = reading.result.request;
            // The module is appended at the end of this pass, so the present size is the index it
            // will have.
            polled.push_back(modules.size());
            pollTargets.push_back(ops::PollTargetOf(*module.request, profile));
        }
        if (!module.request)
            std::cerr << "velqorctl: warning: " << MacDashedText(module.target.entry.mac)
                      << ": not watched: " << TerminalSafe(module.problem) << "\n";
        modules.push_back(std::move(module));
    }

    modbus::PollerOptions pollerOptions;
    pollerOptions.poll.period = options.interval;
    pollerOptions.poll.timeout = options.timeout;
    pollerOptions.ringSamples = 1; // the table shows the last; the log has them all
    pollerOptions.newPerModule = 64;
    modbus::ReadingPoller poller(pollTargets, pollerOptions);
    std::string error;
    if (!poller.start(&error))
        throw CliError(EXIT_SOCKET, error);
    if (!pollTargets.empty())
        std::cerr << "watching " << Counted(pollTargets.size(), "module", "modules") << " every "
                  << formats::ReadingText(options.interval.count() / 1000.0) << " s; Ctrl-C ends\n";

    Table drawn(out);
    // Set an hour back so that the one-second rule below draws the table on the first pass, before
    // any sample has come.
    auto lastDraw = std::chrono::steady_clock::now() - std::chrono::hours(1);
    // With no poll target the loop never starts; without --count only an interruption ends it.
    // Otherwise the slowest module decides, as each one must reach the count.
    const auto done = [&] {
        if (pollTargets.empty())
            return true;
        if (!options.count)
            return false;
        return std::all_of(polled.begin(), polled.end(),
                           [&](size_t i) { return modules[i].samples >= *options.count; });
    };
    bool interrupted = false;
    while (!done()) {
        if (Interrupted()) {
            // Leaves the loop instead of throwing, so that the log is closed and the totals are
            // still written.
            interrupted = true;
            break;
        }
        // The wait is bounded at 100 ms so that an interruption and the table's one-second refresh
        // are noticed even when no sample arrives.
        poller.waitForSamples(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        const auto fresh = poller.takeNew();
        std::string lines;
        for (const auto& [index, sample] : fresh) {
            Watched& module = modules[polled[index]];
            // A module that reached the count is still polled while others catch up; its extra
            // samples are neither logged nor shown.
            if (options.count && module.samples >= *options.count)
                continue;
            ++module.samples;
            module.last = sample;
            module.reading = modbus::DecodeReading(profile, sample);
            const ops::ReadingState state = ops::StateOf(sample, module.reading);
            // A bad value still proves that the module replied, so it counts as answered, but it
            // does not renew lastFresh.
            if (state == ops::ReadingState::Fresh || state == ops::ReadingState::BadValue)
                module.answered = true;
            if (state == ops::ReadingState::Fresh)
                module.lastFresh = sample.at;
            if (log)
                RequireLogged(log->write(
                    {sample.at, MacDashedText(module.target.entry.mac), module.request->host,
                     module.request->unit, module.reading.temperature, module.reading.humidity,
                     std::string(ops::ReadingOutcomeKey(sample, module.reading))}));
            if (options.json)
                lines += DumpJson(SampleJson(module, sample, module.reading, profile)) + "\n";
            else if (!table)
                lines += SampleLine(module, sample, module.reading, profile);
        }
        // Flushed once per batch, after all its samples are written, and not once per sample.
        if (log && !fresh.empty())
            RequireLogged(log->flush());
        if (!lines.empty()) {
            out.write(lines);
            out.flush();
        }
        const auto now = std::chrono::steady_clock::now();
        // New samples redraw at once; without any, a redraw each second keeps the ages moving. The
        // spacing uses the steady clock, which setting the time does not disturb, while ages need
        // the system clock because samples carry its time.
        if (table && (!fresh.empty() || now - lastDraw >= std::chrono::seconds(1))) {
            drawn.draw(TableLines(modules, profile, options.interval, system_clock::now()));
            lastDraw = now;
        }
    }
    poller.stop();
    // A last draw shows the state at the end, including samples taken since the previous one.
    if (table)
        drawn.draw(TableLines(modules, profile, options.interval, system_clock::now()));
    // Closing can fail too, and such a failure must reach the user as an error, not be lost in a
    // destructor.
    if (log)
        RequireLogged(log->close());
    out.commit();

    // Counts over all modules, including those never polled: with three modules, one not watched
    // and two answering, the line says 2 answered and 1 did not.
    const size_t answered = static_cast<size_t>(
        std::count_if(modules.begin(), modules.end(), [](const Watched& m) { return m.answered; }));
    std::cerr << Counted(modules.size(), "module", "modules") << " watched: " << answered
              << " answered, " << modules.size() - answered << " did not"
              << (interrupted ? " (interrupted)" : "") << "\n";
    const modbus::PollStats stats = poller.stats();
    if (stats.lateTicks > 0)
        std::cerr << "velqorctl: warning: " << Counted(stats.lateTicks, "period", "periods")
                  << " passed without samples: this computer did not keep up\n";
    // An interruption does not change the code, since Ctrl-C is the usual end without --count. One
    // module without an answer is enough for EXIT_NO_REPLY.
    return answered == modules.size() ? EXIT_OK : EXIT_NO_REPLY;
}

} // namespace velqor::cli
