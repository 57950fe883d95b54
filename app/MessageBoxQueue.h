#pragma once
// The window's message boxes in line: one open at a time, the next when it is
// closed, and none blocks, so replies go on while a box shows.

#include "MessageBoxes.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>

class QWidget;

class MessageBoxQueue {
public:
    // boxes and owner outlive the queue; closed runs after each box is closed.
    MessageBoxQueue(MessageBoxes& boxes, QWidget& owner, std::function<void()> closed);

    void open(const QString& caption, const QString& text, MessageBoxes::Icon icon);
    // As open(), unless a box with this text is open or waiting already.
    void openOnce(const QString& caption, const QString& text, MessageBoxes::Icon icon);

private:
    struct WaitingBox {
        QString caption;
        QString text;
        MessageBoxes::Icon icon = MessageBoxes::Icon::None;
    };
    void openNext();

    MessageBoxes& m_boxes;
    QWidget& m_owner;
    std::function<void()> m_closed;
    std::deque<WaitingBox> m_waiting;
    std::optional<WaitingBox> m_open;
};
