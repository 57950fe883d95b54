#pragma once
// How both tools write a file the user named, without damaging what is there.
// A regular file, or a name that does not exist yet, is replaced whole: written
// into a temporary file beside it, synced and renamed over it by commit(), so a
// crash or a full disk leaves the older file as it was. A symbolic link is
// followed and its target replaced; the link stays. A device or a FIFO is
// written in place: never renamed over, never chmod-ed. A FIFO must have its
// reader already (a pipe, a process substitution): one nobody reads is refused,
// not waited for. Anything else (a folder, a socket) is refused before anything
// is written. On Windows the same holds with its own kinds: a character device
// (NUL, CON, COM3) or a named pipe (\\.\pipe\name) is written in place, a
// symbolic link or junction is followed, the replaced file is flushed and moved
// over its target with write-through, and the new file takes its folder's
// permissions.

#include <optional>
#include <string>
#include <string_view>

namespace velqor::formats {

struct WriteFailure {
    bool refused = false; // the path names something that is not written to
    int error = 0; // errno of the step that failed (a Windows error's nearest); 0 when refused
    std::string message; // "'out' is a directory", "cannot write 'out': No space left on device"
};

class OutputFile {
public:
    OutputFile() = default;
    // Without commit(), a temporary file is removed: the target stays as it was.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Each returns nothing when it succeeded. open() creates the temporary file
    // (or opens the device), so that a path that cannot be written fails early.
    // It never waits: a FIFO without a reader is refused, where a shell's ">"
    // would wait for one with no word.
    std::optional<WriteFailure> open(const std::string& path);
    std::optional<WriteFailure> write(std::string_view text);
    // A replaced file: synced, given the old file's mode (or the one ">" would
    // give a new file) and renamed over the target. A device: nothing more.
    std::optional<WriteFailure> commit();

private:
    WriteFailure failure(int error) const;
    void discard();

    std::string m_path;      // as given, for messages
    std::string m_target;    // where the data goes: the path, or its link's target
    std::string m_temporary; // empty when written in place
    int m_fd = -1;           // a C runtime descriptor on Windows too
};

// open, write and commit in one: nothing when the whole text was written.
std::optional<WriteFailure> WriteWholeFile(const std::string& path, std::string_view text);

} // namespace velqor::formats
