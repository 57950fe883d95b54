/*
 * Sends a command's data to standard output through stdio or to a file through
 * formats::OutputFile, and turns a failed write into a CliError. File data gathers in m_pending
 * until flush(), which write() calls at a threshold and commit() calls first. Standard output is
 * checked a last time by CloseStandardOutput(), after which nothing more can be written to it.
 */
#include "Output.h"

#include "CliError.h"

#include <cerrno>
#include <cstring>

namespace velqor::cli {

namespace {

// With 1,048,000 bytes pending, 600 more make 1,048,600, past this limit of 1,048,576, so write()
// flushes.
constexpr size_t kPendingBytes = size_t{1} << 20;

std::string StandardOutputError(int error) {
    return "cannot write to standard output: " + std::string(std::strerror(error));
}

[[noreturn]] void FailStandardOutput(int error) {
    throw CliError(EXIT_OUTPUT, StandardOutputError(error));
}

} // namespace

DataOutput::DataOutput(const std::string& path, const std::string& option) {
    if (path.empty() || path == "-")
        return;
    m_path = path;
    m_file.emplace();
    // Nothing has been sent yet: whatever keeps the file from being opened is
    // a bad argument, not an output that failed after the work was done.
    if (const auto failed = m_file->open(path))
        throw BadValue(option + ": " + failed->message);
}

std::string DataOutput::leftAlone() const {
    return m_file ? "nothing written; '" + m_path + "' is left as it was" : "nothing written";
}

void DataOutput::fail(const formats::WriteFailure& failure) {
    throw CliError(failure.refused ? EXIT_BAD_VALUE : EXIT_OUTPUT, failure.message);
}

void DataOutput::write(std::string_view text) {
    if (text.empty())
        return;
    if (m_file) {
        m_pending.append(text);
        // A long output goes on as it is made, not held whole.
        if (m_pending.size() >= kPendingBytes)
            flush();
        return;
    }
    // Cleared so that a stale errno is not reported; a short write that sets none is told as EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        FailStandardOutput(errno ? errno : EIO);
}

void DataOutput::flush() {
    if (m_file) {
        if (const auto failed = m_file->write(m_pending))
            fail(*failed);
        m_pending.clear();
        return;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        FailStandardOutput(errno ? errno : EIO);
}

void DataOutput::commit() {
    // The tail still in m_pending must reach the file before the rename.
    flush();
    if (!m_file)
        return;
    if (const auto failed = m_file->commit())
        fail(*failed);
}

void CloseStandardOutput() {
    errno = 0;
    const bool failed = std::ferror(stdout) != 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    // Saved before fclose(), which may overwrite errno. An earlier write's error left only the
    // stream's flag, so alone it is told as EIO.
    const int flushError = errno;
    const bool closeFailed = std::fclose(stdout) != 0;
    const int closeError = errno;
    if (failed || flushFailed || closeFailed)
        throw CliError(EXIT_OUTPUT, StandardOutputError(flushFailed   ? flushError
                                                        : closeFailed ? closeError
                                                                      : EIO));
}

} // namespace velqor::cli
