// velqorctl: every job of the desktop tool from a shell.

#include "CliError.h"
#include "Commands.h"

#include "DeviceParams.h"

#include <CLI/CLI.hpp>

#include <iostream>

using namespace velqor::cli;

namespace {

constexpr const char* kExitCodes = R"(Exit codes:
  0  success
  1  no reply in time (after the retries), or a result that could not be confirmed
  2  bad argument or value; nothing was sent
  3  the module answered but refused (a write status other than 1, a MAC not taken)
)";

struct Options {
    LinkOptions link;
    double replyTimeout = 1.0;
    SearchOptions search;
    NetGetOptions netGet;
    NetSetOptions netSet;
    DeviceGetOptions deviceGet;
    DeviceSetOptions deviceSet;
    std::vector<std::string> deviceValues = std::vector<std::string>(velqor::DEVICE_PARAMS.size());
    std::string mac;
    std::string newMac;
    ConfirmOptions confirm;
    ApplyOptions apply;
    MonitorOptions monitor;
    long monitorCount = 0;
    double monitorSeconds = 0;
};

void AddConfirmOption(CLI::App* command, Options& o) {
    command
        ->add_option("--confirm-timeout", o.confirm.confirmSeconds,
                     "seconds to wait for the module to answer a search afterwards")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"velqorctl: find and configure temperature/humidity modules on the LAN "
                 "(UDP port 1901).",
                 "velqorctl"};
    app.footer(kExitCodes);
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("velqorctl ") + VELQOR_VERSION);
    Options o;

    app.add_option("--interface", o.link.interfaces,
                   "use only this network interface (repeatable); default: every adapter");
    app.add_option("--reply-timeout", o.replyTimeout, "seconds to wait for each reply")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--retries", o.link.retries, "times a request is sent again without a reply")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
    app.add_flag("-v,--verbose", o.link.verbose, "print every frame sent and received as hex");

    auto* search = app.add_subcommand("search", "list the modules that answer a search");
    search->add_option("--timeout", o.search.seconds, "seconds to collect replies")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    search->add_flag("--json", o.search.json, "JSON output");

    auto* net = app.add_subcommand("net", "a module's network parameters");
    net->require_subcommand(1);
    auto* netGet = net->add_subcommand("get", "read and print them");
    netGet->add_option("MAC", o.netGet.mac, "the module's MAC")->required();
    netGet->add_flag("--json", o.netGet.json, "JSON output (a lossless backup)");
    auto* netSet = net->add_subcommand(
        "set", "read them, change what is given, write them back and wait for the result");
    netSet->add_option("MAC", o.netSet.mac, "the module's MAC")->required();
    netSet->add_option("--from", o.netSet.fromFile, "a file written by 'net get --json'");
    netSet->add_option("--ip-mode", o.netSet.ipMode, "static or dhcp");
    netSet->add_option("--ip", o.netSet.ip, "static IPv4 address");
    netSet->add_option("--mask", o.netSet.mask, "subnet mask");
    netSet->add_option("--gateway", o.netSet.gateway, "gateway address");
    netSet->add_option("--max-connections", o.netSet.maxConnections, "0 to 8");
    netSet->add_option("--work-mode", o.netSet.workMode, "server or client");
    netSet->add_option("--modbus-tcp", o.netSet.modbusTcp,
                       "the Modbus-TCP entry as LOCAL-PORT,TARGET-ADDRESS,TARGET-PORT");

    auto* device = app.add_subcommand("device", "a module's device parameters");
    device->require_subcommand(1);
    auto* deviceGet = device->add_subcommand("get", "read and print them");
    deviceGet->add_option("MAC", o.deviceGet.mac, "the module's MAC")->required();
    deviceGet->add_flag("--json", o.deviceGet.json, "JSON output");
    auto* deviceSet = device->add_subcommand(
        "set", "read them, change what is given, write all back and wait for the acknowledgement");
    deviceSet->add_option("MAC", o.deviceSet.mac, "the module's MAC")->required();
    deviceSet->add_option("--from", o.deviceSet.fromFile, "a file written by 'device get --json'");
    for (size_t i = 0; i < velqor::DEVICE_PARAMS.size(); ++i) {
        const auto& param = velqor::DEVICE_PARAMS[i];
        const char* kind = param.relay                              ? "none, 1 or 2"
                           : param.type == velqor::ParamType::Float ? "decimal number"
                                                                    : "0 to 255";
        deviceSet->add_option("--" + std::string(param.option), o.deviceValues[i],
                              std::string(param.label) + " (" + kind + ")");
    }

    auto* reset = app.add_subcommand(
        "reset", "restore a module's factory settings, then confirm it answers a search");
    reset->add_option("MAC", o.mac, "the module's MAC")->required();
    AddConfirmOption(reset, o);

    auto* setMac = app.add_subcommand(
        "set-mac", "give a module a new MAC, then confirm it answers a search with it");
    setMac->add_option("MAC", o.mac, "the module's present MAC")->required();
    setMac->add_option("NEW-MAC", o.newMac, "the new MAC")->required();
    AddConfirmOption(setMac, o);

    auto* apply = app.add_subcommand("apply", "configure many modules from one plan file");
    apply->add_option("PLAN", o.apply.planFile, "the plan (JSON, see docs/cli.md)")->required();
    apply->add_flag("--dry-run", o.apply.dryRun, "print what would be written; send nothing");

    auto* monitor = app.add_subcommand(
        "monitor", "print every frame seen on UDP port 1901, decoded; sends nothing");
    monitor->add_flag("--json", o.monitor.json, "one JSON object per line");
    monitor->add_option("--count", o.monitorCount, "stop after N frames")
        ->check(CLI::PositiveNumber);
    monitor->add_option("--duration", o.monitorSeconds, "stop after S seconds")
        ->check(CLI::PositiveNumber);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return EXIT_BAD_VALUE;
    }

    o.link.replyTimeout = std::chrono::milliseconds(static_cast<long>(o.replyTimeout * 1000));
    try {
        if (search->parsed())
            return RunSearch(o.link, o.search);
        if (netGet->parsed())
            return RunNetGet(o.link, o.netGet);
        if (netSet->parsed())
            return RunNetSet(o.link, o.netSet);
        if (deviceGet->parsed())
            return RunDeviceGet(o.link, o.deviceGet);
        if (deviceSet->parsed()) {
            for (size_t i = 0; i < velqor::DEVICE_PARAMS.size(); ++i) {
                const auto& param = velqor::DEVICE_PARAMS[i];
                if (deviceSet->count("--" + std::string(param.option)) > 0)
                    o.deviceSet.values.emplace_back(param.key, o.deviceValues[i]);
            }
            return RunDeviceSet(o.link, o.deviceSet);
        }
        if (reset->parsed())
            return RunReset(o.link, o.mac, o.confirm);
        if (setMac->parsed())
            return RunSetMac(o.link, o.mac, o.newMac, o.confirm);
        if (apply->parsed())
            return RunApply(o.link, o.apply);
        if (monitor->parsed()) {
            if (o.monitorCount > 0)
                o.monitor.count = o.monitorCount;
            if (o.monitorSeconds > 0)
                o.monitor.seconds = o.monitorSeconds;
            return RunMonitor(o.link, o.monitor);
        }
    } catch (const CliError& e) {
        std::cerr << "velqorctl: error: " << e.what() << "\n";
        return e.code();
    }
    return EXIT_BAD_VALUE;
}
