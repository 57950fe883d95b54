#include "AppTestSupport.h"

#include "ConfigFrame.h"
#include "HostAddresses.h"

#include <QPlainTextEdit>
#include <QTest>

#include <cstdlib>
#include <thread>

namespace velqor::apptest {

QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "velqor_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

void Settle(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(2ms);
    }
}

std::unique_ptr<MainWindow> OpenWindow(MessageBoxes& boxes, MainWindow::HostAddressSource hosts) {
    TestApp();
    auto window = std::make_unique<MainWindow>(boxes, std::move(hosts));
    window->start();
    window->show();
    QCoreApplication::processEvents();
    return window;
}

QString Shown(const std::string& infoLog) {
    return QString::fromStdString(infoLog).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString InfoAreaText(QWidget& window) {
    return Child<QPlainTextEdit>(window, "infoArea")->toPlainText();
}

PortListener::PortListener() {
    m_ok = m_socket.open() && m_socket.setReuseAddress(true) && m_socket.setBroadcast(true) &&
           m_socket.bind(net::Endpoint{net::ANY_ADDRESS, CONFIG_PORT});
}

std::vector<PortListener::Datagram> PortListener::drain(std::chrono::milliseconds quiet) {
    std::vector<Datagram> out;
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - last < quiet) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        uint8_t buffer[MAX_DATAGRAM];
        Datagram d;
        while (const auto n = m_socket.receiveFrom(buffer, &d.sender)) {
            d.bytes.assign(buffer, buffer + std::min(*n, sizeof buffer));
            out.push_back(d);
            last = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(2ms);
    }
    return out;
}

bool SendToWindow(const std::vector<uint8_t>& bytes) {
    net::UdpSocket socket;
    return socket.open() &&
           socket.sendTo(bytes, net::Endpoint{net::LOOPBACK_ADDRESS, CONFIG_PORT}) ==
               static_cast<long>(bytes.size());
}

bool OnlyLoopback() {
    for (const auto& a : net::ListHostAddresses())
        if (!a.loopback)
            return false;
    return true;
}

bool AddLoopbackAddress(const std::string& cidr) {
    return std::system(("ip addr add " + cidr + " dev lo >/dev/null 2>&1").c_str()) == 0;
}

uint32_t Ipv4(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

} // namespace velqor::apptest

// fontconfig keeps caches for the life of the process; with the sanitizer build
// they would read as leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
