// The device list and the information area under a flood: both keep a bounded
// number of rows and lines, show them in batches, and say when they dropped any.

#include "AppTestSupport.h"

#include "DeviceListModel.h"
#include "InfoLog.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velqor::apptest {
namespace {

// A module told apart by n, which its IP text shows.
DeviceEntry Row(size_t n) {
    DeviceEntry module;
    module.address = static_cast<uint32_t>(n);
    module.addressText = std::to_string(n);
    module.mac = Mac{0x02,
                     0,
                     0,
                     static_cast<uint8_t>(n >> 16),
                     static_cast<uint8_t>(n >> 8),
                     static_cast<uint8_t>(n)};
    module.firmwareVersion = 258;
    module.name = "温湿度模块";
    return module;
}

TEST(DeviceListLimits, RowsShowAtTheNextTurnNewestOnTopUpToTheCap) {
    TestApp();
    DeviceListModel model;
    model.insertColumn(0, QStringLiteral("设备IP"));
    int insertions = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });

    for (size_t n = 0; n < DeviceListModel::MAX_ROWS; ++n)
        ASSERT_TRUE(model.insertAtTop(Row(n))) << n;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.insertAtTop(Row(DeviceListModel::MAX_ROWS)));
    ASSERT_TRUE(WaitFor([&] { return model.rowCount() > 0; }));
    // One insertion for the whole burst.
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(static_cast<size_t>(model.rowCount()), DeviceListModel::MAX_ROWS);
    EXPECT_EQ(model.text(0, 0), QString::number(DeviceListModel::MAX_ROWS - 1));
    EXPECT_EQ(model.text(model.rowCount() - 1, 0), "0");
    EXPECT_FALSE(model.insertAtTop(Row(0)));

    model.replaceRow(1, Row(7));
    const QStringList texts{model.text(1, 0), model.text(1, 1), model.text(1, 2), model.text(1, 3)};
    EXPECT_EQ(texts, (QStringList{"7", "温湿度模块", "020000000007", "258"}));
    ASSERT_NE(model.module(1), nullptr);
    EXPECT_EQ(*model.module(1), Row(7));
    model.replaceRow(model.rowCount(), Row(8)); // outside: nothing
    EXPECT_EQ(model.text(model.rowCount(), 0), "");
    EXPECT_EQ(model.module(model.rowCount()), nullptr);
    EXPECT_EQ(model.module(-1), nullptr);

    // Emptied, rows waiting included, it takes rows again.
    model.removeAllRows();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.insertAtTop(Row(1)));
    model.removeAllRows();
    Settle(50ms);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(InfoLogLimits, KeepsTheNewestLinesAndOneLineSayingThatOlderOnesWentAway) {
    TestApp();
    QPlainTextEdit edit;
    InfoLog log;
    log.attach(&edit);
    const size_t written = InfoLog::MAX_LINES * 3;
    for (size_t n = 0; n < written; ++n)
        log.append("line " + std::to_string(n) + "\r\n");
    log.refresh();

    const std::string& text = log.text();
    const std::string note =
        "信息提示区只保留最新的 " + std::to_string(InfoLog::MAX_LINES) + " 行，更早的已删除\r\n";
    EXPECT_EQ(text.find(note), text.rfind(note));
    ASSERT_NE(text.find(note), std::string::npos);
    EXPECT_TRUE(text.ends_with("line " + std::to_string(written - 1) + "\r\n"));
    EXPECT_EQ(text.find("line 0\r\n"), std::string::npos);
    const auto lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_GE(lines, InfoLog::MAX_LINES);
    EXPECT_LE(lines, InfoLog::MAX_LINES + 600);

    // The edit catches up a slice per turn and ends showing the same lines.
    const QString last = QString::fromStdString("line " + std::to_string(written - 1));
    ASSERT_TRUE(WaitFor([&] { return edit.toPlainText().endsWith(last + "\n"); }));
    EXPECT_LE(static_cast<size_t>(edit.blockCount()), InfoLog::MAX_LINES + 600);
    EXPECT_TRUE(Shown(text).endsWith(edit.toPlainText().right(1000)));

    // A clear starts over, and the note is written again at the next overflow.
    log.clear();
    for (size_t n = 0; n < InfoLog::MAX_LINES * 2; ++n)
        log.append("again\r\n");
    EXPECT_NE(log.text().find(note), std::string::npos);
}

} // namespace
} // namespace velqor::apptest
