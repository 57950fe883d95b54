#include "ScreenshotRun.h"

#include "BatchAddressDialog.h"
#include "MainWindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

// Chooses the top row of the device list the way the user does: a double-click.
void ChooseFirstModule(MainWindow& window) {
    auto* list = window.findChild<QTreeView*>(QStringLiteral("deviceList"));
    if (!list || list->model()->rowCount() == 0)
        return;
    const QModelIndex first = list->model()->index(0, 0);
    list->setCurrentIndex(first);
    // visualRect() is in the viewport's coordinates, which is why the event is built for the
    // viewport and sent there rather than to the list.
    const QPointF at = list->visualRect(first).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once and takes no ownership, so the event can live on the stack;
    // postEvent() would delete it.
    QCoreApplication::sendEvent(list->viewport(), &click);
}

void StartBatch(MainWindow& window) {
    auto* list = window.findChild<QTreeView*>(QStringLiteral("deviceList"));
    auto* batch = window.findChild<QPushButton*>(QStringLiteral("batchButton"));
    if (!list || !batch)
        return;
    // Selected before the click, so that the batch is opened with all rows chosen.
    list->selectAll();
    batch->click();
    // Asked for right after click(), so this relies on the button opening the dialog without
    // blocking until it closes.
    if (BatchAddressDialog* dialog = window.batchDialog()) {
        if (auto* start = dialog->findChild<QPushButton*>(QStringLiteral("startButton")))
            start->click();
    }
}

// Chooses an action of the device list's menu as the user does: over the first row.
void TriggerListAction(MainWindow& window, const char* action) {
    auto* list = window.findChild<QTreeView*>(QStringLiteral("deviceList"));
    if (!list || list->model()->rowCount() == 0)
        return;
    Q_EMIT list->customContextMenuRequested(list->visualRect(list->model()->index(0, 0)).center());
    auto* menu = list->findChild<QMenu*>(QStringLiteral("deviceListMenu"));
    if (!menu)
        return;
    if (auto* chosen = menu->findChild<QAction*>(QString::fromLatin1(action)))
        chosen->trigger();
    menu->close();
}

// Every module checked, so that the window reads them, then the readings view.
void CheckEveryModule(MainWindow& window) {
    if (auto* list = window.findChild<QTreeView*>(QStringLiteral("deviceList")))
        list->selectAll();
    TriggerListAction(window, "modbusCheckAction");
}

void OpenReadings(MainWindow& window) {
    TriggerListAction(window, "readingsAction");
    if (ReadingsView* view = window.readingsView())
        view->resize(960, 640);
}

void ShowPage(MainWindow& window, const QString& page) {
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("pageTabs"));
    if (!tabs)
        return;
    // Any name but "device" ends on the first tab, and nothing is read there.
    if (page == QStringLiteral("device")) {
        tabs->setCurrentIndex(1);
        if (auto* read = window.findChild<QPushButton*>(QStringLiteral("readButton")))
            read->click();
    } else {
        tabs->setCurrentIndex(0);
    }
}

} // namespace

void ArrangeScreenshotRun(MainWindow& window) {
    const QString path = qEnvironmentVariable("VELQOR_SCREENSHOT");
    if (path.isEmpty())
        return;
    bool ok = false;
    int delayMs = qEnvironmentVariableIntValue("VELQOR_SCREENSHOT_DELAY_MS", &ok);
    if (!ok || delayMs < 0)
        delayMs = 1500;
    const QString page = qEnvironmentVariable("VELQOR_SCREENSHOT_PAGE");

    QTimer::singleShot(300, &window, [&window] {
        if (auto* search = window.findChild<QPushButton*>(QStringLiteral("searchButton")))
            search->click();
    });
    const bool batch = page == QStringLiteral("batch");
    const bool readings = page == QStringLiteral("readings");
    if (readings) {
        // The first module's limits are read on its device page, so the plots show them;
        // the view opens early enough to plot most of the wait.
        QTimer::singleShot(1300, &window, [&window] { ChooseFirstModule(window); });
        QTimer::singleShot(2300, &window,
                           [&window] { ShowPage(window, QStringLiteral("device")); });
        QTimer::singleShot(3300, &window, [&window] { CheckEveryModule(window); });
        QTimer::singleShot(4300, &window, [&window] { OpenReadings(window); });
    } else if (page == QStringLiteral("device-before")) {
        // The device page as it stands before any module is chosen.
        QTimer::singleShot(300 + delayMs / 3, &window, [&window] {
            if (auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("pageTabs")))
                tabs->setCurrentIndex(1);
        });
    } else if (page == QStringLiteral("diagnose")) {
        // After the search, as a user who found nothing would.
        QTimer::singleShot(300 + delayMs / 3, &window, [&window] {
            if (auto* diagnose = window.findChild<QPushButton*>(QStringLiteral("diagnoseButton")))
                diagnose->click();
        });
    } else if (batch) {
        QTimer::singleShot(300 + delayMs / 3, &window, [&window] { StartBatch(window); });
    } else if (!page.isEmpty()) {
        // The answers to the search come within a few milliseconds on loopback.
        QTimer::singleShot(300 + delayMs / 3, &window, [&window] { ChooseFirstModule(window); });
        QTimer::singleShot(300 + 2 * delayMs / 3, &window,
                           [&window, page] { ShowPage(window, page); });
    }
    QTimer::singleShot(300 + delayMs, &window, [&window, path, batch, readings] {
        QWidget* shown = &window;
        if (batch && window.batchDialog())
            shown = window.batchDialog();
        if (readings && window.readingsView())
            shown = window.readingsView();
        if (auto* diagnose = window.findChild<QDialog*>(QStringLiteral("diagnoseDialog")))
            shown = diagnose;
        if (!shown->grab().save(path, "PNG"))
            std::fprintf(stderr, "velqor: cannot save %s\n", qPrintable(path));
        window.close();
    });
}
