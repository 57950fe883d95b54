#pragma once
// The samples a poller keeps of one module: the newest `capacity`, oldest
// first. Memory grows with the samples up to the capacity and no further.

#include "ModbusCheck.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velqor::modbus {

// Registers one sample holds at most: two 32-bit values.
inline constexpr size_t MAX_SAMPLE_REGISTERS = 4;

// One sample of one module: when it was due, how it ended, what it read.
struct Sample {
    std::chrono::system_clock::time_point at; // when it was due, by the caller's wall clock
    uint32_t tookUs = 0;                      // from due to ending
    CheckEnding ending = CheckEnding::NoAnswer;
    // Not tried: the connection waits out its back-off; ending, error are the last failure's.
    bool waiting = false;
    uint8_t exception = 0; // Exception: its code
    WrongField wrong = WrongField::None;
    uint8_t registerCount = 0;
    int error = 0; // errno, as CheckResult's
    std::array<uint16_t, MAX_SAMPLE_REGISTERS> registers{};

    [[nodiscard]] bool answered() const { return ending == CheckEnding::Answers && !waiting; }
    bool operator==(const Sample&) const = default;
};

// How the sample's read ended, as a check's result: for wording it as one.
[[nodiscard]] inline CheckResult EndingOf(const Sample& sample) {
    CheckResult result;
    result.ending = sample.ending;
    result.took = std::chrono::microseconds(sample.tookUs);
    result.exception = sample.exception;
    result.error = sample.error;
    result.wrong = sample.wrong;
    return result;
}

class SampleRing {
public:
    explicit SampleRing(size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

    void push(const Sample& sample) {
        if (m_samples.size() < m_capacity) {
            m_samples.push_back(sample);
            return;
        }
        m_samples[m_first] = sample;
        m_first = (m_first + 1) % m_capacity;
    }
    [[nodiscard]] size_t size() const { return m_samples.size(); }
    [[nodiscard]] size_t capacity() const { return m_capacity; }
    [[nodiscard]] bool empty() const { return m_samples.empty(); }
    // 0 is the oldest kept.
    [[nodiscard]] const Sample& operator[](size_t i) const {
        return m_samples[(m_first + i) % m_samples.size()];
    }
    [[nodiscard]] const Sample& latest() const { return (*this)[m_samples.size() - 1]; }
    void clear() {
        m_samples.clear();
        m_first = 0;
    }

private:
    size_t m_capacity;
    size_t m_first = 0;
    std::vector<Sample> m_samples;
};

} // namespace velqor::modbus
