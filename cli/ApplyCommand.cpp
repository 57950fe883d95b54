/*
 * Brings many modules to the settings a plan file gives them, or with a dry run only says what
 * would change. RunApply reads the plan, refuses clashing static addresses, then lets a module run
 * start one ModuleApply for a plan entry. That object works through the entry's network and device
 * patches one after the other and hands back a ModuleReport. Reports are stored by plan index in
 * whatever order modules end, and printed in plan order as text or JSON. The plan, link, output
 * and counters live in RunApply and are used by reference from the callbacks, so they must outlast
 * the run.
 */
#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "ModuleOps.h"
#include "OutcomeText.h"
#include "Output.h"
#include "PartUpdate.h"
#include "Plan.h"
#include "ProgressLine.h"
#include "UpdateReport.h"

#include "JsonStream.h"
#include "ModuleRun.h"

#include "RecordJson.h"
#include "ValueRules.h"

#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace velqor::cli {

namespace {

// How one part (network or device) of a planned module went.
struct PartReport {
    // NotTried is also the starting state, so a part that never got a result reads as a failure in
    // ModuleReport::failed().
    enum class State { Unchanged, WouldChange, Written, Failed, NotTried };
    std::string part; // "network", "device"
    State state = State::NotTried;
    // Filled for a failed part too, so its change list may hold entries although the part did not
    // succeed.
    ops::UpdateResult update;
    std::string error;
    // Stays EXIT_OK for a part not tried: failedWith() then finds the code of the part that did
    // fail.
    ExitCode code = EXIT_OK;
};

struct ModuleReport {
    Mac mac{};
    std::vector<PartReport> parts;

    // A part not tried makes the whole module fail. A module with no parts at all counts as ok.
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
    // Looks at the parts whatever their state, so a failed part with a change list counts.
    // RunApply therefore asks failed() first.
    bool changes() const {
        for (const auto& p : parts)
            if (!p.update.changes.empty())
                return true;
        return false;
    }
};

// One module of the plan: its network part, then its device part, each an
// UpdateOp from the plan's patches. A module that does not answer the first
// read is not asked for its other part, which would only wait as long again.
class ModuleApply {
public:
    using Done = std::function<void(ModuleReport)>;
    // The link and the planned module are kept by reference: the plan's vector must neither go
    // away nor be resized while this runs. The mode is copied, because next() puts its own
    // location text in it.
    ModuleApply(ModuleLink& link, const PlannedModule& planned, size_t index,
                const PartUpdateMode& mode, Done done)
        : m_link(link), m_planned(planned), m_index(index), m_mode(mode),
          m_done(std::move(done)), m_report{planned.mac, {}} {}

    void start() { next(); }

private:
    struct Step {
        const char* name;
        const std::optional<Json>* patch;
        ops::Part part;
    };

    // Starts the next part that has a patch, or reports if none is left. m_step moves on before
    // the update starts, so the call from ended() takes up the following part. With a device patch
    // only, step 0 is skipped, m_step is 2 when the device update starts, and the next call goes
    // straight to the report.
    void next() {
        const Step steps[] = {{"network", &m_planned.net, ops::Part::Net},
                              {"device", &m_planned.device, ops::Part::Device}};
        while (m_step < std::size(steps)) {
            const Step step = steps[m_step++];
            if (!*step.patch)
                continue;
            // Checked after the patch test: only a part the plan asked for is listed as not tried.
            if (m_absent) {
                PartReport notTried;
                notTried.part = step.name;
                m_report.parts.push_back(std::move(notTried));
                continue;
            }
            PartUpdateMode mode = m_mode;
            // Names the patch's place in the plan, counted from 0: the network patch of the third
            // module is "modules[2].net". The key here is "net", while the report calls the part
            // "network".
            mode.where = "modules[" + std::to_string(m_index) + "]." +
                         (step.part == ops::Part::Net ? "net" : "device");
            // Cleared for each part: ended() passes it on with the result, and an error left from
            // the network part would be taken for the device part's.
            m_stopped.reset();
            // A span over the single patch inside the plan itself, which is one more reason the
            // plan must stay in place.
            PatchedUpdate patched = UpdateOfPatches(step.part, m_planned.mac,
                                                    std::span(&**step.patch, 1), mode, m_stopped);
            // Replaces the update whose completion this may be: it touches nothing after.
            m_update = std::make_unique<ops::UpdateOp>(
                m_link.exchange(), step.part, m_planned.mac, std::move(patched.change),
                [this, step](const ops::UpdateResult& result) {
                    ended(step.name, step.part, result);
                },
                patched.options);
            m_update->start();
            return;
        }
        // Moved to a local first, so that the call does not run through a member should the
        // callback lead to this object's release. Nothing of the object is touched afterwards.
        const Done done = std::move(m_done);
        done(std::move(m_report));
    }

    void ended(const char* name, ops::Part part, const ops::UpdateResult& result) {
        PartReport r;
        r.part = name;
        // Copied before next() is called, since that may destroy the update operation this result
        // was handed over by.
        r.update = result;
        const PartUpdate update{result, m_stopped};
        // Only a failure whose outcome is silence at the read marks the module absent. After
        // another failure, such as a refused network part, the device part is still tried.
        if (auto failure = UpdateFailure(m_link, part, m_planned.mac, update, m_mode.dryRun)) {
            m_absent = ops::SilentAtRead(result.outcome);
            r.state = PartReport::State::Failed;
            r.error = failure->text();
            r.code = failure->code();
        } else {
            // An empty change list is tested first, so a dry run with nothing to change says
            // unchanged rather than would change.
            r.state = r.update.changes.empty() ? PartReport::State::Unchanged
                      : m_mode.dryRun          ? PartReport::State::WouldChange
                                               : PartReport::State::Written;
        }
        m_report.parts.push_back(std::move(r));
        next();
    }

    ModuleLink& m_link;
    const PlannedModule& m_planned;
    size_t m_index;
    PartUpdateMode m_mode;
    Done m_done;
    ModuleReport m_report;
    size_t m_step = 0;
    bool m_absent = false;
    std::optional<CliError> m_stopped;
    std::unique_ptr<ops::UpdateOp> m_update;
};

// Two modules of one plan must not be given one static IP: refused before
// anything is sent.
void CheckPlannedAddresses(const std::vector<PlannedModule>& plan, const std::string& name) {
    // Gathers only entries whose network patch sets a static IP; a module's present address plays
    // no part here. The patch is applied to a scratch record just to get the address in its parsed
    // form.
    std::vector<ops::PlannedAddress> addresses;
    for (const PlannedModule& planned : plan) {
        if (!planned.net || !planned.net->contains("staticIp"))
            continue;
        NetParamRecord scratch;
        formats::ApplyNetJson(*planned.net, scratch); // checked when the plan was read
        addresses.push_back({planned.mac, scratch.staticIp()});
    }
    // Only the first finding is named in the error, so a plan with several clashes shows them one
    // run at a time.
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

// Builds one line for a module, for example "<MAC> ok: network would change; device unchanged". In
// a dry run, an indented line for each changed field follows with its old and new value.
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

// Each part becomes a member under its own name, "network" or "device", and a part without a patch
// has no member. The acknowledgement and read-back flags appear only for a written part, the error
// only for a failed one.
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
        // Made an array explicitly, so that a part without changes gives [] and not null.
        Json changes = Json::array();
        for (const auto& c : p.update.changes)
            changes.push_back({{"field", c.field}, {"from", c.from}, {"to", c.to}});
        part["changes"] = std::move(changes);
        json[p.part] = std::move(part);
    }
    return json;
}

} // namespace

// The plan is parsed and its addresses compared before the output or the link is set up, so a bad
// plan ends the run by an exception with nothing sent. The check option returns at that same
// point.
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
        // The document is written piece by piece as modules are shown, which is why dryRun comes
        // before the list and the summary after it.
        json.emplace([&](std::string_view text) { out.write(text); });
        json->field("dryRun", options.dryRun);
        json->beginList("modules");
    }
    size_t failed = 0;
    size_t changing = 0;
    size_t ended = 0;
    bool refused = false;
    bool badValue = false;
    // An empty entry means that the module has not ended.
    std::vector<std::optional<ModuleReport>> reports(plan.size());
    ProgressLine progress("applying");
    // Must run once for each ended report, because the totals and the flags behind the exit code
    // are gathered here and not when a module ends.
    const auto show = [&](const ModuleReport& report) {
        failed += report.failed() ? 1 : 0;
        // Failed modules are left out, so that "ok - changing" gives the unchanged ones: of 10
        // modules with 2 failed and 3 changing, ok is 8 and 5 are unchanged.
        changing += !report.failed() && report.changes() ? 1 : 0;
        refused = refused || report.failedWith(EXIT_REFUSED);
        badValue = badValue || report.failedWith(EXIT_BAD_VALUE);
        progress.clear();
        if (json)
            json->item(ModuleJson(report));
        else
            out.write(ModuleText(report, options.dryRun));
    };
    // The modules run side by side on the engine; their lines come in the
    // plan's order, each once every module before it has ended.
    size_t shown = 0;
    const PartUpdateMode mode{options.dryRun, options.force, {}};
    bool finished = false;
    ops::ModuleRun run(
        plan.size(),
        [&](size_t index, ops::ModuleRun::Ended done) -> std::shared_ptr<void> {
            // The callback copies index and done, which are parameters of this starting function
            // and gone once it returns. The other names refer to RunApply's locals.
            auto apply = std::make_shared<ModuleApply>(link, plan[index], index, mode,
                                                       [&, index, done](ModuleReport report) {
                                                           const bool failed = report.failed();
                                                           // Stored before done() is called, since the progress
                                                           // handler prints only what it finds here. The failed
                                                           // flag is read first because the report is moved
                                                           // away.
                                                           reports[index] = std::move(report);
                                                           ++ended;
                                                           done(failed);
                                                       });
            apply->start();
            return apply;
        },
        ops::ModuleRun::Handlers{nullptr,
                                 [&](size_t, const ops::RunProgress& counts) {
                                     // Stops at the first module that has not ended. If module 1
                                     // ends before module 0, nothing is printed; when module 0
                                     // ends, both are, and shown becomes 2.
                                     for (; shown < reports.size() && reports[shown]; ++shown)
                                         show(*reports[shown]);
                                     out.flush();
                                     progress.show(counts);
                                 },
                                 [&](const ops::RunProgress&) { finished = true; }});
    run.start();
    const bool interrupted = !link.runUntil(finished);
    progress.clear();
    // Interrupted: the modules that ended after one still under way are
    // listed too, in the plan's order; they were written.
    for (; shown < reports.size(); ++shown)
        if (reports[shown])
            show(*reports[shown]);

    // Right only after the loop above, which counts the failures among the reports not shown
    // before. After an interrupt, ok and failed together can be less than the plan's size.
    const size_t ok = ended - failed;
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
    // Done before the interrupt is thrown, so that the list of ended modules is kept.
    out.commit();
    if (interrupted)
        throw CliError(EXIT_INTERRUPTED, "interrupted; the modules that ended are listed (" +
                                             std::to_string(ended) + " of " +
                                             std::to_string(plan.size()) + ")");
    if (failed == 0)
        return EXIT_OK;
    // A value the rules stopped is the plan's fault: fixing the plan comes first.
    if (badValue)
        return EXIT_BAD_VALUE;
    // Any remaining failure, whatever its own code, ends as EXIT_NO_REPLY.
    return refused ? EXIT_REFUSED : EXIT_NO_REPLY;
}

} // namespace velqor::cli
