#pragma once
// Shared by the window tests: the offscreen application, a message box recorder,
// waiting for queued work, and a raw listener on the configuration port. Every
// binary that uses them runs in its own network namespace (NETNS).

#include "FileDialogs.h"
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
#include <ostream>
#include <string>
#include <vector>

// gtest shows a QString as its text, not as UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velqor::apptest {

using namespace std::chrono_literals;
using test::QUIET;
using test::WAIT;

// The one QApplication of the test process, on the offscreen platform.
QApplication& TestApp();
// The window's settings file, in the tests' own folder, and its removal.
QString SettingsFile();
void ForgetSettings();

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
    void open(QWidget* owner, const QString& caption, const QString& text, Icon icon,
              std::function<void()> onClosed) override {
        boxes.push_back({owner, caption, text, icon});
        m_closers.push_back(std::move(onClosed));
        if (closeAtOnce)
            closeAll();
    }
    bool ask(QWidget*, const QString&, const QString& question) override {
        questions.push_back(question);
        return answer;
    }
    // Closes the boxes still open, oldest first, as the user's OK would.
    void closeAll() {
        while (!m_closers.empty()) {
            auto closer = std::move(m_closers.front());
            m_closers.erase(m_closers.begin());
            if (closer)
                closer();
        }
    }
    size_t openBoxes() const { return m_closers.size(); }

    std::vector<ShownBox> boxes;
    std::vector<QString> questions;
    bool answer = true;      // what every question is answered
    bool closeAtOnce = true; // each box is closed as soon as it opens

private:
    std::vector<std::function<void()>> m_closers;
};

// File dialogs answered by the test: the answers given, the captions asked.
class AnsweringFileDialogs : public FileDialogs {
public:
    QString saveFileName(QWidget*, const QString& caption, const QString&,
                         const QString&) override {
        captions.push_back(caption);
        return saveAs;
    }
    QStringList openFileNames(QWidget*, const QString& caption, const QString&) override {
        captions.push_back(caption);
        return open;
    }
    QString folder(QWidget*, const QString& caption) override {
        captions.push_back(caption);
        return folderName;
    }

    QString saveAs;
    QStringList open;
    QString folderName;
    std::vector<QString> captions;
};

// A window built and shown as the application does it, without its modal loop.
std::unique_ptr<MainWindow>
OpenWindow(MessageBoxes& boxes, MainWindow::HostAddressSource hosts = {}, WindowTiming timing = {});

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
    // What has arrived by now, events processed first: no waiting. A frame the
    // window sends while it handles an event is on loopback before it returns.
    std::vector<Datagram> take();

private:
    net::UdpSocket m_socket;
    bool m_ok = false;
};

// Requests (lead 0xAA) the listener saw, of one command or of any (0).
std::vector<std::vector<uint8_t>> Requests(PortListener& wire, uint8_t command = 0);
// The requests among these datagrams, of one command or of any (0).
std::vector<std::vector<uint8_t>> RequestsIn(const std::vector<PortListener::Datagram>& datagrams,
                                             uint8_t command = 0);

// Sends one datagram from an ephemeral port to 127.0.0.1:1901.
bool SendToWindow(const std::vector<uint8_t>& bytes);

// The namespace has nothing but loopback, so adding addresses is safe.
bool OnlyLoopback();
bool AddLoopbackAddress(const std::string& cidr);

uint32_t Ipv4(unsigned a, unsigned b, unsigned c, unsigned d);

} // namespace velqor::apptest
