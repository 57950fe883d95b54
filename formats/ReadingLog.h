#pragma once
// The readings log: CSV (CsvText's form), one row per sample, after a header
// that names the profile, so every value can be traced to the registers read:
//
//   # velqorctl watch; profile velqor-sim
//   # temperature: holding register 0; int16; scale 0.1; offset 0; °C
//   # humidity: holding register 1; uint16; scale 0.1; offset 0; %RH
//   time,mac,ip,unit,temperature,humidity,outcome
//   2027-01-01T09:30:00.000+01:00,02-00-00-00-00-01,192.168.0.101,1,24.4,45.6,answers
//
// Rows are written as they come, so a log stopped at any point holds every row
// handed over before; with hourly files, one file per local hour, each with
// its header.

#include "ReadingProfile.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velqor::formats {

struct ReadingRow {
    std::chrono::system_clock::time_point at;
    std::string mac; // 02-00-00-00-00-01
    std::string ip;
    uint8_t unit = 0;
    std::optional<double> temperature; // empty: no value
    std::optional<double> humidity;
    std::string outcome; // "answers", "refused", ... "badValue", "waiting"
};

// Local time with its offset, to the millisecond: 2027-01-01T09:30:00.000+01:00.
[[nodiscard]] std::string LocalTimeText(std::chrono::system_clock::time_point at);
// A value as shown and logged: at most three decimals, no trailing zeros (24.4, -3, 0.125).
[[nodiscard]] std::string ReadingText(double value);

// The header's lines; tool names the writer ("velqorctl watch").
[[nodiscard]] std::string ReadingLogHeader(const ReadingProfile& profile, std::string_view tool);
[[nodiscard]] std::string ReadingLogLine(const ReadingRow& row);

// The file of an hour: "log.csv" at 09:00 on 1 January 2027 is "log-20270101-09.csv".
[[nodiscard]] std::string HourlyPath(const std::string& path,
                                     std::chrono::system_clock::time_point at);

class ReadingLog {
public:
    ReadingLog(ReadingProfile profile, std::string tool, bool hourly);
    ~ReadingLog();
    ReadingLog(const ReadingLog&) = delete;
    ReadingLog& operator=(const ReadingLog&) = delete;

    // Creates the file (replacing one there) and writes its header; the error's
    // text when it cannot ("cannot write 'log.csv': Permission denied").
    [[nodiscard]] std::optional<std::string> open(const std::string& path,
                                                  std::chrono::system_clock::time_point now);
    [[nodiscard]] std::optional<std::string> write(const ReadingRow& row);
    // Hands the rows written to the system; close() also syncs and closes.
    [[nodiscard]] std::optional<std::string> flush();
    [[nodiscard]] std::optional<std::string> close();
    // The file written now.
    [[nodiscard]] const std::string& currentPath() const { return m_current; }

private:
    std::optional<std::string> openFile(const std::string& path);
    std::optional<std::string> failure(const char* what, int error) const;

    ReadingProfile m_profile;
    std::string m_tool;
    bool m_hourly = false;
    std::string m_path;    // as given
    std::string m_current; // the hour's file, or the path
    int64_t m_hour = 0;    // the local hour written now, when hourly
    int m_fd = -1;
    std::string m_pending;
};

} // namespace velqor::formats
