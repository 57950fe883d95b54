#pragma once
// Shared by the window tests: the offscreen application, a message box recorder,
// waiting for queued work, and a raw listener on the configuration port. Every
// binary that uses them runs in its own network namespace (NETNS).

#include "MainWindow.h"
#include "MessageBoxes.h"

#include "UdpSocket.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velqor::apptest {

using namespace std::chrono_literals;

// Only reached when a test fails.
inline constexpr auto WAIT = 5s;

// The one QApplication of the test process, on the offscreen platform.
QApplication& TestApp();

// Processes events until pred holds or the time is up; returns pred().
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = WAIT);
// Processes events for a while, for checks that something does NOT happen.
void Settle(std::chrono::milliseconds time = 300ms);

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
    std::vector<Datagram> drain(std::chrono::milliseconds quiet = 300ms);

private:
    net::UdpSocket m_socket;
    bool m_ok = false;
};

// Sends one datagram from an ephemeral port to 127.0.0.1:1901.
bool SendToWindow(const std::vector<uint8_t>& bytes);

// The namespace has nothing but loopback, so adding addresses is safe.
bool OnlyLoopback();
bool AddLoopbackAddress(const std::string& cidr);

uint32_t Ipv4(unsigned a, unsigned b, unsigned c, unsigned d);

} // namespace velqor::apptest
