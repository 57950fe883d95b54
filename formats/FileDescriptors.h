#pragma once
// Files by descriptor, the platform's way: on POSIX closed on exec; on Windows
// in binary mode, not inherited, and named by the UTF-8 the path really is
// (not the ANSI code page). Each reports as its POSIX call does: -1 and errno.

#include <cstddef>
#include <string>

namespace velqor::formats {

int OpenToRead(const std::string& path);
// Created, or emptied when it exists (mode 0644 less the umask on POSIX).
int CreateToWrite(const std::string& path);

long ReadSome(int fd, char* data, size_t size);
long WriteSome(int fd, const char* data, size_t size);
// The data on the disk; 0 when done.
int SyncFile(int fd);
int CloseFile(int fd);
bool IsFolder(int fd);

} // namespace velqor::formats
