// velqorctl's JSON documents are written a module at a time: each command's
// output is still the one document it was (its keys in their order, the text
// of the whole value's dump), and a run cut short still closes it.

#include "CliRun.h"

#include "JsonDocument.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velqor::cli {
namespace {

using formats::Json;
using namespace std::chrono_literals;

class CliJsonOutputTest : public CliTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(InPrivateNetworkNamespace()) << "refusing to change this network namespace";
    }
    std::string macOf(size_t index) const { return MacDashedText(module(index).mac); }

    std::string plan(const std::string& name, const std::vector<std::string>& macs) const {
        Json modules = Json::array();
        for (size_t i = 0; i < macs.size(); ++i)
            modules.push_back({{"mac", macs[i]}, {"device", {{"modbusAddress", 20 + i}}}});
        return write(name, formats::DumpJson(formats::Document({{"modules", modules}})));
    }
};

std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST_F(CliJsonOutputTest, EveryListingCommandWritesTheDocumentItAlwaysWrote) {
    sim::SimOptions options;
    options.modbus = true;
    startSim(options);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> keys;
        size_t modules;
    };
    const std::vector<Case> cases = {
        {{"search", "--json"}, {"format", "rounds", "dropped", "modules"}, 3},
        {{"modbus-check", "--all", "--json", "--timeout", "2"},
         {"format", "answering", "notAnswering", "modules"},
         3},
        {{"modbus-check", macOf(1), "--json"},
         {"format", "answering", "notAnswering", "modules"},
         1},
        {{"apply", plan("two.json", {macOf(0), macOf(2)}), "--json"},
         {"format", "dryRun", "modules", "summary"},
         2},
        {{"apply", plan("one.json", {macOf(1)}), "--json", "--dry-run"},
         {"format", "dryRun", "modules", "summary"},
         1},
        {{"report", "--all", "--json"},
         {"format", "time", "host", "tool", "site", "customer", "technician", "language",
          "modules"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        for (const bool toFile : {false, true}) {
            std::vector<std::string> args = c.args;
            if (toFile)
                args.insert(args.end(), {"--output", m_dir.file("out.json")});
            const ToolRun r = run(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::string text = toFile ? ReadFile(m_dir.file("out.json")) : r.out;
            const Json document = formats::ParseJson(text, "output");
            EXPECT_EQ(Keys(document), c.keys);
            EXPECT_EQ(document["format"], 1);
            EXPECT_EQ(document["modules"].size(), c.modules);
            // The text a dump of the whole value gives, as it was written before.
            EXPECT_EQ(text, formats::DumpJson(document, 2) + "\n");
        }
    }
}

TEST_F(CliJsonOutputTest, AnInterruptedApplyListsTheModulesThatEndedInAClosedDocument) {
    startSim();
    // The second module is not there: the run waits on it until the interrupt.
    const std::string planFile = plan("plan.json", {macOf(0), "02-00-00-00-0F-0F", macOf(1)});
    const std::string out = m_dir.file("apply.json");
    const std::string err = m_dir.file("err");
    // Short settling for the first, endless retries for the second.
    std::vector<std::string> args{VELQORCTL, "--reply-timeout", "1",      "--retries",
                                  "100",     "apply",           planFile, "--json"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // The first module is written out as soon as it ended.
    for (int i = 0; i < 100 && ReadFile(out).find(macOf(0)) == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(ReadFile(out).find(macOf(0)), std::string::npos) << ReadFile(err);
    EXPECT_EQ(ReadFile(out).find("summary"), std::string::npos);
    ::kill(pid, SIGINT);
    int status = 0;
    for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(WIFEXITED(status)) << ReadFile(err);
    EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFile(err);
    const Json document = formats::ParseJson(ReadFile(out), "output");
    // The modules run side by side: the third may have ended too, and then it
    // is listed after the first; the one still under way never is.
    const Json& modules = document["modules"];
    ASSERT_GE(modules.size(), 1u);
    ASSERT_LE(modules.size(), 2u);
    EXPECT_EQ(modules[0]["mac"], macOf(0));
    if (modules.size() == 2) {
        EXPECT_EQ(modules[1]["mac"], macOf(1));
    }
    EXPECT_EQ(document["summary"], Json({{"modules", 3}, {"ok", modules.size()}, {"failed", 0}}));
    EXPECT_NE(ReadFile(err).find("interrupted"), std::string::npos) << ReadFile(err);
}

} // namespace
} // namespace velqor::cli
