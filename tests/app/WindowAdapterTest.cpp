// "本机信息": the read-only address and port, and the adapter a search
// broadcasts from.

#include "AppTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

// Two adapters, both bindable inside the test's namespace.
std::vector<net::HostAddress> TwoAdapters() {
    return {net::HostAddress{Ipv4(127, 0, 0, 1), "lo", false, 0xFF000000},
            net::HostAddress{Ipv4(127, 0, 0, 2), "lab0", false, 0xFF000000}};
}

QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

TEST(WindowAdapters, SearchThroughAllAdaptersOrTheOneChosen) {
    RecordingBoxes boxes;
    auto window = OpenWindow(boxes, TwoAdapters);
    auto* combo = Child<QComboBox>(*window, "adapterCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->accessibleName(), "搜索网卡");
    // Entry 0 stands for all adapters, so the adapters start at 1 and index 2 below is lab0.
    EXPECT_EQ(Items(combo), (QStringList{"全部网卡", "lo  127.0.0.1", "lab0  127.0.0.2"}));
    EXPECT_EQ(combo->currentIndex(), 0);
    // The edit keeps the first address whatever is chosen.
    EXPECT_EQ(Child<QLineEdit>(*window, "localAddressEdit")->text(), "127.0.0.1");
    for (const char* name : {"localAddressEdit", "portEdit"}) {
        auto* edit = Child<QLineEdit>(*window, name);
        EXPECT_TRUE(edit->isReadOnly()) << name;
        // A read-only edit should look like part of the window, so its background must match the
        // window's colour.
        EXPECT_EQ(edit->palette().color(QPalette::Base), edit->palette().color(QPalette::Window))
            << name;
    }

    auto* search = Child<QPushButton>(*window, "searchButton");
    combo->setCurrentIndex(2);
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(window->exchange().transport().boundInterfaceNames(),
              (std::vector<std::string>{"lab0"}));
    // The choice stays through the search's new list of adapters.
    EXPECT_EQ(combo->currentText(), "lab0  127.0.0.2");

    // Going back to entry 0 must bind both adapters again; the earlier choice of lab0 must not
    // stick.
    combo->setCurrentIndex(0);
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(window->exchange().transport().boundInterfaceNames(),
              (std::vector<std::string>{"lo", "lab0"}));
}

TEST(WindowAdapters, AChosenAdapterThatIsGoneFallsBackToAll) {
    RecordingBoxes boxes;
    std::vector<net::HostAddress> hosts = TwoAdapters();
    // The window gets a function and not a fixed list. It captures hosts by reference, so a change
    // made to hosts later is what the next listing returns.
    auto window = OpenWindow(boxes, [&] { return hosts; });
    auto* combo = Child<QComboBox>(*window, "adapterCombo");
    combo->setCurrentIndex(2);
    // The combo still holds three entries here; the search is what lists the adapters again. Of 0,
    // 1 and 2 only 0 and 1 remain, so the chosen index no longer exists and the selection must
    // return to entry 0, with the search going out through lo alone.
    hosts.pop_back();
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    EXPECT_EQ(Items(combo), (QStringList{"全部网卡", "lo  127.0.0.1"}));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(window->exchange().transport().boundInterfaceNames(),
              (std::vector<std::string>{"lo"}));
}

} // namespace
} // namespace velqor::apptest
