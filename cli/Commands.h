#pragma once
// One function per velqorctl command. Each returns the exit code or throws
// CliError; data goes to stdout, progress and errors to stderr.

#include "ModuleLink.h"
#include "RecordJson.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velqor::cli {

struct SearchOptions {
    double seconds = 2.0;
    bool json = false;
};
int RunSearch(const LinkOptions& link, const SearchOptions& options);

struct NetGetOptions {
    std::string mac;
    bool json = false;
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
};
int RunNetSet(const LinkOptions& link, const NetSetOptions& options);

struct DeviceGetOptions {
    std::string mac;
    bool json = false;
};
int RunDeviceGet(const LinkOptions& link, const DeviceGetOptions& options);

struct DeviceSetOptions {
    std::string mac;
    std::string fromFile;
    // (JSON key, typed text) for each --option given.
    std::vector<std::pair<std::string, std::string>> values;
};
int RunDeviceSet(const LinkOptions& link, const DeviceSetOptions& options);

struct ConfirmOptions {
    double confirmSeconds = 5.0;
};
int RunReset(const LinkOptions& link, const std::string& mac, const ConfirmOptions& options);
int RunSetMac(const LinkOptions& link, const std::string& mac, const std::string& newMac,
              const ConfirmOptions& options);

struct ApplyOptions {
    std::string planFile;
    bool dryRun = false;
};
int RunApply(const LinkOptions& link, const ApplyOptions& options);

struct MonitorOptions {
    bool json = false;
    std::optional<long> count;
    std::optional<double> seconds;
};
int RunMonitor(const LinkOptions& link, const MonitorOptions& options);

// Reads and parses a JSON file; CliError (exit 2) when it cannot.
Json ReadJsonFile(const std::string& path);

} // namespace velqor::cli
