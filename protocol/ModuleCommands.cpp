#include "ModuleCommands.h"

#include "ConfigFrame.h"

#include <algorithm>

namespace velqor {

std::vector<uint8_t> EncodeFactoryResetRequest(const Mac& mac) {
    return EncodeRequest(CMD_FACTORY_RESET, mac);
}

std::vector<uint8_t> EncodeWriteMacRequest(const Mac& mac, const Mac& newMac) {
    std::array<uint8_t, 12> payload{};
    std::copy(mac.begin(), mac.end(), payload.begin());
    std::copy(newMac.begin(), newMac.end(), payload.begin() + 6);
    return EncodeRequest(CMD_WRITE_MAC, payload);
}

} // namespace velqor
