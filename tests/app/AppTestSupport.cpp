/*
 * Gives the window tests one offscreen application, a fresh window for each test and a view of the
 * configuration port's traffic. TestApp redirects the settings folder before anything reads it,
 * and OpenWindow reaches it through ForgetSettings. Tests and window share a thread, so the waits
 * and the listener process Qt events themselves; otherwise the window would do nothing while a
 * test waits.
 */
#include "AppTestSupport.h"

#include "ConfigFrame.h"
#include "FontSets.h"
#include "HostAddresses.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstdlib>

namespace velqor::apptest {

QApplication& TestApp() {
    // QApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "velqor_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Has to be set before the QApplication is constructed, which is when Qt picks its
        // platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        UseFontSetFromEnvironment();
        // The window's settings stay in the tests' own folder.
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        return new QApplication(argc, argv);
    }();
    return *app;
}

QString SettingsFile() {
    // Ensures the redirected path is in place; without it this would name the user's real settings
    // file, which ForgetSettings would then delete.
    TestApp();
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "velqor", "velqor").fileName();
}

void ForgetSettings() {
    // The result is ignored, as there may be no file yet.
    QFile::remove(SettingsFile());
}

namespace {

void ProcessEvents() {
    // Returns as soon as nothing is pending, and after about 20 ms at the latest, so a busy queue
    // cannot hold up a wait's own time-out check.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return test::WaitFor(pred, timeout, ProcessEvents);
}

void Settle(std::chrono::milliseconds time) {
    test::Settle(time, ProcessEvents);
}

std::unique_ptr<MainWindow> OpenWindow(MessageBoxes& boxes, MainWindow::HostAddressSource hosts,
                                       WindowTiming timing) {
    // Each window starts as on a machine that never ran one.
    ForgetSettings();
    auto window = std::make_unique<MainWindow>(boxes, std::move(hosts), nullptr, std::move(timing));
    window->start();
    window->show();
    QCoreApplication::processEvents();
    return window;
}

QString Shown(const std::string& infoLog) {
    return QString::fromStdString(infoLog).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString InfoAreaText(QWidget& window) {
    // The window must have a QPlainTextEdit named infoArea: findChild gives null when nothing
    // matches, and the result is used at once.
    return Child<QPlainTextEdit>(window, "infoArea")->toPlainText();
}

PortListener::PortListener() {
    // Address reuse must be set before bind, or the port could not be shared with the window. The
    // chain ends at the first failure, which ok() then reports.
    m_ok = m_socket.open() && m_socket.setReuseAddress(true) && m_socket.setBroadcast(true) &&
           m_socket.bind(net::Endpoint{net::ANY_ADDRESS, CONFIG_PORT});
}

std::vector<PortListener::Datagram> PortListener::take() {
    ProcessEvents();
    std::vector<Datagram> out;
    uint8_t buffer[MAX_DATAGRAM];
    Datagram d;
    while (const auto n = m_socket.receiveFrom(buffer, &d.sender)) {
        // The length is capped at the buffer's size, so the copy stays inside it whatever length
        // is reported.
        d.bytes.assign(buffer, buffer + std::min(*n, sizeof buffer));
        out.push_back(d);
    }
    return out;
}

std::vector<PortListener::Datagram> PortListener::drain(std::chrono::milliseconds quiet) {
    std::vector<Datagram> out;
    const auto takeAll = [&] {
        for (Datagram& d : take())
            out.push_back(std::move(d));
    };
    // Until a whole quiet spell brings nothing more.
    for (size_t before = SIZE_MAX; out.size() != before;) {
        // Starting from SIZE_MAX forces a first round. If two datagrams arrive in it, the size
        // goes from 0 to 2, and a second round that leaves it at 2 ends the loop.
        before = out.size();
        test::Settle(quiet, takeAll);
    }
    return out;
}

std::vector<std::vector<uint8_t>> RequestsIn(const std::vector<PortListener::Datagram>& datagrams,
                                             uint8_t command) {
    // The command is byte 3, so shorter datagrams are skipped before it is read.
    std::vector<std::vector<uint8_t>> out;
    for (const auto& d : datagrams)
        if (d.bytes.size() > 3 && d.bytes[0] == LEAD_REQUEST &&
            (command == 0 || d.bytes[3] == command))
            out.push_back(d.bytes);
    return out;
}

std::vector<std::vector<uint8_t>> Requests(PortListener& wire, uint8_t command) {
    // Draining uses the datagrams up: a second call sees only what came later. To check several
    // commands, drain once and pass the result to RequestsIn.
    return RequestsIn(wire.drain(), command);
}

bool SendToWindow(const std::vector<uint8_t>& bytes) {
    net::UdpSocket socket;
    // True means the whole datagram was handed to the system, not that the window has handled it;
    // that takes event processing afterwards.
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
    // LeakSanitizer looks this function up by its C name, and drops leaks whose stack passes
    // through the library named.
    return "leak:libfontconfig.so\n";
}
