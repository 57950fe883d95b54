#pragma once
// Where a command's data goes: standard output, or the file named by --output.
// Every write is checked: a full disk, a closed or broken standard output is a
// CliError (EXIT_OUTPUT) saying so, never a silent empty backup. A file is
// written as formats::OutputFile writes it: a regular file whole or not at all
// (renamed over the target only by commit()), a device or FIFO in place. A
// path that cannot be opened (a folder, a socket, a FIFO nobody reads, a
// missing or closed folder, a dangling link into one) is a bad argument
// (EXIT_BAD_VALUE) named by its option: it is found before anything is sent.

#include "OutputFile.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace velqor::cli {

class DataOutput {
public:
    // Empty or "-": standard output. A file's temporary companion is created
    // (or its device opened) here, so that a path that cannot be written fails
    // before anything is sent. option names the path in messages.
    explicit DataOutput(const std::string& path = {}, const std::string& option = "--output");
    // Without commit(), the temporary file is removed: the target is left alone.
    ~DataOutput() = default;
    DataOutput(const DataOutput&) = delete;
    DataOutput& operator=(const DataOutput&) = delete;

    void write(std::string_view text);
    // For a stream of lines (the monitor): each is handed on at once.
    void flush();
    // Everything written reaches its place: flushed and checked; a file synced
    // and renamed over the target.
    void commit();

    // Whether the data goes to a file (not standard output).
    bool toFile() const { return m_file.has_value(); }
    // What an interrupted run says it left: "nothing written" and, for a file,
    // that the file is as it was.
    std::string leftAlone() const;

private:
    [[noreturn]] static void fail(const formats::WriteFailure& failure);

    std::optional<formats::OutputFile> m_file; // nothing for standard output
    std::string m_pending;                     // written to the file at flush() or when long
    std::string m_path;
};

// Run before anything else. POSIX: a standard stream the caller closed is
// reopened on /dev/null the wrong way round (stdout read-only), so that writing
// to it fails as it should, rather than a socket taking its number and
// receiving the data. Windows: standard input and output in binary mode.
void GuardStandardStreams();

// Closes standard output and reports, as a CliError (EXIT_OUTPUT), what an
// earlier write or the close itself could not do.
void CloseStandardOutput();

} // namespace velqor::cli
