#pragma once
// Shared by the window tests: the offscreen application, a message box recorder,
// waiting for queued work, and a raw listener on the configuration port. Every
// binary that uses them runs in its own network namespace (NETNS).

#include "MainWindow.h"
#include "MessageBoxes.h"

#include "Mac.h"
#include "UdpSocket.h"

#include "Wait.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velqor::apptest {

using namespace std::chrono_literals;
using test::QUIET;
using test::WAIT;

// The one QApplication of the test process, on the offscreen platform.
QApplication& TestApp();

// The shared waits, processing events meanwhile: until pred holds (returns
// pred()), and for a while, for checks that something does NOT happen.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = WAIT);
void Settle(std::chrono::milliseconds time = QUIET);

struct ShownBox {
    QWidget* owner = nullptr;
    QString caption;
    QString text;
    MessageBoxes::Icon icon = MessageBoxes::Icon::None;
};

class RecordingBoxes : public MessageBoxes {
public:
    void show(QWidget* owner, const QString& caption, const QString& text, Icon icon) override {
        boxes.push_back({owner, caption, text, icon});
        if (whileOpen)
            whileOpen(boxes.back());
    }
    std::vector<ShownBox> boxes;
    // Runs while the box would be open.
    std::function<void(const ShownBox&)> whileOpen;
};

// A window built and shown as the application does it, without its modal loop.
std::unique_ptr<MainWindow> OpenWindow(MessageBoxes& boxes,
                                       MainWindow::HostAddressSource hosts = {});

// A test with the window opened before it, its message boxes recorded.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { window = OpenWindow(boxes); }

    RecordingBoxes boxes;
    std::unique_ptr<MainWindow> window;
};

// The module the window tests choose when no simulator answers.
inline const Mac CHOSEN{0x02, 0x00, 0x00, 0x12, 0x34, 0x56};

template <typename T> T* Child(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// What the information area shows for an InfoLog text: "\r\n" as line breaks.
QString Shown(const std::string& infoLog);
QString InfoAreaText(QWidget& window);

// Listens on 0.0.0.0:1901 beside the window (SO_REUSEADDR), to see what goes on
// the wire.
class PortListener {
public:
    PortListener();
    bool ok() const { return m_ok; }
    struct Datagram {
        std::vector<uint8_t> bytes;
        net::Endpoint sender;
    };
    // Everything received until nothing more arrives for quiet, processing events.
    std::vector<Datagram> drain(std::chrono::milliseconds quiet = QUIET);

private:
    net::UdpSocket m_socket;
    bool m_ok = false;
};

// Requests (lead 0xAA) the listener saw, of one command or of any (0).
std::vector<std::vector<uint8_t>> Requests(PortListener& wire, uint8_t command = 0);

// Sends one datagram from an ephemeral port to 127.0.0.1:1901.
bool SendToWindow(const std::vector<uint8_t>& bytes);

// The namespace has nothing but loopback, so adding addresses is safe.
bool OnlyLoopback();
bool AddLoopbackAddress(const std::string& cidr);

uint32_t Ipv4(unsigned a, unsigned b, unsigned c, unsigned d);

} // namespace velqor::apptest
