#pragma once
// Bounds-checked reading of received bytes. A read past the end yields 0 and
// clears ok(); callers check once after a group of reads.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace velqor {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data, size_t offset = 0)
        : m_data(data), m_pos(offset), m_ok(offset <= data.size()) {}

    bool ok() const { return m_ok; }
    size_t position() const { return m_pos; }
    size_t remaining() const { return m_pos <= m_data.size() ? m_data.size() - m_pos : 0; }

    void seek(size_t offset) {
        m_pos = offset;
        if (offset > m_data.size())
            m_ok = false;
    }
    void skip(size_t count) { take(count); }

    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16le() {
        const uint8_t* p = take(2);
        return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
    }
    uint16_t u16be() {
        const uint8_t* p = take(2);
        return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
    }
    uint32_t u32le() {
        const uint8_t* p = take(4);
        return p ? static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24)
                 : 0;
    }
    float f32le() {
        const uint32_t bits = u32le();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The next count bytes, or an empty span (and !ok()) when fewer remain.
    std::span<const uint8_t> bytes(size_t count) {
        const uint8_t* p = take(count);
        return p ? std::span<const uint8_t>(p, count) : std::span<const uint8_t>();
    }

private:
    const uint8_t* take(size_t count) {
        if (!m_ok || count > remaining()) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* p = m_data.data() + m_pos;
        m_pos += count;
        return p;
    }

    std::span<const uint8_t> m_data;
    size_t m_pos;
    bool m_ok;
};

// Little-endian writers for building frames into buffers we own.
inline void PutU16le(uint8_t* out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32le(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace velqor
