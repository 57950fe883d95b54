#pragma once
// One function per velqorctl command. Each returns the exit code or throws
// CliError; data goes to stdout (or --output), progress, confirmations, warnings
// and errors to stderr.

#include "JsonFile.h"
#include "ModuleLink.h"
#include "SearchRounds.h"

#include "CommissioningReport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velqor::cli {

struct SearchOptions {
    std::chrono::milliseconds replyTimeout{1000}; // the longest a module may take to answer
    // As many as the window's search may take, so both list the same modules.
    int rounds = ops::SearchOptions{}.maxRounds;
    bool json = false;
    std::string output;
    // Fewer modules answering is a failure (exit code 1).
    std::optional<size_t> expect;
};
int RunSearch(const LinkOptions& link, const SearchOptions& options);

struct NetGetOptions {
    std::string mac;
    bool json = false;
    std::string output;
};
int RunNetGet(const LinkOptions& link, const NetGetOptions& options);

struct NetSetOptions {
    std::string mac;
    std::string fromFile;
    std::string ipMode;
    std::string ip;
    std::string mask;
    std::string gateway;
    std::string maxConnections;
    std::string workMode;
    std::string modbusTcp; // LOCAL,ADDRESS,TARGET
    bool force = false;    // write when answers for the MAC disagree
};
int RunNetSet(const LinkOptions& link, const NetSetOptions& options);

struct DeviceGetOptions {
    std::string mac;
    bool json = false;
    std::string output;
};
int RunDeviceGet(const LinkOptions& link, const DeviceGetOptions& options);

struct DeviceSetOptions {
    std::string mac;
    std::string fromFile;
    // (JSON key, typed text) for each --option given.
    std::vector<std::pair<std::string, std::string>> values;
    bool force = false; // write when answers for the MAC disagree
};
int RunDeviceSet(const LinkOptions& link, const DeviceSetOptions& options);

struct ConfirmOptions {
    double confirmSeconds = 5.0;
    bool force = false; // set-mac: write a MAC another module already answers with
    bool yes = false;   // ask nothing on a terminal
};
int RunReset(const LinkOptions& link, const std::string& mac, const ConfirmOptions& options);
int RunSetMac(const LinkOptions& link, const std::string& mac, const std::string& newMac,
              const ConfirmOptions& options);

struct ApplyOptions {
    std::string planFile;
    bool dryRun = false; // read the modules and show what would change
    bool check = false;  // check the plan only, send nothing
    bool force = false;  // write when answers for a MAC disagree
    bool json = false;
    std::string output;
};
int RunApply(const LinkOptions& link, const ApplyOptions& options);

struct MonitorOptions {
    bool json = false;
    std::optional<long long> count;
    std::optional<double> seconds;
    std::string output;
};
int RunMonitor(const LinkOptions& link, const MonitorOptions& options);

struct DoctorOptions {
    bool json = false;
    std::string output;
    std::chrono::milliseconds searchFor{1000};
    // For tests: the receive queue asked for, without SO_RCVBUFFORCE, as a user
    // without CAP_NET_ADMIN gets it.
    std::optional<int> testQueueBytes;
};
int RunDoctor(const LinkOptions& link, const DoctorOptions& options);

struct ReportCommandOptions {
    std::vector<std::string> targets; // MACs
    bool all = false;                 // every module a search finds
    std::string pdf;                  // the PDF's file
    bool csv = false;
    bool json = false;
    std::string output; // --csv and --json
    int rounds = 3;     // search rounds, for names, firmware and current IPs
    std::chrono::milliseconds checkTimeout{2000};
    std::string tool; // "velqorctl 1.4.0"
    std::string site, customer, technician;
    std::string language = "en"; // the PDF's: "zh" or "en"
};
// The PDF's bytes; velqorctl's main hands in the Qt renderer, so that this
// library stays free of Qt.
using PdfRenderer = std::function<std::string(const formats::CommissioningReport&)>;
int RunReport(const LinkOptions& link, const ReportCommandOptions& options,
              const PdfRenderer& renderPdf);
struct ModbusCheckOptions {
    std::vector<std::string> targets; // MAC, or IP[:PORT] with unit
    bool all = false;                 // every module a search finds
    std::optional<uint8_t> unit;
    uint16_t registerAddress = 0;
    uint16_t count = 1;
    bool input = false; // function 4 instead of 3
    std::chrono::milliseconds timeout{2000};
    std::chrono::milliseconds searchPerRound{1000};
    int searchRounds = 3;
    bool json = false;
    std::string output;
};
int RunModbusCheck(const LinkOptions& link, const ModbusCheckOptions& options);

struct WatchOptions {
    std::vector<std::string> targets; // MACs
    bool all = false;                 // every module a search finds
    std::chrono::milliseconds interval{1000};
    std::optional<long long> count; // samples per module, then stop
    std::string csv;                // the log's file
    bool hourly = false;            // one log file per hour
    bool json = false;              // a JSON object per sample and line
    std::string profile;            // the register profile's file; empty: the default
    int rounds = 3;                 // search rounds, for names and current IPs
    std::chrono::milliseconds timeout{2000};
};
int RunWatch(const LinkOptions& link, const WatchOptions& options);

struct CalibrateOptions {
    std::string mac;
    std::optional<double> tempReference; // what the reference instrument measured
    std::optional<double> humReference;
    size_t samples = 10;
    double tempTolerance = 0.2;
    double humTolerance = 1.0;
    std::chrono::milliseconds interval{1000};
    std::string profile; // the register profile's file; empty: the default
    bool json = false;
    bool force = false; // write when answers for the MAC disagree, or values are only asked about
};
int RunCalibrate(const LinkOptions& link, const CalibrateOptions& options);

} // namespace velqor::cli
