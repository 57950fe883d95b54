/*
 * Connects the reading watch with the device list, the settings and the readings view. A check
 * that carries a request hands it to the watch; from there cells go to the list model through the
 * callback given at construction, and samples go to the view while one exists. Start-up restores
 * the period and profile before it sets the sample listener. A profile accepted in the dialog goes
 * to the watch first and to the settings after.
 */
#include "ListReadings.h"

#include "DeviceListModel.h"
#include "ProfileDialog.h"
#include "Settings.h"

#include "FormatError.h"
#include "ModbusCheckOp.h"
#include "PageHost.h"
#include "Readings.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

struct ListReadingsTexts {
    Q_DECLARE_TR_FUNCTIONS(ListReadings)
};

} // namespace

ListReadings::ListReadings(DeviceListModel& model, QWidget& owner, InfoArea& info)
    : m_owner(owner), m_info(info),
      m_watch([&model](const velqor::Mac& mac, const ReadingCell& temperature,
                       const ReadingCell& humidity) {
          model.setReadings(mac, temperature, humidity);
      }) {}

void ListReadings::start() {
    restoreSettings();
    m_watch.setListener([this](const velqor::Mac& mac, const velqor::modbus::CheckRequest& request,
                               const velqor::modbus::Sample& sample,
                               const velqor::modbus::Reading& reading) {
        if (m_view)
            m_view->add(mac, request, sample, reading);
    });
}

void ListReadings::restoreSettings() {
    const auto settings = OpenSettings();
    if (!settings)
        return;
    // Stays false when the key is absent or no number; the watch then keeps its own period, and
    // the profile below is still tried.
    bool known = false;
    const int period = settings->value(QStringLiteral("readings/periodMs")).toInt(&known);
    if (known)
        m_watch.setPeriod(std::chrono::milliseconds(period));
    const QString text = settings->value(QStringLiteral("readings/profile")).toString();
    if (text.isEmpty())
        return;
    try {
        m_watch.setProfile(velqor::formats::ParseReadingProfile(
            text.toStdString(), qPrintable(settings->fileName() + QStringLiteral(" [readings]"))));
    } catch (const velqor::formats::FormatError& error) {
        // Edited by hand: the default is read, and the file is left for the user to mend.
        std::fprintf(stderr, "velqor: the kept register profile is ignored: %s\n",
                     error.text().c_str());
    }
}

void ListReadings::checked(const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result) {
    // m_fullNoted is tested last so that watch() still runs for each later check. Tested first, it
    // would turn away modules even after forgetting others had made room.
    if (result.request && !m_watch.watch(mac, *result.request) && !m_fullNoted) {
        m_fullNoted = true;
        m_info.append(InfoLine(ListReadingsTexts::tr("读数只显示前 %1 个检测过的设备")
                                   .arg(velqor::ops::MAX_WATCHED_MODULES)));
        m_info.refresh();
    }
}

void ListReadings::openView(FileDialogs& dialogs, ReadingsView::ParamsOf paramsOf) {
    // The view deletes itself on close, which sets the QPointer to null, so the next call builds a
    // new one. While a view is open, the paramsOf passed in goes unused.
    if (!m_view) {
        m_view = new ReadingsView(
            dialogs, std::move(paramsOf),
            [this]() -> const velqor::formats::ReadingProfile& { return m_watch.profile(); },
            &m_owner);
        m_view->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_view->show();
    m_view->raise();
}

void ListReadings::editProfile(FileDialogs& dialogs) {
    if (m_owner.findChild<ProfileDialog*>())
        return;
    // open(), not exec(): replies and readings go on while it shows.
    auto* dialog = new ProfileDialog(m_watch.profile(), dialogs, &m_owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is also the context object, so the connection ends with it. The watch takes the
    // profile before the settings are opened, so it applies even where nothing can be stored.
    QObject::connect(dialog, &QDialog::accepted, dialog, [this, dialog] {
        if (!dialog->chosen())
            return;
        m_watch.setProfile(*dialog->chosen());
        if (const auto settings = OpenSettings())
            settings->setValue(
                QStringLiteral("readings/profile"),
                QString::fromStdString(velqor::formats::ReadingProfileText(*dialog->chosen())));
    });
    dialog->open();
}
