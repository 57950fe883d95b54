/*
 * Hands each operation to one POSIX call and returns its result and errno untouched, so retrying
 * after EINTR and completing short writes are up to the caller.
 */
#include "FileDescriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velqor::formats {

int OpenToRead(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int CreateToWrite(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

long ReadSome(int fd, char* data, size_t size) {
    return ::read(fd, data, size);
}

long WriteSome(int fd, const char* data, size_t size) {
    return ::write(fd, data, size);
}

int SyncFile(int fd) {
    return ::fsync(fd);
}

int CloseFile(int fd) {
    return ::close(fd);
}

bool IsFolder(int fd) {
    struct stat info {};
    // A descriptor that fstat cannot query counts as no folder.
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace velqor::formats
