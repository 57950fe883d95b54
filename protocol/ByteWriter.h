#pragma once
// Building frames: values appended to a byte vector that grows as needed, so a
// frame cannot be written past its end. Multi-byte values are little-endian
// unless the name says otherwise, as inside every payload.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace velqor {

inline uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(size_t reserve) { m_bytes.reserve(reserve); }

    ByteWriter& u8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    ByteWriter& u16le(uint16_t v) {
        return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8));
    }
    ByteWriter& u16be(uint16_t v) {
        return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v));
    }
    ByteWriter& u32le(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    ByteWriter& f32le(float v) { return u32le(FloatBits(v)); }
    ByteWriter& bytes(std::span<const uint8_t> data) {
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return *this;
    }
    ByteWriter& zeros(size_t count) {
        m_bytes.insert(m_bytes.end(), count, 0);
        return *this;
    }

    size_t size() const { return m_bytes.size(); }
    std::span<const uint8_t> view() const { return m_bytes; }
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace velqor
