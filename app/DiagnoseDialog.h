#pragma once
// "诊断...": velqorctl doctor's checks and fixes in the window. The checks run
// on a thread of the dialog's own and are shown as they come, as plain text;
// "停止" and closing end a run at once, and "复制" puts the findings on the
// clipboard.

#include "DoctorProbe.h"

#include <QDialog>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ThreadWake;

namespace Ui {
class DiagnoseDialog;
}

class DiagnoseDialog : public QDialog {
    Q_OBJECT
public:
    explicit DiagnoseDialog(DoctorProbeMaker probes, QWidget* parent = nullptr);
    // Stops a run that goes on and waits for its thread, which the stop ends.
    ~DiagnoseDialog() override;

    // The window's dialog, made once and raised after, running its checks.
    static void ShowFor(QWidget* window);
    // The probes ShowFor's dialogs run; tests hand in their own. Empty: the system's.
    static void UseProbes(DoctorProbeMaker probes);

    void startChecks();
    void stopChecks();
    bool running() const { return m_running; }
    // The findings as shown, and as "复制" copies them.
    QString findingsText() const;

Q_SIGNALS:
    void checkShown();
    void checksEnded();

protected:
    void done(int result) override;

private:
    void takeArrived();
    void showCheck(const velqor::diagnose::Check& check);
    void end();
    void updateState();

    std::unique_ptr<Ui::DiagnoseDialog> m_ui;
    DoctorProbeMaker m_probes;
    std::unique_ptr<DoctorProbe> m_probe;
    std::thread m_worker;
    // What the worker hands over, under the mutex, taken on a wake.
    std::unique_ptr<ThreadWake> m_wake;
    std::mutex m_arrivedMutex;
    std::vector<velqor::diagnose::Check> m_arrived;
    bool m_runEnded = false;
    bool m_running = false;
    bool m_stopped = false;
    size_t m_problems = 0;
    size_t m_warnings = 0;
    QString m_text; // never read back from the view
};
