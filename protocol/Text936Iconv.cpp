#include "Text936.h"

#include <iconv.h>

#include <cerrno>

namespace velqor {

namespace {

// One conversion descriptor per direction and thread: opening one costs more
// than converting a short name.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return m_cd;
    }

private:
    iconv_t m_cd;
};

iconv_t FromCp936() {
    thread_local Converter converter("UTF-8", "GBK");
    return converter.valid() ? converter.get() : reinterpret_cast<iconv_t>(-1);
}

iconv_t ToCp936() {
    thread_local Converter converter("GBK", "UTF-8");
    return converter.valid() ? converter.get() : reinterpret_cast<iconv_t>(-1);
}

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

std::string DecodeCp936(std::span<const uint8_t> bytes) {
    std::string out;
    iconv_t cd = FromCp936();
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: keep ASCII, replace the rest, as for invalid bytes.
        for (uint8_t b : bytes)
            out += b < 0x80 ? std::string(1, static_cast<char>(b)) : std::string(kReplacement);
        return out;
    }
    // Each byte of code page 936 becomes at most 3 bytes of UTF-8.
    std::string buffer(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a lead byte cut off at the end): replace one byte, go on.
        out += kReplacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::optional<std::vector<uint8_t>> EncodeCp936(std::string_view utf8) {
    iconv_t cd = ToCp936();
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::vector<uint8_t> out(utf8.size() + 4);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    // Code page 936 never takes more bytes than UTF-8 for the same text.
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace velqor
