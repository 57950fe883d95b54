/*
 * Turns readings into CSV lines and appends them to a log file, or to one file per local hour.
 * open() stores the path and the hour, then openFile() creates the file and sends the header at
 * once. write() switches files when a row's hour differs and otherwise gathers rows in m_pending,
 * which flush() empties into m_fd. close() flushes, syncs and releases the descriptor; m_fd is
 * negative whenever no file is open. Errors come back as text, and an empty result means success.
 */
#include "ReadingLog.h"

#include "CsvText.h"
#include "FileDescriptors.h"
#include "LocalTime.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace velqor::formats {

namespace {

// Past this the pending rows go to the file at once.
constexpr size_t FLUSH_AT = size_t{1} << 16;

LocalTime Local(std::chrono::system_clock::time_point at) {
    return LocalTimeAt(std::chrono::system_clock::to_time_t(at));
}

// Hours since the epoch in local time: when it changes, an hourly log moves on.
int64_t LocalHour(std::chrono::system_clock::time_point at) {
    const LocalTime local = Local(at);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    // Adding the offset before dividing puts the change on the local hour even in half-hour zones:
    // 03:30 UTC at +05:30 is 12600 + 19800 = 32400 s, hour 9.
    return (seconds + local.offsetSeconds) / 3600;
}

} // namespace

std::string LocalTimeText(std::chrono::system_clock::time_point at) {
    const LocalTime local = Local(at);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    // Whole minutes without the sign, which is printed separately: -12600 s gives 210, shown as
    // "-03:30".
    const int offset = static_cast<int>(std::labs(local.offsetSeconds) / 60 % (24 * 60));
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                  local.tm.tm_year + 1900, local.tm.tm_mon + 1, local.tm.tm_mday, local.tm.tm_hour,
                  local.tm.tm_min, local.tm.tm_sec,
                  static_cast<int>(((millis % 1000) + 1000) % 1000),
                  local.offsetSeconds < 0 ? '-' : '+', offset / 60, offset % 60);
    return text.data();
}

std::string ReadingText(double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.3f", value);
    std::string shown = text.data();
    // "%.3f" prints a decimal point for every finite value, so the loop stops there at the latest:
    // "100.000" becomes "100.", then "100".
    while (shown.back() == '0')
        shown.pop_back();
    if (shown.back() == '.')
        shown.pop_back();
    // A small negative value such as -0.0001 is rounded to "-0.000" and stripped to "-0"; it is
    // shown without the sign.
    return shown == "-0" ? "0" : shown;
}

std::string ReadingLogHeader(const ReadingProfile& profile, std::string_view tool) {
    const std::vector<std::string> title{"# " + std::string(tool) + "; profile " + profile.name};
    const std::vector<std::string> temperature{"# temperature: " +
                                               QuantitySummary(profile.temperature)};
    const std::vector<std::string> humidity{"# humidity: " + QuantitySummary(profile.humidity)};
    const std::vector<std::string> columns{"time",        "mac",      "ip",     "unit",
                                           "temperature", "humidity", "outcome"};
    return CsvLine(title) + CsvLine(temperature) + CsvLine(humidity) + CsvLine(columns);
}

std::string ReadingLogLine(const ReadingRow& row) {
    // A missing value becomes an empty field, so it can't be mistaken for a measured 0.
    const auto value = [](const std::optional<double>& v) {
        return v ? ReadingText(*v) : std::string();
    };
    // The order must match the columns listed in ReadingLogHeader.
    const std::vector<std::string> fields{
        LocalTimeText(row.at), row.mac,    row.ip, std::to_string(row.unit), value(row.temperature),
        value(row.humidity),   row.outcome};
    return CsvLine(fields);
}

std::string HourlyPath(const std::string& path, std::chrono::system_clock::time_point at) {
    const LocalTime local = Local(at);
    std::array<char, 32> stamp{};
    std::snprintf(stamp.data(), stamp.size(), "-%04d%02d%02d-%02d", local.tm.tm_year + 1900,
                  local.tm.tm_mon + 1, local.tm.tm_mday, local.tm.tm_hour);
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot counts only inside the last path component and not as its first character: "a.b/log"
    // and "dir/.log" have no extension and get the stamp at the end.
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    if (!hasExtension)
        return path + stamp.data();
    return path.substr(0, dot) + stamp.data() + path.substr(dot);
}

ReadingLog::ReadingLog(ReadingProfile profile, std::string tool, bool hourly)
    : m_profile(std::move(profile)), m_tool(std::move(tool)), m_hourly(hourly) {}

// An error from this close() is lost; a caller that wants it must call close() first.
ReadingLog::~ReadingLog() {
    (void)close();
}

std::optional<std::string> ReadingLog::failure(const char* what, int error) const {
    return std::string(what) + " '" + m_current + "': " + std::strerror(error);
}

std::optional<std::string> ReadingLog::openFile(const std::string& path) {
    // Set before the file is created, because failure() names m_current in its message.
    m_current = path;
    m_fd = CreateToWrite(path);
    if (m_fd < 0)
        return failure("cannot write", errno);
    // The header is flushed now rather than with the first row, so a write error shows at open and
    // a log without rows still has its header.
    m_pending = std::string(CSV_BOM) + ReadingLogHeader(m_profile, m_tool);
    return flush();
}

std::optional<std::string> ReadingLog::open(const std::string& path,
                                            std::chrono::system_clock::time_point now) {
    m_path = path;
    m_hour = LocalHour(now);
    return openFile(m_hourly ? HourlyPath(path, now) : path);
}

std::optional<std::string> ReadingLog::write(const ReadingRow& row) {
    // The row's own time picks the file, not the moment of writing.
    if (m_hourly && LocalHour(row.at) != m_hour) {
        // The old hour's rows must leave m_pending first, since openFile() overwrites both the
        // buffer and the descriptor.
        if (auto failed = close())
            return failed;
        // Changed before opening: if that fails, further rows of this hour get EBADF below, and
        // the next change of hour tries a new file.
        m_hour = LocalHour(row.at);
        if (auto failed = openFile(HourlyPath(m_path, row.at)))
            return failed;
    }
    if (m_fd < 0)
        return failure("cannot write", EBADF);
    m_pending += ReadingLogLine(row);
    // Below 65536 bytes rows stay in memory until flush() or close() is called.
    return m_pending.size() >= FLUSH_AT ? flush() : std::nullopt;
}

std::optional<std::string> ReadingLog::flush() {
    size_t written = 0;
    while (written < m_pending.size()) {
        const long n = WriteSome(m_fd, m_pending.data() + written, m_pending.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Unsent rows are dropped on an error, so a later flush() doesn't send them again.
            m_pending.clear();
            return failure("cannot write", errno);
        }
        written += static_cast<size_t>(n);
    }
    m_pending.clear();
    return std::nullopt;
}

std::optional<std::string> ReadingLog::close() {
    if (m_fd < 0)
        return std::nullopt;
    std::optional<std::string> failed = flush();
    // EINVAL means that the descriptor's kind can't be synced, such as a pipe, and isn't counted
    // as a failure.
    if (!failed && SyncFile(m_fd) != 0 && errno != EINVAL)
        failed = failure("cannot sync", errno);
    // Closed even after an earlier error, but the first error is the one reported.
    if (CloseFile(m_fd) != 0 && !failed)
        failed = failure("cannot close", errno);
    m_fd = -1;
    return failed;
}

} // namespace velqor::formats
