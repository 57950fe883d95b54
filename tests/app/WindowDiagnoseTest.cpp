// The window's diagnosis on probes of the test's own: the findings are shown
// and copied as plain text, one dialog per window, and a stop or a close ends
// a run that is still going at once.

#include "AppTestSupport.h"

#include "DiagnoseDialog.h"
#include "SimServer.h"
#include "UiLanguage.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velqor::apptest {
namespace {

using diagnose::Check;
using diagnose::CheckStatus;

// What a probe went through, seen by the test after the probe is gone.
struct ProbeLife {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopCame = false;
    bool returned = false;
};

// Hands over its checks; with hold, waits after them for the stop (a minute
// at most, so that a dialog that never stops fails instead of hanging), then
// hands over what a stopped probe still makes.
class FakeProbe : public DoctorProbe {
public:
    FakeProbe(std::vector<Check> checks, bool hold, std::vector<Check> afterStop,
              std::shared_ptr<ProbeLife> life)
        : m_checks(std::move(checks)), m_hold(hold), m_afterStop(std::move(afterStop)),
          m_life(std::move(life)) {}

    void run(const Found& found) override {
        for (const Check& c : m_checks)
            found(c);
        if (m_hold) {
            std::unique_lock lock(m_life->mutex);
            m_life->stopped.wait_for(lock, 60s, [&] { return m_life->stopCame; });
        }
        for (const Check& c : m_afterStop)
            found(c);
        std::lock_guard lock(m_life->mutex);
        m_life->returned = true;
    }
    void stop() override {
        std::lock_guard lock(m_life->mutex);
        m_life->stopCame = true;
        m_life->stopped.notify_all();
    }

private:
    std::vector<Check> m_checks;
    bool m_hold;
    std::vector<Check> m_afterStop;
    std::shared_ptr<ProbeLife> m_life;
};

// Findings as a system could word them: names from outside hold markup.
const std::vector<Check> FINDINGS{
    {"adapters", CheckStatus::Ok, "eth0 10.0.0.5 (searched in this order)", ""},
    {"firewall", CheckStatus::Problem,
     "nftables drops UDP 1901 arriving on <b>eth0</b>: rule \"<img src=x>\" &amp; more",
     "sudo nft add rule inet '<i>t</i>' input udp dport 1901 accept"},
    {"rp_filter", CheckStatus::Warning, "strict reverse-path filtering on <a href=\"x\">wl0</a>",
     "make it loose"},
};

class WindowDiagnose : public WindowTest {
protected:
    void TearDown() override { DiagnoseDialog::UseProbes({}); }

    // Every run from now on, in a dialog open or opened later, is a FakeProbe
    // with these.
    void useProbes(std::vector<Check> checks, bool hold, std::vector<Check> afterStop = {}) {
        m_checks = std::move(checks);
        m_hold = hold;
        m_afterStop = std::move(afterStop);
        DiagnoseDialog::UseProbes([this] {
            lives.push_back(std::make_shared<ProbeLife>());
            return std::make_unique<FakeProbe>(m_checks, m_hold, m_afterStop, lives.back());
        });
    }
    DiagnoseDialog* dialog() {
        return window->findChild<DiagnoseDialog*>(QString(), Qt::FindDirectChildrenOnly);
    }
    QString state() { return Child<QLabel>(*dialog(), "diagnoseStateLabel")->text(); }
    QString shown() { return Child<QPlainTextEdit>(*dialog(), "diagnoseFindings")->toPlainText(); }

    std::vector<std::shared_ptr<ProbeLife>> lives;

private:
    std::vector<Check> m_checks;
    bool m_hold = false;
    std::vector<Check> m_afterStop;
};

TEST_F(WindowDiagnose, ShowsEachFindingAsPlainTextAndCopiesThem) {
    useProbes(FINDINGS, false);
    auto* button = Child<QPushButton>(*window, "diagnoseButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "诊断");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !dialog()->running(); }));

    const QString expected =
        "[正常] 网卡\n"
        "eth0 10.0.0.5 (searched in this order)\n"
        "\n"
        "[问题] 防火墙\n"
        "nftables drops UDP 1901 arriving on <b>eth0</b>: rule \"<img src=x>\" &amp; more\n"
        "解决方法：sudo nft add rule inet '<i>t</i>' input udp dport 1901 accept\n"
        "\n"
        "[警告] 反向路径过滤（rp_filter）\n"
        "strict reverse-path filtering on <a href=\"x\">wl0</a>\n"
        "解决方法：make it loose\n";
    EXPECT_EQ(dialog()->findingsText(), expected);
    // The view shows the same characters: no tag was taken for markup.
    EXPECT_EQ(shown(), expected);
    auto* stateLabel = Child<QLabel>(*dialog(), "diagnoseStateLabel");
    EXPECT_EQ(stateLabel->textFormat(), Qt::PlainText);
    EXPECT_TRUE(state().startsWith("检查完成：1 个问题，1 个警告")) << state().toStdString();

    for (const char* name : {"diagnoseFindings", "diagnoseAgainButton", "diagnoseStopButton",
                             "diagnoseCopyButton", "diagnoseCloseButton"})
        EXPECT_FALSE(Child<QWidget>(*dialog(), name)->accessibleName().isEmpty()) << name;

    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(Child<QPushButton>(*dialog(), "diagnoseCopyButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    // The window's menu reaches the same dialog; no second one runs.
    QAction* action = nullptr;
    for (QAction* a : window->actions())
        if (a->objectName() == "diagnoseAction")
            action = a;
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(window->findChildren<DiagnoseDialog*>().size(), 1);
    EXPECT_EQ(lives.size(), 1u);
}

TEST_F(WindowDiagnose, ClosingMidRunStopsTheProbeAndEnds) {
    useProbes({FINDINGS[0]}, true);
    QTest::mouseClick(Child<QPushButton>(*window, "diagnoseButton"), Qt::LeftButton);
    QPointer<DiagnoseDialog> open = dialog();
    ASSERT_TRUE(open);
    ASSERT_TRUE(WaitFor([&] { return !open->findingsText().isEmpty(); }));
    EXPECT_TRUE(open->running());
    EXPECT_EQ(state(), "正在检查...");
    ASSERT_EQ(lives.size(), 1u);

    QTest::mouseClick(Child<QPushButton>(*open, "diagnoseCloseButton"), Qt::LeftButton);
    {
        std::lock_guard lock(lives[0]->mutex);
        EXPECT_TRUE(lives[0]->stopCame); // at the close, not only once the dialog goes
    }
    // Closed is gone: the dialog's end waited for the probe's thread.
    ASSERT_TRUE(WaitFor([&] { return open.isNull(); }));
    {
        std::lock_guard lock(lives[0]->mutex);
        EXPECT_TRUE(lives[0]->returned);
    }

    // Opened again, it runs afresh; the window's end stops this run too.
    QTest::mouseClick(Child<QPushButton>(*window, "diagnoseButton"), Qt::LeftButton);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->running());
    ASSERT_EQ(lives.size(), 2u);
    window.reset();
    std::lock_guard lock(lives[1]->mutex);
    EXPECT_TRUE(lives[1]->stopCame);
    EXPECT_TRUE(lives[1]->returned);
}

TEST_F(WindowDiagnose, AStopKeepsWhatWasCheckedAndAnotherRunStartsAfresh) {
    const Check late{"firewall", CheckStatus::Warning, "cannot tell: nft was stopped", ""};
    useProbes({FINDINGS[0]}, true, {late});
    DiagnoseDialog::ShowFor(window.get());
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !dialog()->findingsText().isEmpty(); }));
    auto* again = Child<QPushButton>(*dialog(), "diagnoseAgainButton");
    auto* stop = Child<QPushButton>(*dialog(), "diagnoseStopButton");
    EXPECT_FALSE(again->isEnabled());
    ASSERT_TRUE(stop->isEnabled());

    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialog()->running(); }));
    // What the stopped probe still made is not shown as a finding.
    EXPECT_EQ(dialog()->findingsText(), "[正常] 网卡\neth0 10.0.0.5 (searched in this order)\n");
    EXPECT_EQ(state(), "已停止：0 个问题，0 个警告（只含停止前完成的检查）");
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_TRUE(again->isEnabled());

    useProbes(FINDINGS, false);
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialog()->running(); }));
    EXPECT_TRUE(dialog()->findingsText().startsWith("[正常] 网卡\n"));
    EXPECT_TRUE(dialog()->findingsText().endsWith("解决方法：make it loose\n"));
    EXPECT_TRUE(state().startsWith("检查完成：1 个问题，1 个警告")) << state().toStdString();
}

TEST_F(WindowDiagnose, SpeaksEnglishAroundDoctorsOwnWords) {
    QTranslator windowTexts, qtTexts;
    ASSERT_TRUE(InstallUiLanguage(TestApp(), UiLanguage::English, windowTexts, qtTexts));
    // A dialog of its own, on the probes handed to it.
    DiagnoseDialog own([&] {
        lives.push_back(std::make_shared<ProbeLife>());
        return std::make_unique<FakeProbe>(std::vector<Check>{FINDINGS[1]}, false,
                                           std::vector<Check>{}, lives.back());
    });
    own.startChecks();
    ASSERT_TRUE(WaitFor([&] { return !own.running(); }));
    EXPECT_EQ(own.windowTitle(), "Diagnose");
    EXPECT_EQ(own.findingsText(), "[Problem] Firewall\n" +
                                      QString::fromStdString(FINDINGS[1].message) +
                                      "\nFix: " + QString::fromStdString(FINDINGS[1].fix) + "\n");
    EXPECT_TRUE(Child<QLabel>(own, "diagnoseStateLabel")
                    ->text()
                    .startsWith("Checks done. Problems: 1, warnings: 0"));
    EXPECT_EQ(Child<QPushButton>(own, "diagnoseCopyButton")->text(), "Copy");
    QCoreApplication::removeTranslator(&windowTexts);
    QCoreApplication::removeTranslator(&qtTexts);
}

// The window's own probe, in the test's namespace: velqorctl doctor's checks in
// its order, the live search hearing the simulated modules; stopped as the
// search is due, it ends without a search's finding.
TEST(WindowDoctorProbe, RunsDoctorsChecksInOrderAndEndsWhenStopped) {
    TestApp();
    auto server = std::make_unique<sim::SimServer>(sim::SimOptions{});
    ASSERT_TRUE(server->start());
    std::vector<Check> checks;
    MakeSystemDoctorProbe()->run([&](Check c) { checks.push_back(std::move(c)); });
    std::vector<std::string> names;
    for (const Check& c : checks)
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"adapters", "routes", "port", "queue", "firewall",
                                               "rp_filter", "search"}));
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.back().message, "3 modules answered one search through lo");
    EXPECT_EQ(checks.back().status, CheckStatus::Ok);

    server.reset();
    auto probe = MakeSystemDoctorProbe();
    names.clear();
    std::thread stopper;
    probe->run([&](Check c) {
        names.push_back(c.name);
        if (c.name == "rp_filter")
            stopper = std::thread([&] { probe->stop(); });
    });
    stopper.join();
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(names.back(), "rp_filter");
}

} // namespace
} // namespace velqor::apptest
