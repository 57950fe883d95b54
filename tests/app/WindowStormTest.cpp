// The window under a flood of replies on the real sockets: it stays usable with
// bounded rows and lines, and replies the kernel dropped are counted and said.

#include "AppTestSupport.h"

#include "InfoLog.h"

#include "ConfigFrame.h"
#include "ConfigTransport.h"
#include "Discovery.h"
#include "KernelLimits.h"
#include "ModuleSide.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace velqor::apptest {
namespace {

// Search replies from count distinct modules, broadcast from an ephemeral port.
// Paced in steps of pace datagrams with a short sleep between (0: no pause), so
// the storm is bounded in rate as well as in count.
size_t Flood(size_t count, size_t pace) {
    net::UdpSocket socket;
    if (!socket.open() || !socket.setBroadcast(true))
        return 0;
    const std::vector<uint8_t> name{'s', 't', 'o', 'r', 'm'};
    size_t sent = 0;
    for (size_t n = 0; n < count; ++n) {
        const Mac mac{0x02,
                      0x77,
                      0,
                      static_cast<uint8_t>(n >> 16),
                      static_cast<uint8_t>(n >> 8),
                      static_cast<uint8_t>(n)};
        const auto reply = EncodeSearchReply(0x0A000000 | static_cast<uint32_t>(n), mac, 1, name);
        if (socket.sendTo(reply, {net::LIMITED_BROADCAST, CONFIG_PORT}) > 0)
            ++sent;
        if (pace && n % pace == pace - 1)
            std::this_thread::sleep_for(2ms);
    }
    return sent;
}

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

const std::string DROPPED_LINES_NOTE =
    "信息提示区只保留最新的 " + std::to_string(InfoLog::MAX_LINES) + " 行，更早的已删除\r\n";

using WindowStorm = WindowTest;

TEST_F(WindowStorm, LeavesTheWindowUsableWithBoundedLinesAndAWorkingSearch) {
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    const size_t storm = InfoLog::MAX_LINES * 2;
    std::atomic<size_t> sent{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        sent = Flood(storm, 200);
        done = true;
    });
    // The window takes input all along: the UI thread keeps coming back here.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.join();
    ASSERT_EQ(sent.load(), storm);
    ASSERT_TRUE(WaitFor([&] { return !window->searching(); }, 30s));

    const int rows = window->deviceListModel().rowCount();
    const std::string& log = window->infoLog().text();
    // Every listed reply wrote its line; the area kept the newest ones and said so.
    ASSERT_GT(static_cast<size_t>(rows), InfoLog::MAX_LINES + 600)
        << "the kernel dropped " << window->exchange().transport().kernelDrops();
    EXPECT_LE(Lines(log), InfoLog::MAX_LINES + 600);
    EXPECT_NE(log.find(DROPPED_LINES_NOTE), std::string::npos);
    EXPECT_TRUE(log.ends_with("个设备\r\n")) << log.substr(log.size() - 200);
    EXPECT_TRUE(boxes.boxes.empty());

    // Search still works: the list empties and a module's answer is listed.
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    EXPECT_EQ(window->infoLog().text(), "搜索...\r\n");
    EXPECT_EQ(window->deviceListModel().rowCount(), 0);
    ASSERT_TRUE(SendToWindow(EncodeSearchReply(Ipv4(192, 168, 0, 9), CHOSEN, 0x0102, {})));
    EXPECT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == 1; }));
}

class RecordingSink : public net::NetErrorSink {
public:
    void report(const net::NetFailure&) override { ++failures; }
    int failures = 0;
};

// A normal user's queue is small; here it is the smallest the kernel grants.
TEST(WindowSmallQueue, RepliesTheKernelDroppedAreCountedInTheSearchSummary) {
    TestApp();
    RecordingSink sink;
    RecordingBoxes boxes;
    auto window = std::make_unique<MainWindow>(
        boxes, MainWindow::HostAddressSource{},
        std::make_unique<net::ConfigTransport>(sink, net::ReceiveQueue{1, false}));
    window->start();
    window->show();
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);

    const size_t sent = Flood(5000, 0);
    ASSERT_EQ(sent, 5000u);
    ASSERT_TRUE(WaitFor([&] { return !window->searching(); }, 30s));

    const std::string& log = window->infoLog().text();
    const std::string before = "有 ";
    // Raising rmem_max is advised only where the machine's cap is below the advice.
    const std::string advice =
        net::RmemMaxBelowAdvised(net::ReadRmemMax())
            ? " 个应答因接收队列已满被丢弃：请提高 net.core.rmem_max（例如 sudo "
              "sysctl -w net.core.rmem_max=4194304）后重新搜索\r\n"
            : " 个应答因接收队列已满被丢弃：请重新搜索\r\n";
    // The diagnosis is offered after the count.
    const std::string after = advice + "点击“诊断...”可查看接收队列的大小和解决方法\r\n";
    ASSERT_TRUE(log.ends_with(after)) << log.substr(log.rfind("\r\n", log.size() - 3));
    const size_t start = log.rfind(before, log.size() - after.size());
    ASSERT_NE(start, std::string::npos);
    const unsigned long dropped =
        std::stoul(log.substr(start + before.size(), log.size() - after.size() - start));
    const auto rows = static_cast<size_t>(window->deviceListModel().rowCount());
    EXPECT_GT(dropped, 0u);
    // Every reply was either listed or counted as dropped.
    EXPECT_EQ(rows + dropped, sent);
    EXPECT_EQ(sink.failures, 0);
}

} // namespace
} // namespace velqor::apptest
