/*
 * Holds message boxes in order and shows them singly: m_open is the box on screen, and openNext()
 * runs again from its close callback.
 */
#include "MessageBoxQueue.h"

#include <algorithm>
#include <utility>

MessageBoxQueue::MessageBoxQueue(MessageBoxes& boxes, QWidget& owner, std::function<void()> closed)
    : m_boxes(boxes), m_owner(owner), m_closed(std::move(closed)) {}

void MessageBoxQueue::open(const QString& caption, const QString& text, MessageBoxes::Icon icon) {
    m_waiting.push_back(WaitingBox{caption, text, icon});
    if (!m_open)
        openNext();
}

// Compares the text alone; caption and icon do not count.
void MessageBoxQueue::openOnce(const QString& caption, const QString& text,
                               MessageBoxes::Icon icon) {
    const auto same = [&](const WaitingBox& box) { return box.text == text; };
    if ((m_open && same(*m_open)) || std::any_of(m_waiting.begin(), m_waiting.end(), same))
        return;
    open(caption, text, icon);
}

void MessageBoxQueue::openNext() {
    m_open.reset();
    if (m_waiting.empty())
        return;
    m_open = m_waiting.front();
    m_waiting.pop_front();
    m_boxes.open(&m_owner, m_open->caption, m_open->text, m_open->icon, [this] {
        // m_open still holds the closed box here, so a box that m_closed asks for waits in line
        // until openNext() below.
        if (m_closed)
            m_closed();
        openNext();
    });
}
