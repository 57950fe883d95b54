#pragma once
// Shared by the page tests: a window beside simulated modules (or beside none),
// the pages' controls by object name, typing, and the requests seen on the wire.

#include "AppTestSupport.h"

#include "FakeClock.h"

#include "DevicePage.h"
#include "Mac.h"
#include "NetworkPage.h"
#include "SimServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace velqor::apptest {

class PageTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the simulated modules (when given) and opens the window: on the
    // fake clock when asked, so that time-outs pass when the test says so.
    void Open(std::optional<sim::SimOptions> simulated, bool onFakeClock = false);
    // Starts the simulated modules alone: a test may change them over the wire
    // (SendToSimulator) before Open(std::nullopt) opens the window.
    void StartSimulator(sim::SimOptions simulated);
    // Sends a request to the simulated modules and waits until it is handled.
    // Only while no window runs: it listens on the same port.
    [[nodiscard]] bool SendToSimulator(const std::vector<uint8_t>& request);
    // Opens the window beside the simulated modules (on the fake clock when
    // asked), searches and chooses the module at index.
    void OpenAndChoose(const sim::SimOptions& simulated, size_t index, bool onFakeClock = false);

    // The window alone, its adapter slot bound by a search nobody answers, and
    // CHOSEN as the chosen module, the pages taking input as after its reads.
    void OpenOffline(bool onFakeClock = false);

    // Clicks "搜索"; with modules running, waits until all of them are listed;
    // then ends the search.
    void Search();
    // Clicks "搜索" and leaves the search listing.
    void ClickSearch();
    // Double-clicks the row of this MAC and waits until its record is shown.
    void Choose(const Mac& mac);
    // The module as the simulator holds it now.
    sim::SimModule Module(size_t index) const;

    template <typename T> T* Net(const char* name) {
        T* w = Child<T>(*window->networkPage(), name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    template <typename T> T* Device(const char* name) {
        T* w = Child<T>(*window->devicePage(), name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Replaces the edit's text by typing; the edit must take typing.
    static void Type(QLineEdit* edit, const QString& text);
    static void Click(QPushButton* button);
    void ShowTab(int index);

    // The InfoLog text once it reads exactly this (false after the wait). On the
    // fake clock time passes meanwhile, up to 20 s: what a time-out or a settle
    // time ends, ends.
    bool LogReads(const std::string& text);
    // Moves the fake clock on a little each turn until pred holds or span has passed.
    bool AsTimePasses(const std::function<bool()>& pred,
                      std::chrono::milliseconds span = std::chrono::seconds(20));

    RecordingBoxes boxes;
    std::shared_ptr<test::FakeClock> clock; // when the window runs on one
    std::unique_ptr<sim::SimServer> simulator;
    std::unique_ptr<MainWindow> window;
};

// Options for count simulated modules.
sim::SimOptions Modules(size_t count);

// The label beside an edit or combo box: "staticIpEdit" has "staticIpLabel".
std::string LabelNameOf(std::string_view control);

// Where w lies in page's coordinates, inside groups or not.
QRect InPage(const QWidget& page, const QWidget* w);

// The 300 record bytes of a CMD_WRITE_NET request.
NetParamRecord RecordOf(const std::vector<uint8_t>& writeNetRequest);

} // namespace velqor::apptest
