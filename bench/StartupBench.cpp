// How long the window takes from the start of its process to its first paint,
// and its memory then (offscreen platform, translations of the language loaded).
//
//   scripts/netns-run build/release/bench/startup_bench [RUNS] [zh|en]
//
// Each run starts this program again as a child, which builds the window as
// main does and reports on its first paint; the parent times it from before
// the start, so loading the libraries counts too. Every run starts with empty
// settings in a temporary folder, never the user's. Opens port 1901: run it only
// inside a private network namespace.

#include "BenchSupport.h"
#include "MainWindow.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Resident memory now, in KiB.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(int reportFd) : m_fd(reportFd) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // After this paint has been handled, so that it counts.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const std::string report = std::to_string(ResidentKilobytes()) + "\n";
                    (void)!write(m_fd, report.data(), report.size());
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_fd;
    bool m_done = false;
};

int Child(int argc, char** argv, int reportFd, UiLanguage language, const char* settings) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    UseSettingsIn(QString::fromLocal8Bit(settings));
    QApplication app(argc, argv);
    QTranslator windowTexts;
    QTranslator qtTexts;
    (void)InstallUiLanguage(app, language, windowTexts, qtTexts);
    PrintedBoxes boxes;
    MainWindow window(boxes);
    window.start();
    FirstPaint paint(reportFd);
    window.installEventFilter(&paint);
    window.show();
    const int status = app.exec();
    window.shutdown();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return Child(1, argv, std::atoi(argv[2]),
                     std::strcmp(argv[3], "en") == 0 ? UiLanguage::English : UiLanguage::Chinese,
                     argv[4]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string language = argc > 2 ? argv[2] : "zh";

    std::vector<double> times;
    std::vector<long> memory;
    for (int run = 0; run < runs; ++run) {
        const QTemporaryDir settings;
        if (!settings.isValid())
            return 1;
        const QByteArray settingsPath = settings.path().toLocal8Bit();
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        const std::string fd = std::to_string(fds[1]);
        char* childArgs[] = {argv[0],
                             const_cast<char*>("--child"),
                             const_cast<char*>(fd.c_str()),
                             const_cast<char*>(language.c_str()),
                             const_cast<char*>(settingsPath.constData()),
                             nullptr};
        const auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, childArgs, environ) != 0)
            return 1;
        close(fds[1]);
        char buffer[64] = {};
        const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (n <= 0) {
            std::fprintf(stderr, "run %d: the window reported no paint\n", run);
            return 1;
        }
        times.push_back(ms);
        memory.push_back(std::atol(buffer));
        std::printf("run %2d: first paint after %6.1f ms, resident %5.1f MiB\n", run, ms,
                    static_cast<double>(memory.back()) / 1024);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.1f ms, slowest %.1f ms, largest resident %.1f MiB (%d runs)\n",
                language.c_str(), times[times.size() / 2], times.back(),
                static_cast<double>(*std::max_element(memory.begin(), memory.end())) / 1024, runs);
    return 0;
}
