/*
 * Gives the record's static IP, or on DHCP the address last heard.
 */
#include "Whereabouts.h"

namespace velqor::ops {

std::optional<uint32_t> AnswersAt(const NetParamRecord& record, std::optional<uint32_t> lastHeard) {
    if (record.isStaticIp())
        return record.staticIp();
    return lastHeard;
}

} // namespace velqor::ops
