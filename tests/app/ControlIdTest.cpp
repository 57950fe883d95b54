// Every control of the forms keeps its number as the int property controlId;
// no other widget carries one.

#include "AppTestSupport.h"

#include "AboutDialog.h"

#include "DevicePage.h"
#include "NetworkPage.h"

#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>

namespace velqor::apptest {
namespace {

// The numbers are checked in both directions: a control listed in a table must carry its number,
// and an object that is not listed must carry none. Each table pairs object names with numbers,
// and ExpectControlIds compares one table with one live form. The search covers all descendants of
// a form, so the main window's two pages are taken out there and checked against tables of their
// own. A new control with a number therefore needs a row in the table of its form.
struct ControlId {
    const char* object;
    int id;
};

const ControlId MAIN_WINDOW[] = {
    {"localAddressEdit", 1005}, {"portEdit", 1006},   {"searchButton", 1002},
    {"deviceListLabel", 1000},  {"deviceList", 1001}, {"infoArea", 1007},
    {"pageTabs", 1047},
};

// The numbers do not follow the servers' order: server 2 has 1056 to 1058 and server 3 has 1026 to
// 1028, so a number cannot be computed from the server's position.
const ControlId NETWORK_PAGE[] = {
    {"modbusTcpLocalPortEdit", 1014},
    {"modbusTcpTargetAddressEdit", 1015},
    {"modbusTcpTargetPortEdit", 1016},
    {"server2LocalPortEdit", 1056},
    {"server2TargetAddressEdit", 1057},
    {"server2TargetPortEdit", 1058},
    {"server3LocalPortEdit", 1026},
    {"server3TargetAddressEdit", 1027},
    {"server3TargetPortEdit", 1028},
    {"server4LocalPortEdit", 1029},
    {"server4TargetAddressEdit", 1032},
    {"server4TargetPortEdit", 1033},
    {"server5LocalPortEdit", 1034},
    {"server5TargetAddressEdit", 1035},
    {"server5TargetPortEdit", 1036},
    {"server6LocalPortEdit", 1037},
    {"server6TargetAddressEdit", 1038},
    {"server6TargetPortEdit", 1039},
    {"server7LocalPortEdit", 1040},
    {"server7TargetAddressEdit", 1041},
    {"server7TargetPortEdit", 1042},
    {"server8LocalPortEdit", 1043},
    {"server8TargetAddressEdit", 1044},
    {"server8TargetPortEdit", 1045},
    {"workModeCombo", 1070},
    {"staticIpEdit", 1020},
    {"subnetMaskEdit", 1018},
    {"gatewayEdit", 1019},
    {"ipModeCombo", 1021},
    {"maxConnectionsCombo", 1046},
    {"macEdit", 1030},
    {"writeMacButton", 1031},
    {"configureButton", 1024},
    {"factoryResetButton", 1025},
};

// 1056 to 1058 are numbers on the network page as well, for other controls.
const ControlId DEVICE_PAGE[] = {
    {"modbusAddressEdit", 1059},   {"tempUpperEdit", 1051},       {"tempLowerEdit", 1052},
    {"tempHysteresisEdit", 1053},  {"humUpperEdit", 1054},        {"humLowerEdit", 1055},
    {"humHysteresisEdit", 1056},   {"tempCalibrationEdit", 1057}, {"humCalibrationEdit", 1058},
    {"tempUpperRelayCombo", 1072}, {"tempLowerRelayCombo", 1073}, {"humUpperRelayCombo", 1074},
    {"humLowerRelayCombo", 1075},  {"readButton", 1049},          {"writeButton", 1048},
};

const ControlId ABOUT_BOX[] = {
    {"okButton", 1},
};

// Each row's widget has its id as an int; the form's other objects have none.
// Objects inside the pages given in inner belong to them, not to this form.
void ExpectControlIds(QWidget& form, std::span<const ControlId> table,
                      const QList<QWidget*>& inner = {}) {
    std::map<std::string, int> expected;
    for (const ControlId& row : table) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(row.object));
        ASSERT_NE(w, nullptr) << row.object;
        const QVariant id = w->property("controlId");
        // toInt() would also turn a string such as "1005" into the number, so the stored type is
        // checked apart from the value.
        EXPECT_EQ(id.typeId(), QMetaType::Int) << row.object;
        EXPECT_EQ(id.toInt(), row.id) << row.object;
        expected[row.object] = row.id;
    }

    // findChildren goes through all levels, so the pages' controls turn up among the window's
    // descendants. Each page is left out together with everything inside it.
    QSet<QObject*> innerObjects;
    for (QWidget* page : inner) {
        innerObjects.insert(page);
        for (QObject* o : page->findChildren<QObject*>())
            innerObjects.insert(o);
    }
    // Keyed by object name: an object with a number but no name lands under the empty name, which
    // no table has, and the comparison fails.
    std::map<std::string, int> carried;
    for (QObject* o : form.findChildren<QObject*>()) {
        const QVariant id = o->property("controlId");
        // A property that was not set gives an invalid QVariant. isValid() tells that from a
        // stored 0, which still counts as carried.
        if (id.isValid() && !innerObjects.contains(o))
            carried[o->objectName().toStdString()] = id.toInt();
    }
    EXPECT_EQ(carried, expected);
}

using ControlIds = WindowTest;

TEST_F(ControlIds, MainWindow) {
    ExpectControlIds(*window, MAIN_WINDOW, {window->networkPage(), window->devicePage()});
}

TEST_F(ControlIds, NetworkPage) {
    ExpectControlIds(*window->networkPage(), NETWORK_PAGE);
}

TEST_F(ControlIds, DevicePage) {
    ExpectControlIds(*window->devicePage(), DEVICE_PAGE);
}

TEST_F(ControlIds, AboutBox) {
    // The dialog is built but not shown; its controls can be searched as soon as they exist.
    AboutDialog about(window.get());
    ExpectControlIds(about, ABOUT_BOX);
}

} // namespace
} // namespace velqor::apptest
