#pragma once
// The window's long run (the list's check, a report, a backup of many): one at
// a time, with its progress bar and "停止", which stops it once.

#include <QObject>

#include <cstddef>
#include <functional>

class InfoArea;
class QProgressBar;
class QPushButton;

class LongRun : public QObject {
    Q_OBJECT
public:
    // bar, stopButton and info outlive the run.
    LongRun(QProgressBar& bar, QPushButton& stopButton, InfoArea& info);

    // Shows the bar at 0 of total; "停止" runs stop. False, with a line saying
    // why, while another run goes on.
    bool begin(size_t total, std::function<void()> stop);
    void progress(size_t ended, size_t total);
    void end();
    [[nodiscard]] bool running() const { return static_cast<bool>(m_stop); }

private:
    void stop();

    QProgressBar& m_bar;
    QPushButton& m_stopButton;
    InfoArea& m_info;
    // What "停止" stops while the run goes on.
    std::function<void()> m_stop;
};
