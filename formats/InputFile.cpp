/*
 * Reads a descriptor to its end in 64 KiB pieces, refusing folders and input above the cap.
 */
#include "InputFile.h"

#include "FileDescriptors.h"
#include "FormatError.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace velqor::formats {

namespace {

std::string SizeText(size_t bytes) {
    // 268435456 shows as "256 MiB", 1500000 as "1500000 bytes".
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string ReadCapped(int fd, const std::string& name, size_t cap) {
    // Asked first because POSIX lets a folder be opened for reading.
    if (IsFolder(fd))
        throw FormatError(name + " is a directory, not a file");
    std::string text;
    std::vector<char> buffer(size_t{1} << 16);
    for (;;) {
        const long n = ReadSome(fd, buffer.data(), buffer.size());
        // A signal came before any data: nothing is lost by reading again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FormatError("cannot read " + name + ": " + std::strerror(errno));
        if (n == 0)
            return text;
        // Checked before appending, so text never exceeds cap; exactly cap bytes pass.
        if (text.size() + static_cast<size_t>(n) > cap)
            throw FormatError(name + " is larger than " + SizeText(cap));
        text.append(buffer.data(), static_cast<size_t>(n));
    }
}

} // namespace velqor::formats
