#include "JsonFile.h"

#include "CliError.h"
#include "ShellText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velqor::cli {

namespace {

// The library's message without its "[json.exception.parse_error.101] " tag.
std::string Reason(const Json::exception& e) {
    const std::string_view text = e.what();
    const size_t tagEnd = text.find("] ");
    return std::string(tagEnd == std::string_view::npos ? text : text.substr(tagEnd + 2));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd > STDERR_FILENO)
            ::close(m_fd);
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
    const FileDescriptor fd(path == "-" ? STDIN_FILENO
                                        : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw BadValue("cannot open " + name + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode))
        throw BadValue(name + " is a directory, not a file");
    std::string text;
    std::vector<char> buffer(size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw BadValue("cannot read " + name + ": " + std::strerror(errno));
        if (n == 0)
            return text;
        if (text.size() + static_cast<size_t>(n) > MAX_INPUT_BYTES)
            throw BadValue(name + " is larger than " + std::to_string(MAX_INPUT_BYTES >> 20) +
                           " MiB");
        text.append(buffer.data(), static_cast<size_t>(n));
    }
}

namespace {

// The deepest nesting of objects and lists in the text, counted outside strings;
// stops counting once past limit. The parser itself keeps no recursion, but
// copying, printing and checking a value do: the depth is bounded before the
// text is parsed. (The library's parser callback could count it too, but its
// bookkeeping makes a list of many objects quadratic.)
int NestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

Json ParseJson(std::string_view text, const std::string& name) {
    if (NestingDepth(text, MAX_JSON_DEPTH) > MAX_JSON_DEPTH)
        throw BadValue(name + " nests objects and lists deeper than " +
                       std::to_string(MAX_JSON_DEPTH) + " levels");
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw BadValue(name + " is not valid JSON: " + Reason(e));
    } catch (const Json::exception& e) {
        // A number too large for a double (1e400), among others.
        throw BadValue(name + ": " + Reason(e));
    }
}

Json ReadJsonFile(const std::string& path) {
    return ParseJson(ReadInput(path), InputName(path));
}

void CheckInput(const std::string& name, const std::function<void()>& check) {
    try {
        check();
    } catch (const CliError& e) {
        throw BadValue(name + ": " + e.what());
    } catch (const Json::exception& e) {
        // Not expected past the checks; still a bad file, never an abort.
        throw BadValue(name + ": " + Reason(e));
    }
}

std::string JoinPath(const std::string& base, std::string_view key) {
    return base.empty() ? std::string(key) : base + "." + std::string(key);
}

void RequireKnownKeys(const Json& object, std::span<const std::string_view> known,
                      const std::string& where) {
    for (const auto& [key, value] : object.items())
        if (std::find(known.begin(), known.end(), key) == known.end())
            throw BadValue(JoinPath(where, key) + ": unknown key" + DidYouMean(key, known));
}

void CheckFormat(const Json& object, const std::string& where) {
    if (!object.contains("format"))
        return;
    const Json& format = object["format"];
    const std::string what = JoinPath(where, "format");
    if (!format.is_number_integer() || format.get<long long>() < 1)
        throw BadValue(what + ": expected a whole number from 1 to " + std::to_string(JSON_FORMAT));
    if (format.get<long long>() > JSON_FORMAT)
        throw BadValue(what + ": " + format.dump() + " is newer than the format " +
                       std::to_string(JSON_FORMAT) + " this velqorctl reads");
}

Json Document(Json fields) {
    Json document;
    document["format"] = JSON_FORMAT;
    for (auto& [key, value] : fields.items())
        if (key != "format")
            document[key] = std::move(value);
    return document;
}

std::string DumpJson(const Json& json, int indent) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace velqor::cli
