// velqorctl doctor: reads the system, never changes it, and needs no root (what
// only root may read is reported as such).

#include "CliError.h"
#include "Commands.h"
#include "Doctor.h"
#include "JsonFile.h"
#include "ModuleOps.h"
#include "Output.h"
#include "SystemChecks.h"

#include "TerminalText.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace velqor::cli {

using namespace diagnose;

namespace {

// Turns the search into one more check. A CliError becomes the check's text instead of ending the
// command, so the system checks already gathered are still printed.
Check LiveSearch(const LinkOptions& linkOptions, std::chrono::milliseconds collectFor,
                 const std::vector<net::HostAddress>& adapters) {
    LinkOptions options = linkOptions;
    // Set on a copy, so the caller's options stay as they were. Socket failures are then collected
    // in netFailures() and judged by CheckSearch together with the number of modules found.
    options.failOnSocketErrors = false;
    try {
        ModuleLink link(options);
        const SearchRun search = SearchModules(link, collectFor, 1);
        // The adapters it was sent through, or tried to be when none could be bound.
        auto names = link.adapterNames();
        if (names.empty())
            for (const auto& a : adapters)
                names.push_back(a.interfaceName);
        return CheckSearch(search.result.modules.size(), names, link.netFailures(), {},
                           NetFailureText);
    } catch (const CliError& e) {
        // The error text alone describes this case: no modules, adapter names or socket failures
        // are passed with it.
        return CheckSearch(0, {}, {}, e.text(), NetFailureText);
    }
}

// Pads but does not cut: at width 9 a text of 2 characters gets 7 spaces, and one of 12 stays
// whole.
std::string Padded(std::string text, size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

} // namespace

// Gathers the system checks first and the live search last, and prints them in that order. The
// counts taken from the list feed the JSON fields, the summary line and the exit code, so all
// three agree.
int RunDoctor(const LinkOptions& link, const DoctorOptions& options) {
    DataOutput out(options.output);
    std::vector<Check> checks;
    CheckSystem({link.interfaces, options.testQueueBytes, NetFailureText},
                [&](Check c) { checks.push_back(std::move(c)); });
    const auto adapters = SearchAdapters(net::ListHostAddresses(), link.interfaces);
    // A longer wait than kLongestSearch is cut down to it.
    checks.push_back(LiveSearch(link, std::min(options.searchFor, kLongestSearch), adapters));

    size_t problems = 0, warnings = 0, skipped = 0;
    for (const auto& c : checks) {
        // Each comparison adds 1 when true and 0 when false; a check with another status counts in
        // none of the three.
        problems += c.status == CheckStatus::Problem;
        warnings += c.status == CheckStatus::Warning;
        skipped += c.status == CheckStatus::Skipped;
    }
    if (options.json) {
        Json list = Json::array();
        for (const auto& c : checks)
            list.push_back(Json{{"name", c.name},
                                {"status", StatusName(c.status)},
                                {"message", c.message},
                                {"fix", c.fix}});
        Json fields;
        fields["checks"] = std::move(list);
        fields["problems"] = problems;
        fields["warnings"] = warnings;
        // Only where the platform lacks a check's means (Windows).
        if (skipped > 0)
            fields["skipped"] = skipped;
        out.write(DumpJson(Document(std::move(fields)), 2) + "\n");
    } else {
        // The status fills 9 columns and the name 11, so messages line up as long as both are
        // shorter than that. The fix is added only where there is one.
        std::string text;
        for (const auto& c : checks)
            text += Padded(std::string(StatusName(c.status)), 9) + Padded(c.name, 11) +
                    TerminalSafe(c.message) +
                    (c.fix.empty() ? "" : " -- fix: " + TerminalSafe(c.fix)) + "\n";
        out.write(text);
    }
    // Committed before the summary, so a failure here leaves no closing line that looks like a
    // finished run.
    out.commit();
    std::cerr << Counted(problems, "problem", "problems") << ", "
              << Counted(warnings, "warning", "warnings")
              << (skipped > 0 ? ", " + std::to_string(skipped) + " not checked here" : "")
              << "; more in docs/troubleshooting.md (/usr/share/doc/velqor/troubleshooting.md)\n";
    // Skipped checks, like warnings, leave the exit code at EXIT_OK.
    return problems > 0 ? EXIT_PROBLEM_FOUND : EXIT_OK;
}

} // namespace velqor::cli
