#pragma once
// Where a command's data goes: standard output, or the file named by --output.
// Every write is checked: a full disk, a closed or broken standard output is a
// CliError (EXIT_OUTPUT) saying so, never a silent empty backup. A file is
// written whole or not at all: into a temporary file beside it, synced, and
// renamed over it only by commit(); until then an older file stays as it was.

#include <cstdio>
#include <string>
#include <string_view>

namespace velqor::cli {

class DataOutput {
public:
    // Empty or "-": standard output. A file's temporary companion is created
    // here, so that a path that cannot be written fails before anything is sent.
    explicit DataOutput(const std::string& path = {});
    // Without commit(), removes the temporary file: the target is left alone.
    ~DataOutput();
    DataOutput(const DataOutput&) = delete;
    DataOutput& operator=(const DataOutput&) = delete;

    void write(std::string_view text);
    // For a stream of lines (the monitor): each is handed on at once.
    void flush();
    // Everything written reaches its place: flushed and checked; a file synced
    // and renamed over the target.
    void commit();

private:
    [[noreturn]] void fail(int error);

    std::string m_path;      // empty for standard output
    std::string m_temporary; // the file written until commit()
    std::FILE* m_file = nullptr;
};

// Run before anything else: a standard stream the caller closed is reopened on
// /dev/null the wrong way round (stdout read-only), so that writing to it fails
// as it should, rather than a socket taking its number and receiving the data.
void GuardStandardStreams();

// Closes standard output and reports, as a CliError (EXIT_OUTPUT), what an
// earlier write or the close itself could not do.
void CloseStandardOutput();

} // namespace velqor::cli
