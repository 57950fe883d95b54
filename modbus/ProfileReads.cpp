/*
 * Turns a reading profile into the reads that fetch its temperature and humidity, and turns the
 * sample of those reads back into a reading. Both directions ask Together() whether one read
 * covers the two quantities, so the register offsets agree only when the same profile is used for
 * both.
 */
#include "ProfileReads.h"

#include <algorithm>
#include <span>

namespace velqor::modbus {

namespace {

using formats::QuantityProfile;
using formats::RegisterCount;

Function FunctionOf(const QuantityProfile& quantity) {
    return quantity.table == formats::RegisterTable::Input ? Function::ReadInput
                                                           : Function::ReadHolding;
}

struct Span {
    uint16_t first;
    uint16_t count;
};

// Both quantities in one read: where it starts and how many it takes.
std::optional<Span> Together(const formats::ReadingProfile& profile) {
    const QuantityProfile& t = profile.temperature;
    const QuantityProfile& h = profile.humidity;
    // One read carries one function code, so quantities in different tables need two.
    if (t.table != h.table)
        return std::nullopt;
    // Temperature at 10 with two registers and humidity at 14 with one give first 10 and end 15:
    // five registers, the unused 12 and 13 included.
    const uint32_t first = std::min(t.address, h.address);
    const uint32_t end = std::max(uint32_t{t.address} + RegisterCount(t.type),
                                  uint32_t{h.address} + RegisterCount(h.type));
    if (end - first > MAX_SAMPLE_REGISTERS)
        return std::nullopt;
    return Span{static_cast<uint16_t>(first), static_cast<uint16_t>(end - first)};
}

} // namespace

std::vector<PollRead> ProfileReads(const formats::ReadingProfile& profile) {
    if (const auto both = Together(profile))
        return {{FunctionOf(profile.temperature), both->first, both->count}};
    // Temperature must stay first, as DecodeReading() expects humidity right behind it.
    return {{FunctionOf(profile.temperature), profile.temperature.address,
             RegisterCount(profile.temperature.type)},
            {FunctionOf(profile.humidity), profile.humidity.address,
             RegisterCount(profile.humidity.type)}};
}

Reading DecodeReading(const formats::ReadingProfile& profile, const Sample& sample) {
    if (!sample.answered())
        return {};
    const std::span<const uint16_t> registers(sample.registers.data(), sample.registerCount);
    size_t temperatureAt = 0;
    // The layout of two separate reads; a joint read replaces both offsets, to 0 and 4 in the
    // example above.
    size_t humidityAt = RegisterCount(profile.temperature.type);
    if (const auto both = Together(profile)) {
        temperatureAt = profile.temperature.address - both->first;
        humidityAt = profile.humidity.address - both->first;
    }
    // An offset past the registers received gives an empty span, since subspan() must not start
    // beyond the end. The part runs to the end of the sample, not just to the end of the quantity.
    const auto part = [&](size_t at) {
        return at <= registers.size() ? registers.subspan(at) : std::span<const uint16_t>();
    };
    return {formats::DecodeQuantity(profile.temperature, part(temperatureAt)),
            formats::DecodeQuantity(profile.humidity, part(humidityAt))};
}

} // namespace velqor::modbus
