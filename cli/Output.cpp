#include "Output.h"

#include "CliError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velqor::cli {

namespace {

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

std::string StandardOutputError(int error) {
    return "cannot write to standard output: " + std::string(std::strerror(error));
}

} // namespace

DataOutput::DataOutput(const std::string& path) {
    if (path.empty() || path == "-") {
        m_file = stdout;
        return;
    }
    m_path = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw BadValue("--output: '" + path + "' is a directory");
    const std::string folder = Folder(path);
    std::string pattern = folder + "/." + path.substr(path.rfind('/') + 1) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw CliError(EXIT_OUTPUT,
                       "cannot create a file in '" + folder + "': " + std::strerror(errno));
    m_temporary = pattern;
    m_file = ::fdopen(fd, "w");
    if (!m_file) {
        const int error = errno;
        ::close(fd);
        ::unlink(m_temporary.c_str()); // no destructor runs for a throwing constructor
        fail(error);
    }
}

DataOutput::~DataOutput() {
    if (m_path.empty() || m_temporary.empty())
        return;
    if (m_file)
        std::fclose(m_file);
    ::unlink(m_temporary.c_str());
}

void DataOutput::fail(int error) {
    if (m_path.empty())
        throw CliError(EXIT_OUTPUT, StandardOutputError(error));
    throw CliError(EXIT_OUTPUT, "cannot write '" + m_path + "': " + std::strerror(error));
}

void DataOutput::write(std::string_view text) {
    if (text.empty())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        fail(errno ? errno : EIO);
}

void DataOutput::flush() {
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        fail(errno ? errno : EIO);
}

void DataOutput::commit() {
    flush();
    if (m_path.empty())
        return;
    // The data is on the disk before the name points at it: a crash leaves the
    // old file or the new one, never a truncated one.
    const int fd = ::fileno(m_file);
    if (::fchmod(fd, TargetMode(m_path)) != 0 || ::fsync(fd) != 0)
        fail(errno);
    std::FILE* file = std::exchange(m_file, nullptr);
    if (std::fclose(file) != 0)
        fail(errno);
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        fail(errno);
    m_temporary.clear();
    // The rename itself is made durable through the folder.
    const int folder = ::open(Folder(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

void GuardStandardStreams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number: this one.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

void CloseStandardOutput() {
    errno = 0;
    const bool failed = std::ferror(stdout) != 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int flushError = errno;
    const bool closeFailed = std::fclose(stdout) != 0;
    const int closeError = errno;
    if (failed || flushFailed || closeFailed)
        throw CliError(EXIT_OUTPUT, StandardOutputError(flushFailed   ? flushError
                                                        : closeFailed ? closeError
                                                                      : EIO));
}

} // namespace velqor::cli
