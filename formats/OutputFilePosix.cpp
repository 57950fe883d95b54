#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velqor::formats {

namespace {

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The path a chain of symbolic links ends at (the path itself when it is no
// link); a dangling link ends at the name it points to. ELOOP past the kernel's
// own limit of hops.
std::optional<std::string> FollowLinks(std::string path, int& error) {
    for (int hop = 0; hop < 40; ++hop) {
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINVAL || errno == ENOENT)
                return path; // no link (or nothing there yet)
            error = errno;
            return std::nullopt;
        }
        std::string target(buffer.data(), static_cast<size_t>(n));
        path = target.starts_with('/') ? target : Folder(path) + "/" + target;
    }
    error = ELOOP;
    return std::nullopt;
}

bool WrittenInPlace(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode);
}

// The mode a file made by the shell's ">" would get, or the mode of the file
// being replaced: a backup keeps the permissions its reader expects.
mode_t TargetMode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

WriteFailure OutputFile::failure(int error) const {
    return {false, error, "cannot write '" + m_path + "': " + std::strerror(error)};
}

std::optional<WriteFailure> OutputFile::open(const std::string& path) {
    discard();
    m_path = path;
    int error = 0;
    const auto target = FollowLinks(path, error);
    if (!target)
        return failure(error);
    m_target = *target;
    struct stat info {};
    if (::stat(m_target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode))
            return WriteFailure{true, 0, "'" + path + "' is a directory"};
        if (!WrittenInPlace(info.st_mode))
            return WriteFailure{true, 0,
                                "'" + path + "' is neither a file nor a device nor a FIFO"};
        // Opened without waiting: a FIFO nobody reads fails at once (ENXIO)
        // instead of blocking before anything is sent. Writes then wait as usual.
        const int nonBlocking = S_ISFIFO(info.st_mode) ? O_NONBLOCK : 0;
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | nonBlocking);
        if (m_fd < 0 && errno == ENXIO && nonBlocking)
            return WriteFailure{true, 0, "'" + path + "' is a FIFO that no program reads"};
        if (m_fd < 0)
            return failure(errno);
        if (nonBlocking && ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            const int error = errno;
            discard();
            return failure(error);
        }
        // What was opened is what was judged: a name swapped in between is not written.
        if (::fstat(m_fd, &info) != 0 || !WrittenInPlace(info.st_mode)) {
            discard();
            return WriteFailure{true, 0, "'" + path + "' changed while it was opened"};
        }
        return std::nullopt;
    }
    const std::string folder = Folder(m_target);
    std::string pattern = folder + "/." + BaseName(m_target) + ".XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        return WriteFailure{false, errno,
                            "cannot create a file in '" + folder + "': " + std::strerror(errno)};
    m_temporary = pattern;
    return std::nullopt;
}

std::optional<WriteFailure> OutputFile::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(m_fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(errno);
        if (n == 0)
            return failure(EIO);
        text.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
}

std::optional<WriteFailure> OutputFile::commit() {
    if (m_temporary.empty()) {
        if (::close(m_fd) != 0 && errno != EINTR) {
            m_fd = -1;
            return failure(errno);
        }
        m_fd = -1;
        return std::nullopt;
    }
    // The data is on the disk before the name points at it: a crash leaves the
    // old file or the new one, never a truncated one.
    if (::fchmod(m_fd, TargetMode(m_target)) != 0 || ::fsync(m_fd) != 0)
        return failure(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return failure(errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return failure(errno);
    m_temporary.clear();
    // The rename itself is made durable through the folder.
    const int folder = ::open(Folder(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

} // namespace velqor::formats
