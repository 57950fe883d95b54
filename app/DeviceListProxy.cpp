/*
 * Sorts and filters the model's rows for the view. setFilterText prepares the typed text once, in
 * lower case and, when it could be part of a MAC, as bare hex digits; filterAcceptsRow then tests
 * each row against both forms. The filter and the comparison work on source rows, while modelRow
 * leads from a view row back to one.
 */
#include "DeviceListProxy.h"

#include "DeviceListModel.h"
#include "Mac.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

// The cast matters for UTF-8 names: tolower is undefined for a negative char other than EOF.
char Folded(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Case aside for ASCII letters; the needle is folded already.
bool ContainsFolded(std::string_view text, std::string_view needle) {
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                       [](char a, char b) { return Folded(a) == b; }) != text.end();
}

// The twelve lower-case hex digits of a MAC, without an allocation per row.
std::array<char, 12> MacDigits(const velqor::Mac& mac) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::array<char, 12> digits{};
    for (size_t i = 0; i < mac.size(); ++i) {
        digits[2 * i] = HEX[mac[i] >> 4];
        digits[2 * i + 1] = HEX[mac[i] & 0x0F];
    }
    return digits;
}

} // namespace

DeviceListProxy::DeviceListProxy(DeviceListModel& model, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(model) {
    setSourceModel(&model);
    // Rows that arrive while sorted or filtered go to their place at once.
    setDynamicSortFilter(true);
}

void DeviceListProxy::setFilterText(const QString& text) {
    std::string folded = text.trimmed().toStdString();
    std::transform(folded.begin(), folded.end(), folded.begin(), Folded);
    std::string digits;
    // 02-00 gives the digits 0200, while the dot in 192.168 rules a MAC out. A lone dash leaves no
    // digits, so MACs are not searched.
    bool macLike = !folded.empty();
    for (char c : folded) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != '-' && c != ':')
            macLike = false;
    }
    // A change of letter case or outer blanks alone does not filter again.
    if (folded == m_text)
        return;
    m_text = std::move(folded);
    m_macDigits = macLike ? std::move(digits) : std::string();
    invalidateFilter();
}

int DeviceListProxy::modelRow(const QModelIndex& viewIndex) const {
    if (!viewIndex.isValid())
        return -1;
    return mapToSource(viewIndex).row();
}

bool DeviceListProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_text.empty())
        return true;
    const velqor::DeviceEntry* module = m_model.module(sourceRow);
    if (!module)
        return false;
    if (ContainsFolded(module->addressText, m_text) || ContainsFolded(module->name, m_text))
        return true;
    if (m_macDigits.empty())
        return false;
    const std::array<char, 12> digits = MacDigits(module->mac);
    // A match may start in the middle of a byte: 20 is found in 0200.
    return std::string_view(digits.data(), digits.size()).find(m_macDigits) !=
           std::string_view::npos;
}

bool DeviceListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const velqor::DeviceEntry* a = m_model.module(left.row());
    const velqor::DeviceEntry* b = m_model.module(right.row());
    if (!a || !b)
        return false;
    switch (left.column()) {
    case IP_COLUMN:
        return a->address < b->address;
    // Compared byte by byte, so unlike in the filter, case counts: B sorts before a.
    case NAME_COLUMN:
        return a->name < b->name;
    case MAC_COLUMN:
        return velqor::MacNumber(a->mac) < velqor::MacNumber(b->mac);
    case FIRMWARE_COLUMN:
        return a->firmwareVersion < b->firmwareVersion;
    case ADAPTER_COLUMN:
        return m_model.adapter(left.row()) < m_model.adapter(right.row());
    default:
        return false;
    }
}
