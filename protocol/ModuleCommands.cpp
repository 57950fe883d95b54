/*
 * Builds the factory reset and MAC change requests; both start with the module's present MAC,
 * which says which module is meant.
 */
#include "ModuleCommands.h"

#include "ByteWriter.h"
#include "ConfigFrame.h"

namespace velqor {

std::vector<uint8_t> EncodeFactoryResetRequest(const Mac& mac) {
    return EncodeRequest(CMD_FACTORY_RESET, mac);
}

std::vector<uint8_t> EncodeWriteMacRequest(const Mac& mac, const Mac& newMac) {
    ByteWriter payload(2 * MAC_SIZE);
    payload.bytes(mac).bytes(newMac);
    return EncodeRequest(CMD_WRITE_MAC, payload.view());
}

} // namespace velqor
