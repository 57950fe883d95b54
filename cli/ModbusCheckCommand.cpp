#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "OutcomeText.h"
#include "Output.h"
#include "ShellText.h"

#include "CheckRunner.h"
#include "ModbusCheckOp.h"
#include "ModuleOrder.h"

#include "TextParsers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <unordered_map>

namespace velqor::cli {

namespace {

using formats::Document;

// One line of the output: a module given by MAC or found, or a server given by address.
struct Checked {
    std::optional<Mac> mac;
    std::optional<uint32_t> heardAt;              // --all: where the search heard it
    std::optional<ops::ModbusCheckResult> viaMac; // MAC targets
    std::optional<modbus::CheckRequest> request;  // what was checked, when anything was
    modbus::CheckResult check;
    bool done = false;
};

struct Target {
    std::optional<Mac> mac;
    std::optional<modbus::CheckRequest> server; // IP[:PORT]
};

// IP[:PORT] when the text holds a dot, otherwise a MAC.
Target ParseTarget(const std::string& text, const ModbusCheckOptions& options,
                   const ops::ModbusQuery& query) {
    if (text.find('.') == std::string::npos)
        return {RequireMac(text, "target"), std::nullopt};
    const auto colon = text.find(':');
    const std::string host = text.substr(0, colon);
    const auto address = ParseStrictDottedQuad(host);
    if (!address)
        throw BadValue("target '" + TerminalSafe(text) + "' is neither a MAC nor IP[:PORT]");
    modbus::CheckRequest request;
    request.host = FormatDottedQuad(*address);
    if (colon != std::string::npos) {
        const auto port = ParseStrictInteger(text.substr(colon + 1), 1, 65535);
        if (!port)
            throw BadValue("target '" + TerminalSafe(text) + "': the port is not 1 to 65535");
        request.port = static_cast<uint16_t>(*port);
    }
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

bool Answers(const Checked& row) {
    return row.done && (!row.viaMac || row.viaMac->checked()) && row.check.answers();
}

// The words of a read that ended the check before it was tried.
std::string ReadFailureText(const ops::ModbusCheckResult& result, const Mac& mac, int attempts) {
    OutcomeFacts facts;
    facts.job = OutcomeFacts::Job::Check;
    facts.part = result.readPart;
    facts.mac = mac;
    facts.attempts = attempts;
    return OutcomeError(result.read, facts).text();
}

std::string Where(const Checked& row) {
    if (!row.request)
        return "-";
    return row.request->host + ":" + std::to_string(row.request->port);
}

std::string Words(const Checked& row, int attempts) {
    if (!row.done)
        return "not finished (interrupted)";
    if (row.viaMac && !row.viaMac->checked())
        return "not checked: " + ReadFailureText(*row.viaMac, *row.mac, attempts);
    return CheckText(row.check, row.request ? &*row.request : nullptr);
}

std::string Line(const Checked& row, int attempts) {
    const std::string mac = row.mac ? MacDashedText(*row.mac) : "-";
    const std::string unit = row.request ? "unit " + std::to_string(row.request->unit) : "-";
    char head[96];
    std::snprintf(head, sizeof head, "%-17s  %-21s  %-8s  ", mac.c_str(), Where(row).c_str(),
                  unit.c_str());
    return head + TerminalSafe(Words(row, attempts)) + "\n";
}

formats::Json RowJson(const Checked& row, int attempts) {
    formats::Json item;
    item["mac"] = row.mac ? formats::Json(MacDashedText(*row.mac)) : formats::Json(nullptr);
    item["ip"] = row.request ? formats::Json(row.request->host) : formats::Json(nullptr);
    item["port"] = row.request ? formats::Json(row.request->port) : formats::Json(nullptr);
    item["unit"] = row.request ? formats::Json(row.request->unit) : formats::Json(nullptr);
    item["answers"] = Answers(row);
    if (!row.done) {
        item["outcome"] = "interrupted";
    } else if (row.viaMac && !row.viaMac->checked()) {
        item["outcome"] = "readFailed";
    } else {
        const modbus::CheckResult& check = row.check;
        item["outcome"] = CheckEndingKey(check.ending);
        if (row.request) {
            item["function"] = static_cast<int>(row.request->function);
            item["register"] = row.request->address;
            item["count"] = row.request->count;
            item["ms"] = static_cast<double>(check.took.count()) / 1000.0;
        }
        if (check.ending == modbus::CheckEnding::Answers)
            item["values"] = check.values;
        if (check.ending == modbus::CheckEnding::Exception) {
            item["exception"] = check.exception;
            item["exceptionName"] = ExceptionName(check.exception);
        }
        if (check.error != 0) {
            item["errno"] = check.error;
            item["reason"] = std::strerror(check.error);
        }
        if (check.ending == modbus::CheckEnding::WrongAnswer) {
            static constexpr const char* kFields[] = {"none", "transaction", "protocol",
                                                      "unit", "function",    "length"};
            item["wrongField"] = kFields[static_cast<int>(check.wrong)];
            item["gotTransaction"] = check.gotTransaction;
            item["gotUnit"] = check.gotUnit;
            item["gotFunction"] = check.gotFunction;
        }
    }
    item["text"] = Words(row, attempts);
    return item;
}

// Runs the checks: reads for the MAC targets on the link, the checks on the
// runner, both at once. False when interrupted.
class CheckRun {
public:
    CheckRun(ModuleLink* link, std::vector<Checked>& rows) : m_link(link), m_rows(rows) {}

    void checkServer(size_t i, const modbus::CheckRequest& request) {
        m_rows[i].request = request;
        ++m_left;
        m_runner.start(request, [this, i](const modbus::CheckResult& result) {
            m_rows[i].check = result;
            m_rows[i].done = true;
            --m_left;
        });
    }

    // Queued: at most kReadsAtOnce modules are read at a time.
    void checkModule(size_t i, const ops::ModbusQuery& query) {
        ++m_left;
        m_toRead.push_back({i, query});
    }

    // Until every check has ended; false on an interrupt.
    bool run() {
        for (;;) {
            m_runner.deliver();
            startReads();
            if (m_left == 0)
                return true;
            if (Interrupted())
                return false;
            const auto now = Clock::now();
            if (reading() > 0 && m_link) {
                // In short slices: a check that ends meanwhile waits at most this long.
                m_link->runUntil(now + std::chrono::milliseconds(5), [&] {
                    return reading() == 0 || (reading() < kReadsAtOnce && !m_toRead.empty());
                });
            } else {
                m_runner.waitForResults(now + std::chrono::milliseconds(200));
            }
        }
    }

private:
    // Replies to a thousand reads sent at once overflow receive queues (ours, and
    // a switch's or a module's); a few dozen at a time keep up with the runner.
    static constexpr size_t kReadsAtOnce = 64;

    // Modules whose reads are under way: neither queued nor checking nor done.
    size_t reading() const {
        return m_left - std::min(m_left, m_runner.pending() + m_toRead.size());
    }

    void startReads() {
        while (!m_toRead.empty() && reading() < kReadsAtOnce) {
            const auto [i, query] = m_toRead.front();
            m_toRead.pop_front();
            startModule(i, query);
        }
    }

    void startModule(size_t i, const ops::ModbusQuery& query) {
        auto op = std::make_unique<ops::ModbusCheckOp>(
            m_link->exchange(), m_runner, *m_rows[i].mac, query, m_rows[i].heardAt,
            [this, i](const ops::ModbusCheckResult& result) {
                m_rows[i].viaMac = result;
                m_rows[i].request = result.request;
                m_rows[i].check = result.check;
                m_rows[i].done = true;
                --m_left;
            });
        m_ops.push_back(std::move(op));
        m_ops.back()->start();
    }

    ModuleLink* m_link;
    std::vector<Checked>& m_rows;
    // Goes before the operations that hold tickets on it: declared first.
    modbus::CheckRunner m_runner;
    std::vector<std::unique_ptr<ops::ModbusCheckOp>> m_ops;
    std::deque<std::pair<size_t, ops::ModbusQuery>> m_toRead;
    size_t m_left = 0;
};

// The addresses of the DHCP modules that were not checked for want of one,
// from a search; then checked with the records already read.
void CheckDhcpModules(ModuleLink& link, CheckRun& run, std::vector<Checked>& rows,
                      const ops::ModbusQuery& query, std::chrono::milliseconds perRound) {
    std::vector<size_t> waiting;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].done && rows[i].viaMac && rows[i].viaMac->checked() &&
            rows[i].check.ending == modbus::CheckEnding::NoAddress)
            waiting.push_back(i);
    if (waiting.empty())
        return;
    std::cerr << "searching for the current address of "
              << Counted(waiting.size(), "module that uses DHCP", "modules that use DHCP") << "\n";
    const SearchRun search = SearchModules(link, perRound, 3);
    if (search.interrupted)
        throw CliError(EXIT_INTERRUPTED, "interrupted");
    std::unordered_map<uint64_t, uint32_t> heard;
    for (const auto& module : search.result.modules)
        if (!module.sharedMac)
            heard.emplace(MacNumber(module.entry.mac), module.entry.address);
    for (const size_t i : waiting) {
        const auto found = heard.find(MacNumber(*rows[i].mac));
        if (found == heard.end())
            continue;
        const ops::ModbusTarget target = ops::ModbusTargetOf(
            rows[i].viaMac->net.record, rows[i].viaMac->device.store, query, found->second);
        if (!target.request)
            continue;
        rows[i].done = false;
        rows[i].viaMac->request = target.request;
        run.checkServer(i, *target.request);
    }
}

} // namespace

int RunModbusCheck(const LinkOptions& linkOptions, const ModbusCheckOptions& options) {
    ops::ModbusQuery query;
    query.function = options.input ? modbus::Function::ReadInput : modbus::Function::ReadHolding;
    query.address = options.registerAddress;
    query.count = options.count;
    query.timeout = options.timeout;
    if (uint32_t{query.address} + query.count > 65536)
        throw BadValue("--register " + std::to_string(query.address) + " with --count " +
                       std::to_string(query.count) + " reads past register 65535");
    if (options.all && !options.targets.empty())
        throw BadValue("--all checks every module a search finds; it takes no targets");
    if (!options.all && options.targets.empty())
        throw BadValue("no target given: MAC, IP[:PORT] with --unit, or --all");
    std::vector<Target> targets;
    for (const std::string& text : options.targets)
        targets.push_back(ParseTarget(text, options, query));
    const bool anyMac =
        options.all || std::ranges::any_of(targets, [](const Target& t) { return bool(t.mac); });
    const bool anyServer =
        std::ranges::any_of(targets, [](const Target& t) { return bool(t.server); });
    if (options.unit && !anyServer)
        throw BadValue("--unit is for IP[:PORT] targets; a module's own Modbus address is used "
                       "for a MAC");

    DataOutput out(options.output);
    std::unique_ptr<ModuleLink> link;
    if (anyMac)
        link = std::make_unique<ModuleLink>(linkOptions);
    CatchInterrupts();

    std::vector<Checked> rows;
    if (options.all) {
        const SearchRun search = SearchModules(*link, options.searchPerRound, options.searchRounds);
        if (search.interrupted)
            throw CliError(EXIT_INTERRUPTED, "interrupted");
        std::vector<ops::FoundModule> found = search.result.modules;
        ops::OrderByAddress(found);
        for (const auto& module : found)
            rows.push_back({module.entry.mac, module.entry.address, {}, {}, {}, false});
        std::cerr << Counted(rows.size(), "module", "modules") << " found\n";
    } else {
        for (const Target& target : targets)
            rows.push_back({target.mac, std::nullopt, {}, target.server, {}, false});
    }

    bool interrupted = false;
    {
        CheckRun run(link.get(), rows);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].mac)
                run.checkModule(i, query);
            else
                run.checkServer(i, *rows[i].request);
        }
        interrupted = !run.run();
        if (!interrupted && link && !options.all) {
            CheckDhcpModules(*link, run, rows, query, linkOptions.replyTimeout);
            interrupted = !run.run();
        }
    }

    const int attempts = linkOptions.retries + 1;
    size_t answering = 0;
    for (const Checked& row : rows)
        answering += Answers(row) ? 1 : 0;
    if (options.json) {
        formats::Json list = formats::Json::array();
        for (const Checked& row : rows)
            list.push_back(RowJson(row, attempts));
        formats::Json fields;
        fields["answering"] = answering;
        fields["notAnswering"] = rows.size() - answering;
        fields["modules"] = std::move(list);
        out.write(DumpJson(Document(std::move(fields)), 2) + "\n");
    } else {
        std::string text;
        for (const Checked& row : rows)
            text += Line(row, attempts);
        out.write(text);
    }
    out.commit();
    std::cerr << Counted(rows.size(), "module", "modules") << " checked: " << answering
              << " answer, " << rows.size() - answering << " do not\n";
    if (interrupted) {
        std::cerr << "velqorctl: interrupted; the checks that ended are listed\n";
        return EXIT_INTERRUPTED;
    }
    return answering == rows.size() ? EXIT_OK : EXIT_NO_REPLY;
}

} // namespace velqor::cli
