// velqorctl calibrate: N readings of a module, its new calibration values from a
// reference (ops/Calibration), written as device set writes them (value rules,
// read-back), then N readings again and whether they agree with the reference.

#include "CliError.h"
#include "Commands.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "ModuleTargets.h"
#include "OutcomeText.h"
#include "Output.h"
#include "PartUpdate.h"
#include "UpdateReport.h"

#include "Calibration.h"
#include "ReadingLog.h"
#include "ReadingProfile.h"
#include "Readings.h"
#include "TerminalText.h"

#include "ProfileReads.h"
#include "ReadingPoller.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

// Both lists grow together, one entry each for a fresh reading, so the size of either is the
// number of readings. lastOutcome is that of the latest sample, fresh or not, and serves the
// messages about missing readings.
struct Taken {
    std::vector<double> temperature;
    std::vector<double> humidity;
    std::string lastOutcome;
};

// Samples until `wanted` fresh readings came, at most CALIBRATION_SAMPLE_TRIES times
// as many samples; stops at an interrupt.
Taken TakeReadings(const modbus::PollTarget& target, const formats::ReadingProfile& profile,
                   size_t wanted, std::chrono::milliseconds interval) {
    modbus::PollerOptions options;
    options.poll.period = interval;
    options.ringSamples = 1;
    modbus::ReadingPoller poller({target}, options);
    std::string error;
    if (!poller.start(&error))
        throw CliError(EXIT_SOCKET, error);
    Taken taken;
    size_t samples = 0;
    // Running out of samples is no error here: the result is just shorter than wanted, and the
    // caller must compare the sizes.
    while (taken.temperature.size() < wanted && samples < wanted * ops::CALIBRATION_SAMPLE_TRIES) {
        if (Interrupted())
            throw CliError(EXIT_INTERRUPTED, "interrupted");
        // Waits at most 100 ms at a time, so that an interrupt is noticed soon even with a poll
        // period of 60 seconds.
        poller.waitForSamples(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        for (const auto& fresh : poller.takeNew()) {
            // Counted before the outcome is looked at, so samples without a usable reading also
            // use up the limit and the loop ends.
            ++samples;
            const modbus::Reading reading = modbus::DecodeReading(profile, fresh.sample);
            taken.lastOutcome = ops::ReadingOutcomeKey(fresh.sample, reading);
            // Also guards the two dereferences below, which need both values to be present.
            if (ops::StateOf(fresh.sample, reading) != ops::ReadingState::Fresh)
                continue;
            // One batch may bring more fresh readings than are still needed. The surplus is
            // dropped, so the size never passes wanted and callers can test it for equality.
            if (taken.temperature.size() < wanted) {
                taken.temperature.push_back(*reading.temperature);
                taken.humidity.push_back(*reading.humidity);
            }
        }
    }
    return taken;
}

// One quantity being calibrated, filled in stages by RunCalibrate: the request first, then the
// figures before the write, then those after it. Only quantities with a reference are put in the
// list, so the code there dereferences it without a test.
struct Quantity {
    const char* name = ""; // "temperature"
    const char* key = "";  // the device parameter's JSON key
    std::optional<double> reference;
    double tolerance = 0.0;
    std::string unit;
    float current = 0.0f;
    float next = 0.0f;
    ops::SampleStats before;
    ops::SampleStats after;
    // Keeps its default when no reading came after the write.
    ops::Agreement agreement;
};

std::string Shown(double value) {
    return formats::ReadingText(value);
}

} // namespace

// Works in a fixed order: check the options, find the module, read its parameters, sample, write,
// sample again. Any failure before the write throws and leaves the module's calibration as it was.
// After the write, missing readings or disagreement are reported in the output and the exit code.
int RunCalibrate(const LinkOptions& link, const CalibrateOptions& options) {
    const Mac mac = RequireMac(options.mac);
    if (!options.tempReference && !options.humReference)
        throw BadValue("calibrate needs --temp-reference X, --hum-reference Y or both");
    // At least one sample is required, because the mean of the first series is taken without a
    // test for an empty one.
    if (options.samples < 1 || options.samples > ops::MAX_CALIBRATION_SAMPLES)
        throw BadValue("--samples: from 1 to " + std::to_string(ops::MAX_CALIBRATION_SAMPLES));
    if (options.interval < modbus::MIN_POLL_PERIOD || options.interval > modbus::MAX_POLL_PERIOD)
        throw BadValue("--interval: from 0.2 to 60 seconds");
    const formats::ReadingProfile profile = options.profile.empty()
                                                ? formats::DefaultReadingProfile()
                                                : formats::ReadReadingProfileFile(options.profile);
    // The order of adding, temperature and then humidity, is the order of the text output.
    std::vector<Quantity> quantities;
    const auto add = [&](const char* name, const char* key, std::optional<double> reference,
                         double tolerance, const std::string& unit) {
        Quantity q;
        q.name = name;
        q.key = key;
        q.reference = reference;
        q.tolerance = tolerance;
        q.unit = unit;
        quantities.push_back(q);
    };
    if (options.tempReference)
        add("temperature", "tempCalibration", options.tempReference, options.tempTolerance,
            profile.temperature.unit);
    if (options.humReference)
        add("humidity", "humCalibration", options.humReference, options.humTolerance,
            profile.humidity.unit);
    DataOutput out;

    ModuleLink moduleLink(link);
    CatchInterrupts();
    // The search gives the address of a module that uses DHCP.
    const SearchRun search = SearchModules(moduleLink, link.replyTimeout, 2);
    if (search.interrupted)
        throw CliError(EXIT_INTERRUPTED, "interrupted");
    ops::ReportOptions gathering;
    // The profile's first read serves as the trial query that shows whether the module can be read
    // over Modbus-TCP. The profile must therefore give at least one read.
    const modbus::PollRead first = modbus::ProfileReads(profile).front();
    gathering.query = {first.function, first.address, first.count, modbus::DEFAULT_TIMEOUT};
    const auto gathered = GatherReport(
        moduleLink, ops::TargetsOfMacs(std::vector<Mac>{mac}, search.result.modules), gathering);
    if (!gathered)
        throw CliError(EXIT_INTERRUPTED, "interrupted");
    // One MAC was asked for, so its result is the entry at index 0.
    const std::vector<ops::ReportReading>& readings = *gathered;
    const ops::ModbusCheckResult& found = readings.at(0).result;
    // Without the check there are no stored calibration values to start from, so the failed
    // parameter read is reported instead. Attempts are the first try plus the retries: 2 retries
    // make 3 attempts.
    if (!found.checked()) {
        OutcomeFacts facts;
        facts.part = found.readPart;
        facts.mac = mac;
        facts.attempts = link.retries + 1;
        throw OutcomeError(found.read, facts);
    }
    if (!found.request)
        throw CliError(EXIT_NO_REPLY, "cannot read the module over Modbus-TCP: " +
                                          CheckText(found.check, nullptr));
    const modbus::PollTarget target = ops::PollTargetOf(*found.request, profile);

    std::cerr << "reading " << options.samples << " samples of " << MacDashedText(mac) << " at "
              << found.request->host << "\n";
    const Taken before = TakeReadings(target, profile, options.samples, options.interval);
    // The full number is demanded before anything is written. With 10 wanted and 9 received, the
    // run ends here and the old calibration stays.
    if (before.temperature.size() < options.samples)
        throw CliError(EXIT_NO_REPLY,
                       "the module gave " + std::to_string(before.temperature.size()) + " of " +
                           std::to_string(options.samples) +
                           " readings (last: " + before.lastOutcome + "): nothing written");
    Json patch = Json::object();
    for (Quantity& q : quantities) {
        // Compared as a string_view because the key is a plain char pointer, and == on two of
        // those would compare addresses and not text.
        const bool temperature = q.key == std::string_view("tempCalibration");
        // Has a value here: the test above made sure that both lists hold the wanted number of
        // readings, which is at least 1.
        q.before = *ops::StatsOf(temperature ? before.temperature : before.humidity);
        q.current = temperature ? found.device.store.tempCalib : found.device.store.humCalib;
        // The current value was read before the samples and this run wrote nothing in between, so
        // the mean belongs to that value.
        q.next = ops::NewCalibration(q.current, *q.reference, q.before.mean);
        // Only quantities with a reference enter the patch: with a temperature reference alone,
        // the humidity calibration is not part of the write.
        patch[q.key] = q.next;
    }

    const std::vector<Json> patches{patch};
    PartUpdateMode mode;
    mode.force = options.force;
    const PartUpdate update = UpdateFromPatches(moduleLink, ops::Part::Device, mac, patches, mode);
    // Thrown before the second series, so that agreement is not judged on values that failed to be
    // written.
    if (auto failure = UpdateFailure(moduleLink, ops::Part::Device, mac, update, false))
        throw *failure;
    std::cerr << UpdateConfirmation("device parameters", mac, update.result) << "\n";

    const Taken after = TakeReadings(target, profile, options.samples, options.interval);
    // Starts from completeness: 9 of 10 readings cannot count as agreement, however close their
    // mean is. There is no throw at this point, since the new values are already written and the
    // user must be told of them.
    bool agrees = after.temperature.size() == options.samples;
    for (Quantity& q : quantities) {
        const bool temperature = q.key == std::string_view("tempCalibration");
        const auto stats = ops::StatsOf(temperature ? after.temperature : after.humidity);
        // Without a single reading, the figures after the write keep their defaults. The output
        // below tests for that before it shows them.
        if (!stats)
            continue;
        q.after = *stats;
        q.agreement = ops::AgreementOf(q.after.mean, *q.reference, q.tolerance);
        agrees = agrees && q.agreement.agrees;
    }

    if (options.json) {
        Json fields;
        fields["mac"] = MacDashedText(mac);
        fields["ip"] = found.request->host;
        fields["samples"] = options.samples;
        for (const Quantity& q : quantities) {
            Json item;
            item["reference"] = *q.reference;
            item["unit"] = q.unit;
            item["mean"] = q.before.mean;
            item["spread"] = q.before.spread;
            item["current"] = q.current;
            item["new"] = q.next;
            // Null stands for no reading at all, so that a default 0 is not taken for a measured
            // mean. A short series still gives its figures: with 9 of 10 readings, an item may say
            // it agrees while the "agrees" of the whole document is false.
            item["meanAfter"] = after.temperature.empty() ? Json(nullptr) : Json(q.after.mean);
            item["spreadAfter"] = after.temperature.empty() ? Json(nullptr) : Json(q.after.spread);
            item["tolerance"] = q.tolerance;
            item["agrees"] = !after.temperature.empty() && q.agreement.agrees;
            fields[q.name] = std::move(item);
        }
        fields["agrees"] = agrees;
        out.write(DumpJson(Document(std::move(fields)), 2) + "\n");
    } else {
        std::string text;
        for (const Quantity& q : quantities) {
            // The unit can come from a profile file the user names, so it goes through
            // TerminalSafe before it is printed as text.
            const std::string unit = " " + TerminalSafe(q.unit);
            text += std::string(q.name) + ": mean " + Shown(q.before.mean) + unit + ", spread " +
                    Shown(q.before.spread) + unit + "; reference " + Shown(*q.reference) + unit +
                    "; calibration " + Shown(q.current) + " -> " + Shown(q.next) + "\n";
            // The text form is stricter than the JSON one: a short series is shown as not read
            // again, with the last outcome as the reason.
            if (after.temperature.size() < options.samples) {
                text +=
                    std::string(q.name) + ": not read again (last: " + after.lastOutcome + ")\n";
                continue;
            }
            text += std::string(q.name) + ": now " + Shown(q.after.mean) + unit + " (spread " +
                    Shown(q.after.spread) + unit + "), " +
                    (q.agreement.agrees ? "agrees with" : "does not agree with") +
                    " the reference within " + Shown(q.tolerance) + unit + "\n";
        }
        out.write(text);
    }
    out.commit();
    // EXIT_NO_REPLY covers both a short second series and a complete one that misses the
    // reference. The new calibration has been written in either case.
    return agrees ? EXIT_OK : EXIT_NO_REPLY;
}

} // namespace velqor::cli
