/*
 * Checks whether Modbus servers answer a register read and reports one row per target, as text or
 * JSON. RunModbusCheck first turns the options into rows; CheckRun then fills them in place:
 * servers given by address, modules by MAC, and last, for typed MACs, DHCP modules whose address a
 * search had to find. The rows are shared by reference and addressed by index, so the vector must
 * not grow or be reordered while a CheckRun works on it. An interrupt skips the later phases, and
 * a row whose done is still false is reported as unfinished.
 */
#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "OutcomeText.h"
#include "Output.h"

#include "ProgressLine.h"
#include "TerminalText.h"

#include "CheckFacts.h"
#include "CheckOutcome.h"
#include "CheckRunner.h"
#include "JsonStream.h"
#include "ModbusCheckOp.h"
#include "ModbusChecks.h"
#include "ModuleOrder.h"
#include "ModuleTargets.h"
#include "SearchRounds.h"

#include "TextParsers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>

namespace velqor::cli {

namespace {

// One line of the output: a module given by MAC or found, or a server given by address.
struct Checked {
    // The rows are built by position in RunModbusCheck, so the order of these fields matters
    // there.
    std::optional<Mac> mac;
    std::optional<uint32_t> heardAt;              // --all: where the search heard it
    std::optional<ops::ModbusCheckResult> viaMac; // MAC targets
    std::optional<modbus::CheckRequest> request;  // what was checked, when anything was
    // For a MAC row a copy of the check inside viaMac, so that both kinds of target are reported
    // from the same field.
    ops::CheckOutcome check;
    // Set when a result is in. CheckDhcpModules takes it back while a row is checked again at the
    // address it found.
    bool done = false;
};

// ParseTarget fills exactly one of the two.
struct Target {
    std::optional<Mac> mac;
    std::optional<modbus::CheckRequest> server; // IP[:PORT]
};

// IP[:PORT] when the text holds a dot, otherwise a MAC.
Target ParseTarget(const std::string& text, const ModbusCheckOptions& options,
                   const ops::ModbusQuery& query) {
    // The dot decides, not the colon: a MAC may be written with colons too, but holds no dot.
    if (text.find('.') == std::string::npos)
        return {RequireMac(text, "target"), std::nullopt};
    // Without a colon this is npos and host becomes the whole text. With two, the second stays in
    // the port text and is judged there.
    const auto colon = text.find(':');
    const std::string host = text.substr(0, colon);
    const auto address = ParseStrictDottedQuad(host);
    if (!address)
        throw BadValue("target '" + TerminalSafe(text) + "' is neither a MAC nor IP[:PORT]");
    // 0.0.0.0 would reach this computer's own servers, not a module's.
    if (*address == 0)
        throw BadValue("target '" + TerminalSafe(text) +
                       "': 0.0.0.0 is no server's address; give the address it answers at");
    modbus::CheckRequest request;
    // Written back from the parsed number, so the output shows one spelling of the address.
    request.host = FormatDottedQuad(*address);
    if (colon != std::string::npos) {
        const auto port = ParseStrictPort(text.substr(colon + 1));
        if (!port || *port == 0)
            throw BadValue("target '" + TerminalSafe(text) +
                           "': the port is not 1 to 65535 (digits only)");
        request.port = *port;
    }
    // A module's unit comes with its own records; a bare address has none to read, so the user
    // must give it.
    if (!options.unit)
        throw BadValue("target '" + TerminalSafe(text) +
                       "' needs --unit N (the unit id its server answers)");
    request.unit = *options.unit;
    request.function = query.function;
    request.address = query.address;
    request.count = query.count;
    request.timeout = query.timeout;
    return {std::nullopt, std::move(request)};
}

// Counts a row only when its check ended, the module's records (if it has any to read) allowed a
// check, and the server answered. A server row has no viaMac, so the middle condition falls away.
bool Answers(const Checked& row) {
    return row.done && (!row.viaMac || row.viaMac->checked()) && row.check.answers();
}

std::string Where(const Checked& row) {
    if (!row.request)
        return "-";
    return row.request->host + ":" + std::to_string(row.request->port);
}

// done is tested first because viaMac and check say nothing before it. The MAC can be read without
// a test in the second case: viaMac is set only on rows that have one.
std::string Words(const Checked& row, int attempts) {
    if (!row.done)
        return "not finished (interrupted)";
    if (row.viaMac && !row.viaMac->checked())
        return "not checked: " + CheckReadFailureText(*row.viaMac, *row.mac, attempts);
    return CheckText(row.check, row.request ? &*row.request : nullptr);
}

std::string Line(const Checked& row, int attempts) {
    const std::string mac = row.mac ? MacDashedText(*row.mac) : "-";
    const std::string unit = row.request ? "unit " + std::to_string(row.request->unit) : "-";
    // A dashed MAC takes 17 characters, the longest dotted quad with a five-digit port 15 + 1 + 5
    // = 21, and a three-digit unit 8; with three gaps of two that is 52 of the 96 bytes. The words
    // have no fixed length and are appended outside the buffer.
    char head[96];
    std::snprintf(head, sizeof head, "%-17s  %-21s  %-8s  ", mac.c_str(), Where(row).c_str(),
                  unit.c_str());
    return head + TerminalSafe(Words(row, attempts)) + "\n";
}

formats::Json RowJson(const Checked& row, int attempts) {
    formats::Json item;
    // The four keys are written for every row, null when unknown, so a reader need not test for
    // their presence.
    item["mac"] = row.mac ? formats::Json(MacDashedText(*row.mac)) : formats::Json(nullptr);
    item["ip"] = row.request ? formats::Json(row.request->host) : formats::Json(nullptr);
    item["port"] = row.request ? formats::Json(row.request->port) : formats::Json(nullptr);
    item["unit"] = row.request ? formats::Json(row.request->unit) : formats::Json(nullptr);
    // These rows have no check to take facts from, so the outcome is named here. An unfinished row
    // is "interrupted" whatever else it holds.
    if (!row.done || (row.viaMac && !row.viaMac->checked())) {
        item["answers"] = false;
        item["outcome"] = row.done ? "readFailed" : "interrupted";
        item["text"] = Words(row, attempts);
        return item;
    }
    formats::AddCheckJson(item, ops::CheckFactsOf(row.request, row.check, Words(row, attempts)));
    return item;
}

// A row given by address: no module's target.
constexpr size_t kNoTarget = SIZE_MAX;

// Runs the checks on the engine: the modules (by MAC) through ModbusChecks,
// the servers (IP[:PORT], or a DHCP module's address found later) each straight
// on the runner. Every row's outcome is its target's.
class CheckRun {
public:
    // link is null when only servers were given. The runner then gets an empty wake-up, and Drive
    // waits on the runner itself.
    CheckRun(ModuleLink* link, std::vector<Checked>& rows)
        : m_link(link), m_rows(rows),
          m_runner(link ? link->checkWake() : modbus::CheckRunner::Wake{}) {}

    // The modules: each row's target (rows of one MAC share it).
    bool checkModules(std::vector<ops::ModuleTarget> targets, const std::vector<size_t>& rowTarget,
                      const ops::ModbusQuery& query) {
        m_rowTarget = rowTarget;
        // True from the start when there are no targets, so Drive returns at once whether or not
        // an empty run reports its end.
        bool ended = targets.empty();
        ops::ModbusChecksOptions options;
        options.query = query;
        // m_checks outlives this call while its last handler refers to the local ended. After a
        // false return nothing more may be driven on this CheckRun; RunModbusCheck skips the later
        // phases then.
        m_checks = std::make_unique<ops::ModbusChecks>(
            m_link->exchange(), m_runner, std::move(targets),
            ops::ModbusChecks::Handlers{
                nullptr,
                [this](size_t, const ops::ModbusCheckResult&, const ops::RunProgress& progress) {
                    m_progress.show(progress);
                },
                [&ended](const ops::RunProgress&) { ended = true; }},
            options);
        m_checks->start();
        const bool whole = Drive(ended);
        // Runs after an interrupt too: results that came in are kept, and the other rows stay not
        // done. Rows with the same target index get the same result.
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rowTarget[i] == kNoTarget)
                continue;
            const auto& result = m_checks->results()[m_rowTarget[i]];
            if (!result)
                continue;
            m_rows[i].viaMac = *result;
            m_rows[i].request = result->request;
            m_rows[i].check = result->check;
            m_rows[i].done = true;
        }
        return whole;
    }

    // The servers: rows given by address, each with its request.
    bool checkServers(const std::vector<std::pair<size_t, modbus::CheckRequest>>& servers) {
        bool ended = servers.empty();
        // Each start hands back a null shared_ptr that carries no object, just a deleter that
        // cancels the ticket. As run is local, leaving on an interrupt cancels what is still open
        // before the callbacks lose their run.
        ops::ModuleRun run(
            servers.size(),
            [&](size_t index, ops::ModuleRun::Ended done) -> std::shared_ptr<void> {
                const auto [row, request] = servers[index];
                // Changes nothing for a typed server, whose row already holds it; for a DHCP
                // module it puts the address just found into the row.
                m_rows[row].request = request;
                const auto ticket =
                    m_runner.start(request, [this, row, done](const modbus::CheckResult& result) {
                        // The row is complete before done is called, since that call may end the
                        // run and let Drive return. The flag is inverted: true stands for a check
                        // that got no answer.
                        m_rows[row].check = result;
                        m_rows[row].done = true;
                        done(!result.answers());
                    });
                // Cancels a check still under way when the run goes first.
                return std::shared_ptr<void>(nullptr,
                                             [this, ticket](void*) { m_runner.cancel(ticket); });
            },
            ops::ModuleRun::Handlers{
                nullptr,
                [this](size_t, const ops::RunProgress& progress) { m_progress.show(progress); },
                [&ended](const ops::RunProgress&) { ended = true; }});
        run.start();
        return Drive(ended);
    }

private:
    // Until ended; false on an interrupt.
    bool Drive(const bool& ended) {
        // With a link, one wait serves both datagrams and check results.
        if (m_link)
            return m_link->runUntil(ended, m_runner);
        // ended is the caller's variable, changed by a handler that runs inside deliver(). It is
        // therefore tested again before the wait, which would otherwise hold up a finished run;
        // the 100 ms bound how late an interrupt is noticed.
        while (!ended && !Interrupted()) {
            m_runner.deliver();
            if (!ended)
                (void)m_runner.waitForResults(Clock::now() + std::chrono::milliseconds(100));
        }
        // A run that ended just as the interrupt came still counts as whole.
        return ended;
    }

    ModuleLink* m_link;
    std::vector<Checked>& m_rows;
    ProgressLine m_progress{"checking"};
    // Goes after the operations that hold tickets on it: declared first.
    modbus::CheckRunner m_runner;
    std::unique_ptr<ops::ModbusChecks> m_checks;
    std::vector<size_t> m_rowTarget;
};

// The addresses of the DHCP modules that were not checked for want of one,
// from a search; then checked with the records already read. False when the
// search was interrupted.
bool CheckDhcpModules(ModuleLink& link, CheckRun& run, std::vector<Checked>& rows,
                      const ops::ModbusQuery& query, std::chrono::milliseconds perRound) {
    std::vector<size_t> waiting;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Null when the check was tried, hence the test before reason is read.
        const ops::NotTried* notTried = rows[i].check.notTried();
        if (rows[i].done && rows[i].viaMac && rows[i].viaMac->checked() && notTried &&
            notTried->reason == ops::NotTried::Reason::NoAddress)
            waiting.push_back(i);
    }
    if (waiting.empty())
        return true;
    std::cerr << "searching for the current address of "
              << Counted(waiting.size(), "module that uses DHCP", "modules that use DHCP") << "\n";
    const SearchRun search = SearchModules(link, perRound, 3);
    if (search.interrupted)
        return false;
    const std::vector<ops::ModuleTarget> heard = ops::TargetsOfSearch(search.result.modules);
    std::vector<std::pair<size_t, modbus::CheckRequest>> servers;
    for (const size_t i : waiting) {
        const auto found = std::find_if(heard.begin(), heard.end(),
                                        [&](const auto& t) { return t.entry.mac == *rows[i].mac; });
        // Not heard: the row stays done and keeps its NoAddress outcome.
        if (found == heard.end())
            continue;
        // The row stays done with this result in place of the earlier one, and no check is started
        // for it.
        if (found->sharedMac) {
            rows[i].viaMac = ops::SharedMacResult();
            continue;
        }
        // Joins the records read in the first pass with the address just heard, so the module is
        // not read again.
        const ops::ModbusTarget target = ops::ModbusTargetOf(
            rows[i].viaMac->net.record, rows[i].viaMac->device.store, query, found->entry.address);
        if (!target.request) {
            // Heard at an address no module can have: that ends it.
            rows[i].check = target.notTried;
            continue;
        }
        // From here until the new result arrives the old NoAddress outcome no longer holds; an
        // interrupt in between must show the row as unfinished.
        rows[i].done = false;
        rows[i].viaMac->request = target.request;
        servers.emplace_back(i, *target.request);
    }
    return run.checkServers(servers);
}

} // namespace

// Refuses bad options before a file is made, a socket opened or anything sent. Returns EXIT_OK
// only when every row answers, otherwise EXIT_NO_REPLY; an interrupt takes precedence over both.
int RunModbusCheck(const LinkOptions& linkOptions, const ModbusCheckOptions& options) {
    ops::ModbusQuery query;
    query.function = options.input ? modbus::Function::ReadInput : modbus::Function::ReadHolding;
    query.address = options.registerAddress;
    query.count = options.count;
    query.timeout = options.timeout;
    // Register 65535 with count 1 gives 65536 and passes; with count 2 it gives 65537 and is
    // refused.
    if (uint32_t{query.address} + query.count > 65536)
        throw BadValue("--register " + std::to_string(query.address) + " with --count " +
                       std::to_string(query.count) + " reads past register 65535");
    if (options.all && !options.targets.empty())
        throw BadValue("--all checks every module a search finds; it takes no targets");
    if (!options.all && options.targets.empty())
        throw BadValue("no target given: MAC, IP[:PORT] with --unit, or --all");
    std::vector<Target> given;
    for (const std::string& text : options.targets)
        given.push_back(ParseTarget(text, options, query));
    // Decides whether a ModuleLink is opened at all: a list of servers alone does without one.
    const bool anyMac =
        options.all || std::ranges::any_of(given, [](const Target& t) { return bool(t.mac); });
    const bool anyServer =
        std::ranges::any_of(given, [](const Target& t) { return bool(t.server); });
    // Refuses --all with --unit as well, since given is then empty. In a mixed list the unit
    // applies to the servers only.
    if (options.unit && !anyServer)
        throw BadValue("--unit is for IP[:PORT] targets; a module's own Modbus address is used "
                       "for a MAC");

    // Caught before the temporary file is made: an interrupt leaves none.
    CatchInterrupts();
    DataOutput out(options.output);
    std::unique_ptr<ModuleLink> link;
    if (anyMac)
        link = std::make_unique<ModuleLink>(linkOptions);

    std::vector<Checked> rows;
    std::vector<ops::ModuleTarget> targets;
    if (options.all) {
        const SearchRun search = SearchModules(*link, options.searchPerRound, options.searchRounds);
        if (search.interrupted)
            throw CliError(EXIT_INTERRUPTED, "interrupted; " + out.leftAlone());
        // A row per MAC and address the search heard; a check per MAC.
        std::vector<ops::FoundModule> found = search.result.modules;
        // Sorted before the rows are made, as the output follows the order of the rows.
        ops::OrderByAddress(found);
        for (const auto& module : found)
            rows.push_back({module.entry.mac, module.entry.address, {}, {}, {}, false});
        // An empty list would read as "every module answers".
        if (rows.empty())
            throw NoModuleFound("none was checked");
        targets = ops::TargetsOfSearch(found);
        std::cerr << Counted(rows.size(), "module", "modules") << " found\n";
    } else {
        std::vector<Mac> macs;
        for (const Target& target : given)
            if (target.mac)
                macs.push_back(*target.mac);
        targets = ops::TargetsOfMacs(macs, {});
        // One row per typed target, in the order typed and with repeats kept.
        for (const Target& target : given)
            rows.push_back({target.mac, std::nullopt, {}, target.server, {}, false});
    }
    std::vector<size_t> rowTarget;
    std::vector<std::pair<size_t, modbus::CheckRequest>> servers;
    {
        std::vector<Mac> rowMacs;
        for (const Checked& row : rows)
            if (row.mac)
                rowMacs.push_back(*row.mac);
        // Holds one entry per row with a MAC, not per row, so next advances on those rows only.
        // For the rows A, server, A, with A as target 0, ofMacs is {0, 0}, rowTarget becomes {0,
        // kNoTarget, 0} and servers holds row 1.
        const std::vector<size_t> ofMacs = ops::TargetOfEachRow(rowMacs, targets);
        size_t next = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            rowTarget.push_back(rows[i].mac ? ofMacs[next++] : kNoTarget);
            if (!rows[i].mac)
                servers.emplace_back(i, *rows[i].request);
        }
    }

    bool interrupted = false;
    {
        // The inner scope destroys the CheckRun before the rows are counted and printed, and
        // before the link it uses goes.
        CheckRun run(link.get(), rows);
        interrupted = !run.checkServers(servers);
        if (!interrupted && link)
            interrupted = !run.checkModules(std::move(targets), rowTarget, query);
        // Left out for --all, whose targets already carry the address the search heard.
        if (!interrupted && link && !options.all)
            interrupted = !CheckDhcpModules(*link, run, rows, query, linkOptions.replyTimeout);
    }

    // The first try counts too: 2 retries make 3 attempts.
    const int attempts = linkOptions.retries + 1;
    size_t answering = 0;
    // Counts rows, not modules: two rows that share a MAC count twice.
    for (const Checked& row : rows)
        answering += Answers(row) ? 1 : 0;
    if (options.json) {
        // The counts come first: the rows follow one at a time.
        formats::JsonStream json([&](std::string_view text) { out.write(text); });
        json.field("answering", answering);
        json.field("notAnswering", rows.size() - answering);
        json.beginList("modules");
        for (const Checked& row : rows)
            json.item(RowJson(row, attempts));
        json.end();
    } else {
        for (const Checked& row : rows)
            out.write(Line(row, attempts));
    }
    // A file is not replaced by a partial list; standard output shows what ended.
    interrupted = interrupted || Interrupted();
    // Thrown before commit(), so an existing file keeps its content. An interrupt that came while
    // the rows were being written counts as well.
    if (interrupted && out.toFile())
        throw CliError(EXIT_INTERRUPTED, "interrupted; " + out.leftAlone());
    out.commit();
    // Goes to stderr, which keeps the data on standard output free of it.
    std::cerr << Counted(rows.size(), "module", "modules") << " checked: " << answering
              << " answer, " << rows.size() - answering << " do not\n";
    if (interrupted) {
        std::cerr << "velqorctl: interrupted; the checks that ended are listed\n";
        return EXIT_INTERRUPTED;
    }
    return answering == rows.size() ? EXIT_OK : EXIT_NO_REPLY;
}

} // namespace velqor::cli
