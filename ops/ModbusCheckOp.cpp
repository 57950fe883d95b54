#include "ModbusCheckOp.h"

#include "Whereabouts.h"

#include "TextParsers.h"
#include "ValueChecks.h"

#include <algorithm>

namespace velqor::ops {

ModbusTarget ModbusTargetOf(const NetParamRecord& record, const DeviceParamStore& params,
                            const ModbusQuery& query, std::optional<uint32_t> currentIp) {
    // The window shows every work mode but 'S' as "TCP Client": such a module
    // connects out and serves nobody.
    if (record.workMode() != WORK_MODE_SERVER)
        return {std::nullopt, {NotTried::Reason::ClientMode}};
    const std::optional<uint32_t> address = AnswersAt(record, currentIp);
    if (!address)
        return {std::nullopt, {NotTried::Reason::NoAddress}};
    // What answers at 0.0.0.0 or 127.x is this computer; at the others nobody.
    if (!IsUsableStaticIp(*address))
        return {std::nullopt, {NotTried::Reason::UnusableAddress, *address}};
    modbus::CheckRequest request;
    request.host = FormatDottedQuad(*address);
    request.port = record.connection(0).localPort;
    request.unit = params.modbusAddress;
    request.function = query.function;
    request.address = query.address;
    request.count = query.count;
    request.timeout = query.timeout;
    return {std::move(request), {}};
}

ModbusCheckOp::ModbusCheckOp(exchange::ConfigExchange& exchange, modbus::CheckRunner& runner,
                             const Mac& mac, ModbusQuery query, std::optional<uint32_t> currentIp,
                             Done done, AnswerPolicy policy)
    : m_exchange(exchange), m_runner(runner), m_mac(mac), m_query(query), m_currentIp(currentIp),
      m_done(std::move(done)), m_policy(policy) {}

// The runner's callback holds a bare this, so a check still under way is cancelled. The two
// ReadOps cancel their own requests when the members are destroyed.
ModbusCheckOp::~ModbusCheckOp() {
    if (m_ticket)
        m_runner.cancel(*m_ticket);
}

void ModbusCheckOp::start() {
    // Both reads at once: each waits out the exchange's settle time.
    m_read = std::make_unique<ReadOp>(
        m_exchange, Part::Net, m_mac,
        [this](const Outcome& outcome, const PartValues& values) {
            read(Part::Net, outcome, values);
        },
        m_policy);
    m_readDevice = std::make_unique<ReadOp>(
        m_exchange, Part::Device, m_mac,
        [this](const Outcome& outcome, const PartValues& values) {
            read(Part::Device, outcome, values);
        },
        m_policy);
    m_read->start();
    m_readDevice->start();
}

void ModbusCheckOp::read(Part part, const Outcome& outcome, const PartValues& values) {
    (part == Part::Net ? m_result.net : m_result.device) = values;
    if (!outcome.done() && m_result.read.done()) {
        // The first read that failed is the one told.
        m_result.read = outcome;
        m_result.readPart = part;
    }
    if (++m_readsEnded < 2)
        return;
    if (!m_result.read.done())
        return finish();
    if (std::ranges::find(m_result.device.reported, PARAM_MODBUS_ADDR) ==
        m_result.device.reported.end()) {
        // Without its Modbus address the unit id would be a guess.
        m_result.read = Outcome::Fail(Failure::PartialParams, Step::Read);
        m_result.readPart = Part::Device;
        m_result.read.fields = {"modbusAddress"};
        return finish();
    }
    const ModbusTarget target =
        ModbusTargetOf(m_result.net.record, m_result.device.store, m_query, m_currentIp);
    m_result.request = target.request;
    if (!target.request) {
        m_result.check = target.notTried;
        return finish();
    }
    m_ticket = m_runner.start(*target.request,
                              [this](const modbus::CheckResult& result) { checked(result); });
}

void ModbusCheckOp::checked(const modbus::CheckResult& result) {
    // Cleared before finish(), because the completion may run the destructor, which would
    // otherwise cancel a check that has already ended.
    m_ticket.reset();
    m_result.check = result;
    finish();
}

void ModbusCheckOp::finish() {
    // The completion may destroy the operation, and its result with it.
    const Done done = std::move(m_done);
    const ModbusCheckResult result = std::move(m_result);
    done(result);
}

} // namespace velqor::ops
