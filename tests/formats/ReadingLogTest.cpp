// The readings log: local time with its offset, the header that names the
// profile, rows through the CSV guard, hourly files.

#include "ReadingLog.h"

#include "CsvText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velqor::formats {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// 2027-01-01T00:00:00Z
constexpr system_clock::time_point kNewYear{1798761600s};

// Every test gets a directory of its own and may change TZ, which belongs to the whole process;
// SetUp keeps what both need to be undone and TearDown undoes them, also after a failed ASSERT.
class ReadingLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            m_oldTz = tz;
        // The process id keeps parallel runs apart and the test's name keeps tests of one run
        // apart, so a test cannot read a log that another one wrote.
        m_dir = std::filesystem::temp_directory_path() /
                ("velqor-log-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        // A null pointer stands for a TZ that was unset before the test, which setZone turns into
        // removing the variable rather than setting it to some text.
        setZone(m_oldTz ? m_oldTz->c_str() : nullptr);
        std::filesystem::remove_all(m_dir);
    }
    static void zone(const char* tz) { setZone(tz); }
    // TZ in the C library's own form, which both take for these zones.
    static void setZone(const char* tz) {
#ifdef _WIN32
        ::_putenv_s("TZ", tz ? tz : "");
        ::_tzset();
#else
        // The 1 makes setenv replace a value that is already there. tzset must follow either
        // branch, because the C library may otherwise go on using the zone it read earlier.
        if (tz)
            ::setenv("TZ", tz, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
#endif
    }
    static std::string read(const std::filesystem::path& path) {
        // Binary mode keeps CR LF as two characters on Windows too, so the expected text can spell
        // out the line ends.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path m_dir;
    // Empty when TZ was not set, which is not the same as set to an empty text.
    std::optional<std::string> m_oldTz;
};

TEST_F(ReadingLogTest, timeShallBeLocalWithItsOffset) {
    // The sign in a POSIX zone counts westward, so CET-1 lies one hour ahead of UTC: 00:00:01.234
    // UTC becomes 01:00:01.234+01:00.
    zone("CET-1");
    EXPECT_EQ(LocalTimeText(kNewYear + 1234ms), "2027-01-01T01:00:01.234+01:00");
    zone("IST-5:30");
    EXPECT_EQ(LocalTimeText(kNewYear), "2027-01-01T05:30:00.000+05:30");
    zone("EST5");
    // One millisecond before midnight UTC, five hours back, is 18:59:59.999 of the day before. The
    // date, the seconds and the milliseconds must all step back together.
    EXPECT_EQ(LocalTimeText(kNewYear - 1ms), "2026-12-31T18:59:59.999-05:00");
}

TEST_F(ReadingLogTest, valuesShallKeepAtMostThreeDecimals) {
    // As a double, 244 * 0.1 is slightly more than 24.4; rounding to three decimals and dropping
    // the trailing zeros hides the difference.
    EXPECT_EQ(ReadingText(244 * 0.1), "24.4");
    EXPECT_EQ(ReadingText(24.4f), "24.4");
    EXPECT_EQ(ReadingText(-3.0), "-3");
    EXPECT_EQ(ReadingText(0.125), "0.125");
    // Rounded to three decimals this is zero, and the minus sign has to go with the digits or the
    // text would be "-0".
    EXPECT_EQ(ReadingText(-0.0001), "0");
}

TEST_F(ReadingLogTest, logShallNameTheProfileAndGuardEveryField) {
    zone("CET-1");
    ReadingProfile profile = DefaultReadingProfile();
    // The name holds an equals sign and quotes. In the header it stands behind "# velqorctl
    // watch", so the field needs no apostrophe, but it is quoted as a whole with its inner quotes
    // doubled.
    profile.name = "=HYPERLINK(\"x\")";
    const std::filesystem::path path = m_dir / "log.csv";
    ReadingLog log(profile, "velqorctl watch", false);
    // open, write and close hand back something that tests true on failure, so ASSERT_FALSE is the
    // check for success.
    ASSERT_FALSE(log.open(path.string(), kNewYear));
    ReadingRow row{kNewYear, "02-00-00-00-00-01", "192.168.0.101", 1,
                   24.4,     std::nullopt,        "badValue"};
    ASSERT_FALSE(log.write(row));
    // The first row lacks only the humidity and the second lacks both values. A missing value
    // leaves its column empty but keeps its comma, so the outcome stays in the last column.
    row.temperature.reset();
    row.outcome = "refused";
    ASSERT_FALSE(log.write(row));
    ASSERT_FALSE(log.close());
    EXPECT_EQ(
        read(path),
        std::string(CSV_BOM) +
            "\"# velqorctl watch; profile =HYPERLINK(\"\"x\"\")\"\r\n"
            "# temperature: holding register 0; int16; scale 0.1; offset 0; \u00B0C\r\n"
            "# humidity: holding register 1; uint16; scale 0.1; offset 0; %RH\r\n"
            "time,mac,ip,unit,temperature,humidity,outcome\r\n"
            "2027-01-01T01:00:00.000+01:00,02-00-00-00-00-01,192.168.0.101,1,24.4,,badValue\r\n"
            "2027-01-01T01:00:00.000+01:00,02-00-00-00-00-01,192.168.0.101,1,,,refused\r\n");
}

TEST_F(ReadingLogTest, hourlyLogShallStartAFileWithItsHeaderEachHour) {
    zone("UTC0");
    // The hour goes before the extension, and only the last path component is searched for one:
    // the dot in "a.b" does not count, and neither does the dot that begins ".log".
    EXPECT_EQ(HourlyPath("/a.b/log.csv", kNewYear), "/a.b/log-20270101-00.csv");
    EXPECT_EQ(HourlyPath("/a.b/log", kNewYear), "/a.b/log-20270101-00");
    EXPECT_EQ(HourlyPath(".log", kNewYear), ".log-20270101-00");
    const std::filesystem::path path = m_dir / "log.csv";
    ReadingLog log(DefaultReadingProfile(), "velqorctl watch", true);
    ASSERT_FALSE(log.open(path.string(), kNewYear + 59min));
    // The rows fall at 00:59, 01:00 and 01:01. The full hour belongs to the new file, so the first
    // file gets one row and the second gets two.
    for (const auto at : {kNewYear + 59min, kNewYear + 60min, kNewYear + 61min}) {
        ASSERT_FALSE(log.write({at, "02-00-00-00-00-01", "10.0.0.1", 1, 1.5, 2.5, "answers"}));
    }
    ASSERT_FALSE(log.close());
    const std::string first = read(m_dir / "log-20270101-00.csv");
    const std::string second = read(m_dir / "log-20270101-01.csv");
    EXPECT_EQ(first.find("# humidity"), second.find("# humidity"));
    const auto rows = [](const std::string& text) {
        size_t count = 0;
        // Stepping one past the start of each match lets the next search move on; without it the
        // loop would find the same row for ever.
        for (size_t at = 0; (at = text.find("answers", at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    EXPECT_EQ(rows(first), 1u);
    EXPECT_EQ(rows(second), 2u);
    // In hourly mode the given path only serves as a pattern for the names, and no file of that
    // name appears.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReadingLogTest, unwritablePathShallBeRefusedWithItsName) {
    ReadingLog log(DefaultReadingProfile(), "velqorctl watch", false);
    // A directory cannot be opened as a file for writing, so this path fails without any change of
    // permissions.
    const auto failed = log.open(m_dir.string(), kNewYear);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("cannot write '" + m_dir.string() + "'"), std::string::npos) << *failed;
}

} // namespace
} // namespace velqor::formats
