#pragma once
// One-shot commands to the chosen module: factory reset and a new MAC.

#include "Mac.h"

#include <vector>

namespace velqor {

// AA 00 07 06, the MAC, checksum: 11 bytes.
std::vector<uint8_t> EncodeFactoryResetRequest(const Mac& mac);
// AA 00 0D 0F, present MAC, new MAC, checksum: 17 bytes.
std::vector<uint8_t> EncodeWriteMacRequest(const Mac& mac, const Mac& newMac);

} // namespace velqor
