/*
 * Builds a simulated module's factory state from its position and the options alone, so equal
 * inputs give equal modules. DefaultModule derives everything from the index, FactoryModule lays
 * the options over that result, and RestoreDefaults runs FactoryModule again for a module already
 * in use. The address is held twice, in the module and as its record's static IP, and the name
 * twice, as UTF-8 and as CP936 bytes; each pair is set together here.
 */
#include "SimModule.h"

#include "Text936.h"

#include <string_view>

namespace velqor::sim {

namespace {

constexpr uint16_t FIRMWARE_VERSION = 0x0102;
// Hosts per simulated subnet: 192.168.c.101 to 192.168.c.250.
constexpr size_t HOSTS_PER_SUBNET = 150;
constexpr uint16_t MODBUS_TCP_PORT = 502;
constexpr uint16_t FIRST_SERVER_PORT = 2000;

uint32_t Ipv4(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Text that cannot be encoded is passed on as its raw bytes, so a name is never lost altogether.
std::vector<uint8_t> ToCp936(std::string_view text) {
    auto bytes = EncodeCp936(text);
    return bytes ? *bytes : std::vector<uint8_t>(text.begin(), text.end());
}

NetParamRecord DefaultRecord(size_t index, unsigned subnet, uint32_t address) {
    NetParamRecord record;
    record.setIpMode(IP_MODE_STATIC);
    record.setStaticIp(address);
    record.setGateway(Ipv4(192, 168, subnet, 1));
    record.setSubnetMask(Ipv4(255, 255, 255, 0));
    record.setMaxConnections(4);
    record.setWorkMode(WORK_MODE_SERVER);

    // Bytes the tool never shows: non-zero, so that a write that loses them is seen.
    const auto tag = static_cast<uint8_t>(index + 1);
    // The tag in the last byte makes neighbouring modules' records differ, so bytes copied from
    // the wrong module show up.
    const uint8_t carriedA[NetParamRecord::kCarriedASize] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, tag};
    const uint8_t carriedB[NetParamRecord::kCarriedBSize] = {0xB1, 0xB2, 0xB3, 0xB4,
                                                             0xB5, 0xB6, tag};
    std::copy(std::begin(carriedA), std::end(carriedA),
              record.bytes.begin() + NetParamRecord::kCarriedA);
    std::copy(std::begin(carriedB), std::end(carriedB),
              record.bytes.begin() + NetParamRecord::kCarriedB);

    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        ConnectionEntry entry;
        // Entry 0 gets 502 and the others count on from 2000 by their own index, so entry 1 gets
        // 2001 and 2000 itself is not used.
        const auto port = static_cast<uint16_t>(k == 0 ? MODBUS_TCP_PORT : FIRST_SERVER_PORT + k);
        entry.localPort = port;
        entry.targetPort = port;
        const std::string target =
            "192.168." + std::to_string(subnet) + "." + std::to_string(10 + k);
        (void)SetTargetAddressText(entry, ToCp936(target)); // "192.168.c.n" always fits
        record.setConnection(k, entry);
    }
    // Left over after the last address's terminator, as module firmware leaves it.
    ConnectionEntry last = record.connection(CONNECTION_COUNT - 1);
    // A dotted quad has at most 15 characters, so byte 20 lies behind the terminator and the
    // address still reads the same.
    last.targetAddress[20] = 0xEE;
    // The entry was changed in a copy, so it has to be put back.
    record.setConnection(CONNECTION_COUNT - 1, last);
    return record;
}

DeviceParamStore DefaultParams(size_t index) {
    DeviceParamStore params;
    params.tempUpper = 30.0f;
    params.tempLower = 10.0f;
    params.tempHyst = 1.0f;
    params.tempUpperRelay = 1;
    params.tempLowerRelay = 0;
    params.humUpper = 80.0f;
    params.humLower = 20.0f;
    params.humHyst = 2.0f;
    params.humUpperRelay = 2;
    params.humLowerRelay = 0;
    params.tempCalib = -0.5f;
    params.humCalib = 0.0f;
    // Stays within Modbus's unit addresses 1 to 247: index 246 gets 247, and index 247 starts
    // again at 1.
    params.modbusAddress = static_cast<uint8_t>(1 + index % 247);
    return params;
}

} // namespace

Mac DefaultMac(size_t index) {
    const size_t n = index + 1;
    return Mac{0x02,
               0x00,
               static_cast<uint8_t>(n >> 24),
               static_cast<uint8_t>(n >> 16),
               static_cast<uint8_t>(n >> 8),
               static_cast<uint8_t>(n)};
}

SimModule DefaultModule(size_t index) {
    const auto subnet = static_cast<unsigned>(index / HOSTS_PER_SUBNET);
    const auto host = static_cast<unsigned>(101 + index % HOSTS_PER_SUBNET);

    SimModule module;
    module.index = index;
    module.mac = DefaultMac(index);
    module.address = Ipv4(192, 168, subnet & 0xFF, host);
    module.name = "温湿度模块-" + std::to_string(index + 1);
    module.nameCp936 = ToCp936(module.name);
    module.firmwareVersion = FIRMWARE_VERSION;
    module.record = DefaultRecord(index, subnet & 0xFF, module.address);
    module.params = DefaultParams(index);
    return module;
}

SimModule FactoryModule(size_t index, const SimOptions& options) {
    SimModule module = DefaultModule(index);
    uint64_t mac = MacNumber(options.firstMac) + index;
    // Fills the MAC from its last byte backwards, so a carry moves left: a first MAC ending in
    // 00-FF gives index 1 one ending in 01-00.
    for (size_t i = module.mac.size(); i-- > 0; mac >>= 8)
        module.mac[i] = static_cast<uint8_t>(mac);
    if (options.factoryAddress) {
        module.address = *options.factoryAddress;
        module.record.setStaticIp(module.address);
        module.record.setGateway((module.address & 0xFFFFFF00u) | 1u);
    }
    if (!options.name.empty()) {
        module.name = options.name;
        module.nameCp936 = ToCp936(module.name);
    }
    return module;
}

void RestoreDefaults(SimModule& module, const SimOptions& options) {
    // Saved first because the assignment replaces the whole module, and FactoryModule would count
    // the MAC from options.firstMac again, undoing a MAC written since.
    const Mac mac = module.mac;
    module = FactoryModule(module.index, options);
    module.mac = mac;
}

} // namespace velqor::sim
