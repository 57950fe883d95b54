#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "ModuleOps.h"
#include "OutcomeText.h"
#include "Output.h"
#include "PartUpdate.h"
#include "Plan.h"
#include "UpdateReport.h"

#include "JsonStream.h"
#include "RecordJson.h"
#include "ValueRules.h"

#include <iostream>
#include <optional>

namespace velqor::cli {

namespace {

// How one part (network or device) of a planned module went.
struct PartReport {
    enum class State { Unchanged, WouldChange, Written, Failed, NotTried };
    std::string part; // "network", "device"
    State state = State::NotTried;
    ops::UpdateResult update;
    std::string error;
    ExitCode code = EXIT_OK;
};

struct ModuleReport {
    Mac mac{};
    std::vector<PartReport> parts;

    bool failed() const {
        for (const auto& p : parts)
            if (p.state == PartReport::State::Failed || p.state == PartReport::State::NotTried)
                return true;
        return false;
    }
    bool failedWith(ExitCode code) const {
        for (const auto& p : parts)
            if (p.code == code)
                return true;
        return false;
    }
    bool changes() const {
        for (const auto& p : parts)
            if (!p.update.changes.empty())
                return true;
        return false;
    }
};

ModuleReport ApplyOne(ModuleLink& link, const PlannedModule& planned, size_t index,
                      const PartUpdateMode& mode) {
    ModuleReport report{planned.mac, {}};
    bool absent = false;
    const auto run = [&](const char* part, const std::optional<Json>& patch, ops::Part which) {
        if (!patch)
            return;
        PartReport r;
        r.part = part;
        if (absent) {
            report.parts.push_back(std::move(r));
            return;
        }
        PartUpdateMode partMode = mode;
        partMode.where = "modules[" + std::to_string(index) + "]." +
                         (which == ops::Part::Net ? "net" : "device");
        const PartUpdate update =
            UpdateFromPatches(link, which, planned.mac, std::span(&*patch, 1), partMode);
        r.update = update.result;
        if (auto failure = UpdateFailure(link, which, planned.mac, update, mode.dryRun)) {
            // Not there: its other part is not tried, which would only wait as long again.
            const ops::Outcome& outcome = update.result.outcome;
            absent = outcome.failure == ops::Failure::NoReply && outcome.step == ops::Step::Read;
            r.state = PartReport::State::Failed;
            r.error = failure->text();
            r.code = failure->code();
        } else {
            r.state = r.update.changes.empty() ? PartReport::State::Unchanged
                      : mode.dryRun            ? PartReport::State::WouldChange
                                               : PartReport::State::Written;
        }
        report.parts.push_back(std::move(r));
    };
    run("network", planned.net, ops::Part::Net);
    run("device", planned.device, ops::Part::Device);
    return report;
}

// Two modules of one plan must not be given one static IP: refused before
// anything is sent.
void CheckPlannedAddresses(const std::vector<PlannedModule>& plan, const std::string& name) {
    std::vector<ops::PlannedAddress> addresses;
    for (const PlannedModule& planned : plan) {
        if (!planned.net || !planned.net->contains("staticIp"))
            continue;
        NetParamRecord scratch;
        formats::ApplyNetJson(*planned.net, scratch); // checked when the plan was read
        addresses.push_back({planned.mac, scratch.staticIp()});
    }
    const ops::Findings findings = ops::CheckPlanAddresses(addresses);
    if (!findings.empty())
        throw BadValue(name + ": " + FindingText(findings.front()) + "; nothing sent");
}

std::string PartText(const PartReport& p) {
    switch (p.state) {
    case PartReport::State::Unchanged:
        return p.part + " unchanged";
    case PartReport::State::WouldChange:
        return p.part + " would change";
    case PartReport::State::Written:
        return p.part + " " + WrittenText(p.update);
    case PartReport::State::Failed:
        return p.part + " failed: " + p.error;
    case PartReport::State::NotTried:
        break;
    }
    return p.part + " not tried";
}

std::string ModuleText(const ModuleReport& report, bool dryRun) {
    std::string text = MacDashedText(report.mac) + (report.failed() ? " FAILED: " : " ok: ");
    for (size_t i = 0; i < report.parts.size(); ++i)
        text += (i ? "; " : "") + PartText(report.parts[i]);
    text += "\n";
    if (dryRun)
        for (const auto& p : report.parts)
            for (const auto& c : p.update.changes)
                text += "    " + p.part + " " + c.field + ": " + ValueText(c.from) + " -> " +
                        ValueText(c.to) + "\n";
    return text;
}

const char* StateName(PartReport::State state) {
    switch (state) {
    case PartReport::State::Unchanged:
        return "unchanged";
    case PartReport::State::WouldChange:
        return "would-change";
    case PartReport::State::Written:
        return "written";
    case PartReport::State::Failed:
        return "failed";
    case PartReport::State::NotTried:
        break;
    }
    return "not-tried";
}

Json ModuleJson(const ModuleReport& report) {
    Json json;
    json["mac"] = MacDashedText(report.mac);
    json["ok"] = !report.failed();
    for (const auto& p : report.parts) {
        Json part;
        part["result"] = StateName(p.state);
        if (p.state == PartReport::State::Written) {
            part["acknowledgementLost"] = p.update.acknowledgementLost;
            part["readBack"] = !p.update.notReadBack;
        }
        if (p.state == PartReport::State::Failed)
            part["error"] = p.error;
        Json changes = Json::array();
        for (const auto& c : p.update.changes)
            changes.push_back({{"field", c.field}, {"from", c.from}, {"to", c.to}});
        part["changes"] = std::move(changes);
        json[p.part] = std::move(part);
    }
    return json;
}

} // namespace

int RunApply(const LinkOptions& linkOptions, const ApplyOptions& options) {
    const std::vector<PlannedModule> plan =
        ParsePlan(ReadJsonFile(options.planFile), InputName(options.planFile));
    CheckPlannedAddresses(plan, InputName(options.planFile));
    if (options.check) {
        std::cerr << "the plan is good: " << plan.size() << " modules; nothing sent\n";
        return EXIT_OK;
    }
    DataOutput out(options.output);
    ModuleLink link(linkOptions);
    // Ctrl-C ends the run after the modules that ended: they are listed, and
    // the JSON document is closed.
    CatchInterrupts();
    std::optional<formats::JsonStream> json;
    if (options.json) {
        json.emplace([&](std::string_view text) { out.write(text); });
        json->field("dryRun", options.dryRun);
        json->beginList("modules");
    }
    size_t tried = 0;
    size_t failed = 0;
    size_t changing = 0;
    bool refused = false;
    bool badValue = false;
    bool interrupted = false;
    for (size_t i = 0; i < plan.size(); ++i) {
        std::optional<ModuleReport> report;
        try {
            report = ApplyOne(link, plan[i], i, {options.dryRun, options.force, {}});
        } catch (const CliError& e) {
            if (e.code() != EXIT_INTERRUPTED)
                throw;
            interrupted = true;
            break;
        }
        ++tried;
        failed += report->failed() ? 1 : 0;
        changing += !report->failed() && report->changes() ? 1 : 0;
        refused = refused || report->failedWith(EXIT_REFUSED);
        badValue = badValue || report->failedWith(EXIT_BAD_VALUE);
        if (json)
            json->item(ModuleJson(*report));
        else
            out.write(ModuleText(*report, options.dryRun));
        // Each module is shown as it ends.
        out.flush();
    }
    const size_t ok = tried - failed;
    if (json) {
        json->field("summary", {{"modules", plan.size()}, {"ok", ok}, {"failed", failed}});
        json->end();
    } else if (options.dryRun) {
        out.write(std::to_string(plan.size()) + " modules: " + std::to_string(changing) +
                  " would change, " + std::to_string(ok - changing) + " unchanged, " +
                  std::to_string(failed) + " failed; nothing written\n");
    } else {
        out.write(std::to_string(plan.size()) + " modules: " + std::to_string(ok) + " ok, " +
                  std::to_string(failed) + " failed\n");
    }
    out.commit();
    if (interrupted)
        throw CliError(EXIT_INTERRUPTED, "interrupted; the modules that ended are listed (" +
                                             std::to_string(tried) + " of " +
                                             std::to_string(plan.size()) + ")");
    if (failed == 0)
        return EXIT_OK;
    // A value the rules stopped is the plan's fault: fixing the plan comes first.
    if (badValue)
        return EXIT_BAD_VALUE;
    return refused ? EXIT_REFUSED : EXIT_NO_REPLY;
}

} // namespace velqor::cli
