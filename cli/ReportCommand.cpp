// velqorctl report: the commissioning report of the modules named (or of every
// module a search finds), read afresh and checked over Modbus-TCP, as a PDF,
// CSV or JSON.

#include "CliError.h"
#include "Commands.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "OutcomeText.h"
#include "Output.h"
#include "ShellText.h"

#include "CommissioningReport.h"
#include "ModuleOrder.h"
#include "ReportGathering.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>

namespace velqor::cli {

namespace {

std::string HostName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0)
        return "";
    return name.data();
}

// The modules to report on: every one a search heard with --all, else the
// MACs given, each with what its search reply said when it answered one.
std::vector<ops::ReportTarget> Targets(const std::vector<Mac>& macs, bool all,
                                       const ops::SearchResult& found) {
    std::vector<ops::ReportTarget> targets;
    const auto listed = [&](const Mac& mac) {
        return std::any_of(targets.begin(), targets.end(),
                           [&](const ops::ReportTarget& t) { return t.entry.mac == mac; });
    };
    if (all) {
        // A MAC heard at two addresses is read once: the read goes by MAC.
        for (const ops::FoundModule& module : found.modules)
            if (!listed(module.entry.mac))
                targets.push_back({module.entry, true});
        ops::OrderByAddress(targets);
        return targets;
    }
    for (const Mac& mac : macs) {
        if (listed(mac))
            continue;
        const auto heard =
            std::find_if(found.modules.begin(), found.modules.end(),
                         [&](const ops::FoundModule& m) { return m.entry.mac == mac; });
        if (heard != found.modules.end()) {
            targets.push_back({heard->entry, true});
        } else {
            DeviceEntry entry;
            entry.mac = mac;
            targets.push_back({entry, false});
        }
    }
    // As the window orders its report.
    ops::OrderByAddress(targets);
    return targets;
}

} // namespace

int RunReport(const LinkOptions& link, const ReportCommandOptions& options,
              const PdfRenderer& renderPdf) {
    const int formats = int(!options.pdf.empty()) + int(options.csv) + int(options.json);
    if (formats != 1)
        throw BadValue("report needs one of --pdf FILE, --csv or --json");
    if (options.all == !options.targets.empty())
        throw BadValue(options.all ? "report takes MACs or --all, not both"
                                   : "report needs the MACs of the modules, or --all");
    if (options.language != "zh" && options.language != "en")
        throw BadValue("--lang takes zh or en");
    if (!options.pdf.empty() && !options.output.empty())
        throw BadValue("--pdf names the file itself; --output is for --csv and --json");
    std::vector<Mac> macs;
    for (const std::string& target : options.targets)
        macs.push_back(RequireMac(target));
    // A file that cannot be written fails before anything is sent.
    DataOutput out(options.pdf.empty() ? options.output : options.pdf);

    ModuleLink moduleLink(link);
    const SearchRun search = SearchModules(moduleLink, link.replyTimeout, options.rounds);
    if (search.interrupted)
        throw CliError(EXIT_INTERRUPTED, "interrupted");
    const std::vector<ops::ReportTarget> targets = Targets(macs, options.all, search.result);
    if (targets.empty())
        throw CliError(EXIT_NO_REPLY, "no module answered the search: nothing to report");

    ops::ReportOptions gathering;
    gathering.query.timeout = options.checkTimeout;
    const std::vector<ops::ReportReading> readings = GatherReport(moduleLink, targets, gathering);

    formats::CommissioningReport report;
    report.time = formats::ReportTime(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
    report.host = HostName();
    report.tool = options.tool;
    report.site = options.site;
    report.customer = options.customer;
    report.technician = options.technician;
    report.language = options.language;
    bool everyAnswers = true;
    for (const ops::ReportReading& reading : readings) {
        std::string problem;
        std::string checkText;
        if (!reading.result.checked()) {
            OutcomeFacts facts;
            facts.part = reading.result.readPart;
            facts.mac = reading.target.entry.mac;
            facts.attempts = link.retries + 1;
            problem = OutcomeError(reading.result.read, facts).text();
        } else {
            checkText = CheckText(reading.result.check,
                                  reading.result.request ? &*reading.result.request : nullptr);
        }
        formats::ReportModule module =
            ops::ReportModuleOf(reading, std::move(problem), std::move(checkText));
        if (!module.check.answers) {
            everyAnswers = false;
            std::cerr << "velqorctl: warning: " << MacDashedText(module.entry.mac) << ": "
                      << TerminalSafe(module.problem.empty() ? module.check.text : module.problem)
                      << "\n";
        }
        report.modules.push_back(std::move(module));
    }

    if (options.csv)
        out.write(formats::ReportCsv(report));
    else if (options.json)
        out.write(formats::ReportJson(report));
    else
        out.write(renderPdf(report));
    out.commit();
    return everyAnswers ? EXIT_OK : EXIT_NO_REPLY;
}

} // namespace velqor::cli
