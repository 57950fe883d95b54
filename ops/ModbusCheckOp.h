#pragma once
// The Modbus-TCP check of a module from its own settings: read its network
// record and device parameters, then check the server they describe.
//
// ModbusTargetOf is the one rule for where a module listens: where it answers
// (AnswersAt: its static IP, or on DHCP where it was last heard), the local port of its
// Modbus-TCP connection entry (entry 0), its Modbus address as unit id. A
// module in the work mode "TCP client" listens on nothing, and one whose
// address is none a module can have (IsUsableStaticIp) is not tried there.

#include "CheckOutcome.h"
#include "Outcome.h"
#include "PartOps.h"

#include "CheckRunner.h"
#include "ModbusCheck.h"

#include "ConfigExchange.h"

#include "DeviceParams.h"
#include "NetParamRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velqor::ops {

// What to read, besides where: the part of the request a user chooses.
struct ModbusQuery {
    modbus::Function function = modbus::Function::ReadHolding;
    uint16_t address = 0;
    uint16_t count = 1;
    std::chrono::milliseconds timeout = modbus::DEFAULT_TIMEOUT;
};

struct ModbusTarget {
    std::optional<modbus::CheckRequest> request; // empty when nothing is to be tried
    NotTried notTried;                           // why, when request is empty
};

// currentIp: the address the module was last heard at (a search), a*2^24 + ... + d;
// only used when the record says DHCP.
[[nodiscard]] ModbusTarget ModbusTargetOf(const NetParamRecord& record,
                                          const DeviceParamStore& params, const ModbusQuery& query,
                                          std::optional<uint32_t> currentIp = std::nullopt);

struct ModbusCheckResult {
    Outcome read;              // the reads; when not done, nothing was checked
    Part readPart = Part::Net; // the read that did not end done
    PartValues net;            // the network record read (Part::Net), when read
    PartValues device;         // the device parameters read (Part::Device), when read
    std::optional<modbus::CheckRequest> request; // what was checked
    CheckOutcome check;                          // meaningful once read.done()

    [[nodiscard]] bool checked() const { return read.done(); }
};

class ModbusCheckOp {
public:
    using Done = std::function<void(const ModbusCheckResult&)>;
    // The runner delivers on the exchange's thread; both outlive the operation.
    ModbusCheckOp(exchange::ConfigExchange& exchange, modbus::CheckRunner& runner, const Mac& mac,
                  ModbusQuery query, std::optional<uint32_t> currentIp, Done done,
                  AnswerPolicy policy = {});
    ~ModbusCheckOp();
    ModbusCheckOp(const ModbusCheckOp&) = delete;
    ModbusCheckOp& operator=(const ModbusCheckOp&) = delete;
    void start();

private:
    void read(Part part, const Outcome& outcome, const PartValues& values);
    void checked(const modbus::CheckResult& result);
    void finish();

    exchange::ConfigExchange& m_exchange;
    modbus::CheckRunner& m_runner;
    Mac m_mac;
    ModbusQuery m_query;
    std::optional<uint32_t> m_currentIp;
    Done m_done;
    AnswerPolicy m_policy;
    ModbusCheckResult m_result;
    std::unique_ptr<ReadOp> m_read;
    std::unique_ptr<ReadOp> m_readDevice;
    std::optional<modbus::CheckRunner::Ticket> m_ticket;
    int m_readsEnded = 0;
};

} // namespace velqor::ops
