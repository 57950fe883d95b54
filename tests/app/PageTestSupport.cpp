/*
 * Drives the application's main window from tests as a user would, by mouse clicks, key presses
 * and input-method commits, beside simulated modules or with none. A test opens the window first,
 * then searches, chooses a module and works the pages' controls; the fixture holds window,
 * simulator and clock between these steps. Log checks wait in real time, or by advancing the fake
 * clock when the window was opened on one. The free functions at the end prepare options and
 * values for tests to compare.
 */
#include "PageTestSupport.h"

#include <QInputMethodEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

namespace velqor::apptest {

void PageTest::TearDown() {
    // The window goes first, so the simulator is still running while the window is torn down.
    window.reset();
    if (simulator)
        simulator->stop();
}

// Given nullopt, a simulator already begun by StartSimulator keeps running beside the new window.
void PageTest::Open(std::optional<sim::SimOptions> simulated, bool onFakeClock) {
    TestApp();
    if (simulated) {
        ASSERT_NO_FATAL_FAILURE(StartSimulator(*simulated));
    }
    WindowTiming timing;
    if (onFakeClock) {
        // The fixture and the window share this clock: AsTimePasses advances it, and LogReads
        // takes a non-null pointer to mean fake time.
        clock = std::make_shared<test::FakeClock>();
        timing.clock = clock;
    }
    window = OpenWindow(boxes, {}, timing);
}

void PageTest::StartSimulator(sim::SimOptions simulated) {
    simulated.quiet = true;
    simulator = std::make_unique<sim::SimServer>(simulated);
    std::string error;
    // A fatal assertion returns from this function only, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(simulator->start(&error)) << error;
}

bool PageTest::SendToSimulator(const std::vector<uint8_t>& request) {
    // Read before sending, so that a request handled at once still counts: with 3 handled so far,
    // the wait is for the 4th.
    const uint64_t handled = simulator->stats().requests;
    return !window && SendToWindow(request) && simulator->waitForRequests(handled + 1, WAIT);
}

void PageTest::OpenAndChoose(const sim::SimOptions& simulated, size_t index, bool onFakeClock) {
    ASSERT_NO_FATAL_FAILURE(Open(simulated, onFakeClock));
    Search();
    ASSERT_NO_FATAL_FAILURE(Choose(Module(index).mac));
}

void PageTest::OpenOffline(bool onFakeClock) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt, onFakeClock));
    Search();
    ASSERT_FALSE(window->exchange().transport().boundInterfaceNames().empty());
    DeviceEntry chosen;
    chosen.mac = CHOSEN;
    chosen.addressText = "192.168.0.9";
    chosen.address = Ipv4(192, 168, 0, 9);
    chosen.name = "offline";
    window->chosen().choose(chosen);
    // As a read of the chosen module would leave them: taking input.
    window->networkPage()->setValuesEnabled(true);
    window->devicePage()->setValuesEnabled(true);
}

void PageTest::ClickSearch() {
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
}

void PageTest::Search() {
    ClickSearch();
    if (simulator) {
        const auto count = static_cast<int>(simulator->snapshot().size());
        ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == count; }));
    }
    // Its summary line now, not later among the lines a test checks; no more rounds.
    window->stopSearch();
}

void PageTest::Choose(const Mac& mac) {
    auto* list = Child<QTreeView>(*window, "deviceList");
    const QString text = QString::fromStdString(MacListText(mac));
    int row = -1;
    for (int r = 0; r < window->deviceListModel().rowCount(); ++r)
        if (window->deviceListModel().text(r, 2) == text)
            row = r;
    // Still -1 when no row's column 2 shows this MAC.
    ASSERT_GE(row, 0) << text.toStdString();
    // The row number found in deviceListModel is used on the view's own model, so both must number
    // their rows alike.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(window->chosen().selectedDeviceMac, mac);
    // The whole log is compared, so any line logged earlier makes this fail.
    ASSERT_TRUE(LogReads("读取参数...\r\n读取网络参数成功！\r\n"));
}

sim::SimModule PageTest::Module(size_t index) const {
    return simulator->snapshot().at(index);
}

void PageTest::Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
        } else {
            // Chinese text comes from an input method, committed character by character.
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(edit, &commit);
        }
    }
    // Catches characters the edit refused or changed, such as by a validator or a length limit.
    ASSERT_EQ(edit->text(), text);
}

void PageTest::Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void PageTest::ShowTab(int index) {
    auto* tabs = Child<QTabWidget>(*window, "pageTabs");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    ASSERT_EQ(tabs->currentIndex(), index);
}

bool PageTest::LogReads(const std::string& text) {
    const auto reads = [&] { return window->infoLog().text() == text; };
    const bool ok = clock ? AsTimePasses(reads) : WaitFor(reads);
    // Repeats the comparison so that a failure prints the text actually logged.
    EXPECT_EQ(window->infoLog().text(), text);
    return ok;
}

// The condition is tested before each step, so one that already holds costs no fake time. Steps
// are whole: a span of 25 ms advances the clock three times, 30 ms in all.
bool PageTest::AsTimePasses(const std::function<bool()>& pred, std::chrono::milliseconds span) {
    EXPECT_TRUE(clock) << "the window runs on the steady clock";
    // EXPECT_TRUE does not return, and the loop below dereferences the clock.
    if (!clock)
        return false;
    // Steps far shorter than a settle time, and many turns of the event loop to
    // a reply time-out: a datagram the test sent is taken long before it.
    constexpr auto STEP = std::chrono::milliseconds(10);
    for (auto passed = std::chrono::milliseconds(0); passed < span; passed += STEP) {
        if (pred())
            return true;
        Settle(std::chrono::milliseconds(1)); // one turn of the event loop
        clock->advance(STEP);
    }
    // Sees what the last advance brought about.
    return pred();
}

sim::SimOptions Modules(size_t count) {
    sim::SimOptions options;
    options.modules = count;
    return options;
}

// Swaps the suffix: "modeCombo" gives "modeLabel", while "okButton", with neither suffix, gives
// "okButtonLabel".
std::string LabelNameOf(std::string_view control) {
    for (const std::string_view suffix : {"Edit", "Combo"})
        if (control.ends_with(suffix))
            return std::string(control.substr(0, control.size() - suffix.size())) + "Label";
    // No such label: the lookup fails instead of finding some other label.
    return std::string(control) + "Label";
}

// The page must be an ancestor of w, as mapTo requires.
QRect InPage(const QWidget& page, const QWidget* w) {
    return QRect(w->mapTo(&page, QPoint(0, 0)), w->size());
}

NetParamRecord RecordOf(const std::vector<uint8_t>& writeNetRequest) {
    NetParamRecord record;
    // A request of any other size is not copied from, and the record is returned as constructed.
    if (writeNetRequest.size() == NET_FRAME_SIZE)
        std::copy_n(writeNetRequest.begin() + NET_FRAME_RECORD_OFFSET, NET_RECORD_SIZE,
                    record.bytes.begin());
    return record;
}

} // namespace velqor::apptest
