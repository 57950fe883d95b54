/*
 * Lets one long operation at a time use the progress bar and the stop button. A non-empty m_stop
 * is both the mark of a run and what the button calls: begin() stores it, and end() clears it so
 * that the next begin() gets through.
 */
#include "LongRun.h"

#include "PageHost.h"

#include <QProgressBar>
#include <QPushButton>

#include <utility>

LongRun::LongRun(QProgressBar& bar, QPushButton& stopButton, InfoArea& info)
    : m_bar(bar), m_stopButton(stopButton), m_info(info) {
    m_bar.hide();
    m_stopButton.hide();
    connect(&m_stopButton, &QPushButton::clicked, this, [this] { stop(); });
}

bool LongRun::begin(size_t total, std::function<void()> stop) {
    if (m_stop) {
        m_info.append(InfoLine(tr("请等正在进行的检测、报告或备份结束，或点击\"停止\"")));
        m_info.refresh();
        return false;
    }
    // Must not be empty, or running() would stay false and a second begin() would be let in.
    m_stop = std::move(stop);
    m_bar.setRange(0, static_cast<int>(total));
    m_bar.setValue(0);
    m_bar.show();
    m_stopButton.setEnabled(true);
    m_stopButton.show();
    return true;
}

void LongRun::progress(size_t ended, size_t total) {
    m_bar.setRange(0, static_cast<int>(total));
    m_bar.setValue(static_cast<int>(ended));
}

void LongRun::end() {
    m_stop = nullptr;
    m_bar.hide();
    m_stopButton.hide();
}

void LongRun::stop() {
    if (!m_stop)
        return;
    m_stopButton.setEnabled(false);
    m_info.append(InfoLine(tr("正在进行的设备完成后停止...")));
    m_info.refresh();
    // A copy: the run may end, and clear m_stop, while it stops.
    const std::function<void()> stop = m_stop;
    stop();
}
