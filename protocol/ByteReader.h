#pragma once
// Bounds-checked reading of received bytes. A read past the end yields 0 and
// clears ok(); callers check once after a group of reads.

#include "ByteWriter.h"

#include <cstddef>
#include <cstdint>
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
    float f32le() { return FloatFromBits(u32le()); }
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

} // namespace velqor
