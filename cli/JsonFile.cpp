/*
 * Reads JSON from a path or standard input and turns a failure to open, read, parse or check it
 * into one kind of error, made by BadValue, that names the input. SetPatches is the top of the
 * path: it reads and checks the file through ReadJsonFile and CheckInput, then asks for the typed
 * options, and returns the patches in the order they are to be applied.
 */
#include "JsonFile.h"

#include "CliError.h"

#include "FileDescriptors.h"
#include "FormatError.h"
#include "InputFile.h"
#include "StrictValues.h"
#include "TerminalText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

namespace velqor::cli {

namespace {

// Closes at the end of the scope, also when ReadCapped throws. Not copyable, since two owners
// would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        // The test also skips the negative value of a failed open.
        if (m_fd > 2) // never the standard streams
            formats::CloseFile(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::string InputName(const std::string& path) {
    // Raw: messages are made safe for the terminal where they are printed.
    return path == "-" ? "standard input" : "'" + path + "'";
}

std::string ReadInput(const std::string& path) {
    const std::string name = InputName(path);
    const FileDescriptor fd(path == "-" ? 0 : formats::OpenToRead(path));
    if (fd.get() < 0)
        throw BadValue("cannot open " + name + ": " + std::strerror(errno));
    try {
        return formats::ReadCapped(fd.get(), name);
    } catch (const formats::FormatError& e) {
        throw BadValue(e.text());
    }
}

Json ReadJsonFile(const std::string& path) {
    const std::string text = ReadInput(path);
    try {
        return formats::ParseJson(text, InputName(path));
    } catch (const formats::FormatError& e) {
        throw BadValue(e.text());
    }
}

void CheckInput(const std::string& name, const std::function<void()>& check) {
    try {
        check();
    } catch (const CliError& e) {
        throw BadValue(name + ": " + e.text());
    } catch (const formats::FormatError& e) {
        throw BadValue(name + ": " + e.text());
    } catch (const Json::exception& e) {
        // Not expected past the checks; still a bad file, never an abort.
        throw BadValue(name + ": " + formats::JsonErrorReason(e));
    }
}

std::vector<Json> SetPatches(const std::string& fromFile, const Mac& mac,
                             const std::function<void(const Json&)>& check,
                             const std::function<Json()>& options) {
    std::vector<Json> patches;
    if (!fromFile.empty()) {
        const std::string name = InputName(fromFile);
        Json file = ReadJsonFile(fromFile);
        // Comes before mac is used: the reads of mac below stand outside CheckInput, so it is
        // check that refuses a bad one under the file's name.
        CheckInput(name, [&] { check(file); });
        if (file.contains("mac") && formats::RequireMacText(file["mac"], "mac") != mac)
            std::cerr << "velqorctl: note: " << TerminalSafe(name) << " was read from "
                      << file["mac"].get<std::string>() << "; writing it to " << MacDashedText(mac)
                      << "\n";
        patches.push_back(std::move(file));
    }
    // Called with or without a file; an empty result adds no patch, so the list holds zero to two.
    if (Json typed = options(); !typed.empty())
        patches.push_back(std::move(typed));
    return patches;
}

} // namespace velqor::cli
