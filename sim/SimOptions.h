#pragma once
// What the simulator is asked to do: how many modules, where it answers, and
// which faults it injects into its replies.

#include "ConfigFrame.h"
#include "Mac.h"
#include "UdpSocket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velqor::sim {

inline constexpr size_t MAX_MODULES = 100000;
inline constexpr unsigned MAX_DUPLICATES = 100;
// An oversize reply is padded to this many bytes, past what a receiver reads.
inline constexpr size_t OVERSIZE_REPLY_SIZE = MAX_DATAGRAM + 100;

// How a module's Modbus-TCP server behaves, for tests and training.
enum class ModbusBehaviour : uint8_t {
    Serve,     // answers its Modbus address and 255 from the register map
    Refuse,    // listens on nothing: a connection is refused
    Silent,    // takes connections and requests, never answers
    Exception, // answers every request for its unit ids with SimOptions::modbusExceptionCode
    WrongUnit, // answers any unit id, with its own Modbus address in the reply
};

// The exception codes a module can be told to answer with: illegal function (1)
// to gateway target failed to respond (11).
inline constexpr uint8_t MIN_MODBUS_EXCEPTION = 1;
inline constexpr uint8_t MAX_MODBUS_EXCEPTION = 11;

// What a module's sensors measure, before its calibration values are added.
struct TrueValues {
    double temperature = 0.0; // degrees Celsius
    double humidity = 0.0;    // percent RH

    bool operator==(const TrueValues&) const = default;
};

// A sensor that fails, for tests and training.
enum class SensorFault : uint8_t {
    None,
    Exception, // a read of the readings answers server device failure (4)
    Stuck,     // the readings stay at what they were first asked, whatever the calibration
};

struct SimOptions {
    size_t modules = 3;
    // The first module's MAC; the others count up from it.
    Mac firstMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    // The address every module leaves the factory with, as real modules out of
    // their boxes all have one; empty: 192.168.0.101, 192.168.0.102, ...
    std::optional<uint32_t> factoryAddress;
    // Every module's name; empty: 温湿度模块-1, 温湿度模块-2, ...
    std::string name;
    // Replies go to the requester instead of the limited broadcast.
    bool unicast = false;
    // Share of replies not sent at all, 0 to 1.
    double dropRatio = 0.0;
    // Wait before each reply.
    unsigned delayMs = 0;
    // Share of replies sent with a wrong checksum, 0 to 1.
    double badChecksumRatio = 0.0;
    // Copies sent of every reply.
    unsigned copies = 1;
    // Status of every CMD_WRITE_NET result; a module takes the record only with 1.
    uint8_t writeStatus = 1;
    // Modules that answer every network write with status 0 whatever writeStatus says,
    // so one refusing module can be tried among willing ones.
    std::vector<Mac> refuseWritesFrom;
    // Writes (network and device) are taken but their acknowledgements never sent.
    bool loseWriteAcks = false;
    // The last module leaves the factory with the first one's MAC, as after a
    // careless MAC write: two modules answer for one MAC.
    bool lastSharesFirstMac = false;
    // Only searches are answered: modules that are heard but never read, as
    // behind a firewall that lets broadcasts through and drops the rest.
    bool searchOnly = false;
    // Replies padded with zeros to OVERSIZE_REPLY_SIZE bytes, envelope kept valid.
    bool oversize = false;
    // Replies cut to half their payload, envelope kept valid.
    bool truncate = false;
    uint64_t seed = 1;
    // Every module also serves Modbus-TCP at its address and its entry 0's local port.
    bool modbus = false;
    // The behaviour of the modules not named in modbusBehaviours.
    ModbusBehaviour modbusBehaviour = ModbusBehaviour::Serve;
    // By module index (0 for the first module).
    std::map<size_t, ModbusBehaviour> modbusBehaviours;
    // Fixed true values by module index; the others' move slowly (TrueValuesAt).
    std::map<size_t, TrueValues> trueValues;
    std::map<size_t, SensorFault> sensorFaults;
    // What ModbusBehaviour::Exception answers: server device failure by default.
    uint8_t modbusExceptionCode = 4;
    // A Modbus-TCP connection that sends nothing for this long is closed, so
    // that idle clients cannot hold a module's few connections for ever.
    std::chrono::milliseconds modbusIdleTimeout{10000};
    // A request begun but not finished within this long closes its connection.
    std::chrono::milliseconds modbusRequestTimeout{2000};
    // Where the state dump goes; stderr when empty.
    std::string stateFile;
    uint32_t bindAddress = net::ANY_ADDRESS;
    uint16_t port = CONFIG_PORT;
    bool quiet = false;
};

inline ModbusBehaviour ModbusBehaviourOf(const SimOptions& options, size_t index) {
    const auto named = options.modbusBehaviours.find(index);
    return named == options.modbusBehaviours.end() ? options.modbusBehaviour : named->second;
}

} // namespace velqor::sim

namespace velqor::sim {

inline SensorFault SensorFaultOf(const SimOptions& options, size_t index) {
    const auto named = options.sensorFaults.find(index);
    return named == options.sensorFaults.end() ? SensorFault::None : named->second;
}

} // namespace velqor::sim
