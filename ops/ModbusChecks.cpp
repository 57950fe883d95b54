#include "ModbusChecks.h"

#include <utility>

namespace velqor::ops {

ModbusCheckResult SharedMacResult() {
    ModbusCheckResult result;
    result.read = Outcome::Fail(Failure::SharedMac, Step::Search);
    result.readPart = Part::Net;
    return result;
}

bool Answered(const ModbusCheckResult& result) {
    return result.checked() && result.check.answers();
}

ModbusChecks::ModbusChecks(exchange::ConfigExchange& exchange, modbus::CheckRunner& runner,
                           std::vector<ModuleTarget> targets, Handlers handlers,
                           ModbusChecksOptions options)
    : m_exchange(exchange), m_runner(runner), m_targets(std::move(targets)),
      m_handlers(std::move(handlers)), m_options(std::move(options)), m_results(m_targets.size()),
      m_run(
          m_targets.size(),
          [this](size_t index, ModuleRun::Ended ended) { return launch(index, std::move(ended)); },
          ModuleRun::Handlers{m_handlers.started,
                              [this](size_t index, const RunProgress& progress) {
                                  if (m_handlers.ended)
                                      m_handlers.ended(index, *m_results[index], progress);
                              },
                              m_handlers.finished},
          m_options.run) {}

ModbusChecks::~ModbusChecks() = default;

std::shared_ptr<void> ModbusChecks::launch(size_t index, ModuleRun::Ended ended) {
    const ModuleTarget& target = m_targets[index];
    const auto finish = [this, index, ended = std::move(ended)](const ModbusCheckResult& result) {
        m_results[index] = result;
        ended(!Answered(result));
    };
    if (target.sharedMac) {
        finish(SharedMacResult());
        return nullptr;
    }
    AnswerPolicy policy = m_options.policy;
    if (target.heardOnce) {
        // The search that just ran heard this MAC from one address alone, in
        // rounds that go on until a missed module is unlikely; a second module
        // on the MAC would have answered those rounds too (a MAC heard from
        // two addresses is sharedMac and never read). A read's settle hears a
        // second module only when its one answer is not lost, so the search
        // is the better evidence, and the read ends at its first answer.
        policy.readSettle = std::chrono::milliseconds(0);
    }
    std::optional<uint32_t> currentIp;
    if (target.heard)
        currentIp = target.entry.address;
    auto op = std::make_shared<ModbusCheckOp>(m_exchange, m_runner, target.entry.mac,
                                              m_options.query, currentIp, finish, policy);
    op->start();
    return op;
}

} // namespace velqor::ops
