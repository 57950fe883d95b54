// velqorctl report: the commissioning report of the modules named (or of every
// module a search finds), read afresh and checked over Modbus-TCP, as a PDF,
// CSV or JSON.

#include "CliError.h"
#include "Commands.h"
#include "Console.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "ModuleTargets.h"
#include "OutcomeText.h"
#include "Output.h"

#include "CommissioningReport.h"
#include "ReportGathering.h"
#include "SearchRounds.h"
#include "TerminalText.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>

namespace velqor::cli {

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
    // An interrupt ends the run with the file as it was and no temporary
    // file left: caught before the temporary file is made.
    CatchInterrupts();
    // A file that cannot be written fails before anything is sent.
    DataOutput out(options.pdf.empty() ? options.output : options.pdf,
                   options.pdf.empty() ? "--output" : "--pdf");
    const auto interrupted = [&] {
        return CliError(EXIT_INTERRUPTED, "interrupted; " + out.leftAlone());
    };

    ModuleLink moduleLink(link);
    const SearchRun search = SearchModules(moduleLink, link.replyTimeout, options.rounds);
    if (search.interrupted)
        throw interrupted();
    // By address with --all, as modbus-check and search list them; each MAC once.
    const std::vector<ops::ReportTarget> targets =
        options.all ? ops::TargetsOfSearch(search.result.modules)
                    : ops::TargetsOfMacs(macs, search.result.modules);
    if (targets.empty())
        throw NoModuleFound("there is nothing to report");

    ops::ReportOptions gathering;
    gathering.query.timeout = options.checkTimeout;
    const auto gathered = GatherReport(moduleLink, targets, gathering);
    if (!gathered)
        throw interrupted();
    const std::vector<ops::ReportReading>& readings = *gathered;

    formats::CommissioningReport report;
    report.time = formats::ReportTime(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
    report.host = MachineName();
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
            problem =
                CheckReadFailureText(reading.result, reading.target.entry.mac, link.retries + 1);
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

    if (options.csv) {
        out.write(formats::ReportCsv(report));
    } else if (options.json) {
        formats::WriteReportJson(report, [&](std::string_view text) { out.write(text); });
    } else {
        const std::string pdf = renderPdf(report);
        // Drawing a PDF takes a while: an interrupt meanwhile still writes nothing.
        if (Interrupted())
            throw interrupted();
        out.write(pdf);
    }
    out.commit();
    return everyAnswers ? EXIT_OK : EXIT_NO_REPLY;
}

} // namespace velqor::cli
