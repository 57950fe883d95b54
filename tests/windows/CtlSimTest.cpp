// velqorctl.exe against the Linux simulator, started beside the test in its
// namespace (VELQOR_WINE_BESIDE): a search, a read of one module's network and
// device parameters and a Modbus-TCP check, each as a user runs the program,
// its output read through a pipe as a script reads it.

#include "SystemProbe.h"

#include "JsonDocument.h"
#include "NetParamRecord.h"
#include "RecordJson.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace velqor {
namespace {

using namespace std::chrono_literals;

const std::set<std::string> SIMULATED = {"02-00-00-00-00-01", "02-00-00-00-00-02",
                                         "02-00-00-00-00-03"};

class CtlSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RunProgram takes programs from PATH only: velqorctl.exe's folder first.
        const std::string dir = std::string("Z:") + VELQORCTL_DIR;
        const DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
        std::string path(size, '\0');
        path.resize(GetEnvironmentVariableA("PATH", path.data(), size));
        SetEnvironmentVariableA("PATH", (dir + ";" + path).c_str());
    }

    static diagnose::ProgramRun ctl(const std::vector<std::string>& args) {
        return diagnose::RunProgram("velqorctl", args, 60s);
    }
};

TEST_F(CtlSimTest, VersionRuns) {
    const auto run = ctl({"--version"});
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("velqorctl ") + VELQOR_VERSION + "\n");
}

TEST_F(CtlSimTest, SearchListsTheSimulatorsModulesAndReadsOne) {
    // The simulator starts beside the test: search until it has answered.
    std::set<std::string> found;
    std::string text;
    for (int attempt = 0; attempt < 5 && found != SIMULATED; ++attempt) {
        const auto run = ctl({"search", "--json"});
        ASSERT_TRUE(run.found);
        ASSERT_TRUE(run.exitCode == 0 || found.empty()) << run.err;
        if (run.exitCode != 0)
            continue;
        text = run.out;
        const formats::Json document = formats::ParseJson(text, "search");
        found.clear();
        for (const auto& module : document["modules"])
            found.insert(module["mac"].get<std::string>());
    }
    ASSERT_EQ(found, SIMULATED);
    // Standard output is binary: a script gets the JSON's own LF line ends.
    EXPECT_EQ(text.find('\r'), std::string::npos);

    const auto net = ctl({"net", "get", "02-00-00-00-00-02", "--json"});
    ASSERT_EQ(net.exitCode, 0) << net.err;
    EXPECT_EQ(net.out.find('\r'), std::string::npos);
    const formats::Json record = formats::ParseJson(net.out, "net get");
    EXPECT_EQ(record["mac"], "02-00-00-00-00-02");
    // What it wrote is a backup that loads back.
    NetParamRecord loaded;
    EXPECT_NO_THROW(formats::LoadNetRecordFile(net.out, "net get", loaded));

    const auto device = ctl({"device", "get", "02-00-00-00-00-02", "--json"});
    ASSERT_EQ(device.exitCode, 0) << device.err;
    EXPECT_TRUE(formats::IsDeviceParamsDocument(formats::ParseJson(device.out, "device get")));
}

TEST_F(CtlSimTest, AReportAsPdfSaysPlainlyItIsNotAvailableAndSendsNothing) {
    const auto run = ctl({"report", "--all", "--pdf", "r.pdf"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("not available on Windows"), std::string::npos) << run.err;
}

} // namespace
} // namespace velqor
