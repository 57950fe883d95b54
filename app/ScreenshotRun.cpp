#include "ScreenshotRun.h"

#include "CDrovak_SetupDlg.h"

#include <QPushButton>
#include <QTimer>

#include <cstdio>

void ArrangeScreenshotRun(CDrovak_SetupDlg& window) {
    const QString path = qEnvironmentVariable("VELQOR_SCREENSHOT");
    if (path.isEmpty())
        return;
    bool ok = false;
    int delayMs = qEnvironmentVariableIntValue("VELQOR_SCREENSHOT_DELAY_MS", &ok);
    if (!ok || delayMs < 0)
        delayMs = 1500;

    QTimer::singleShot(300, &window, [&window] {
        if (auto* search = window.findChild<QPushButton*>(QStringLiteral("button1002")))
            search->click();
    });
    QTimer::singleShot(300 + delayMs, &window, [&window, path] {
        if (!window.grab().save(path, "PNG"))
            std::fprintf(stderr, "velqor: cannot save %s\n", qPrintable(path));
        window.close();
    });
}
