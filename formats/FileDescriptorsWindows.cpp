/*
 * Maps the same operations onto the C runtime's descriptor calls. Both ways of opening go through
 * OpenWide, which converts the path and adds the common flags; both transfers go through Chunk.
 */
#include "FileDescriptors.h"

#include "Utf16.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace velqor::formats {

namespace {

int OpenWide(const std::string& path, int flags, int mode = 0) {
    const auto wide = Utf8ToUtf16(path);
    if (!wide) {
        // No system call has run yet, so errno is set here to keep the -1 and errno rule.
        errno = EINVAL;
        return -1;
    }
    const std::wstring name(wide->begin(), wide->end());
    return ::_wopen(name.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

// The runtime returns the count as an int. A larger request becomes a shorter transfer, so callers
// must loop.
unsigned int Chunk(size_t size) {
    return static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
}

} // namespace

int OpenToRead(const std::string& path) {
    return OpenWide(path, _O_RDONLY);
}

int CreateToWrite(const std::string& path) {
    return OpenWide(path, _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
}

long ReadSome(int fd, char* data, size_t size) {
    return ::_read(fd, data, Chunk(size));
}

long WriteSome(int fd, const char* data, size_t size) {
    return ::_write(fd, data, Chunk(size));
}

int SyncFile(int fd) {
    return ::_commit(fd);
}

int CloseFile(int fd) {
    return ::_close(fd);
}

bool IsFolder(int fd) {
    struct _stat64 info {};
    return ::_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

} // namespace velqor::formats
