#pragma once
// The device list as a file: CSV for a spreadsheet, JSON for programs. Every
// row is written, filtered or not, in the order given.

#include <span>
#include <string>

class DeviceListModel;

// UTF-8 with a byte order mark (so spreadsheets read the names right), the
// list's headers and a column of what is wrong with each row, lines ending in
// CR LF. A name a spreadsheet would take for a formula (a leading = + - @,
// TAB or CR) gets a ' in front; other control characters show as U+FFFD.
std::string DeviceListCsv(const DeviceListModel& model, std::span<const int> rows);

// Each module as `velqorctl search --json` lists it (ip, mac, name, firmware,
// adapters, sharedMac), plus its marks: sharedIp, hostIp, macOnTwoIps,
// unreachable.
std::string DeviceListJson(const DeviceListModel& model, std::span<const int> rows);
