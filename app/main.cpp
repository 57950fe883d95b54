// velqor: the desktop configuration tool.

#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ScreenshotRun.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    // Answered before Qt starts, so they need neither a display nor a socket.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--version") {
            std::printf("velqor %s\n", VELQOR_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: velqor [--version] [--help] [Qt options]\n"
                        "Finds temperature/humidity modules on the LAN (UDP port 1901) and\n"
                        "configures them. The window opens at once and searches only when\n"
                        "asked; velqorctl does the same jobs from a shell.\n");
            return 0;
        }
    }
    // No name is set: the executable's base name is the application's name and
    // the caption of its message boxes.
    QApplication app(argc, argv);
    QtMessageBoxes boxes;
    MainWindow window(boxes);
    window.start();
    ArrangeScreenshotRun(window);
    window.show();
    // The window is the only one: closing it ends the loop.
    const int status = app.exec();
    // Closes the receiving endpoint when the window did not get to do it.
    window.shutdown();
    return status;
}
