// Writes a pcap file of configuration frames built by the protocol core, one
// request or reply of every command and a few malformed ones, for the dissector
// test. No socket: the frames are wrapped in IPv4/UDP headers by hand.
//
// Usage: write_sample_capture FILE

#include "Samples.h"

#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "Discovery.h"
#include "ModuleCommands.h"
#include "ModuleSide.h"
#include "NetParamRecord.h"
#include "ParamBlock.h"
#include "Text936.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace velqor;

constexpr uint32_t TOOL_ADDRESS = 0xC0A8000A;   // 192.168.0.10
constexpr uint32_t MODULE_ADDRESS = 0xC0A80065; // 192.168.0.101
constexpr uint32_t BROADCAST = 0xFFFFFFFF;
constexpr uint32_t LINKTYPE_RAW = 101; // bare IPv4 packets

void PutBig16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutBig32(Bytes& out, uint32_t v) {
    PutBig16(out, static_cast<uint16_t>(v >> 16));
    PutBig16(out, static_cast<uint16_t>(v));
}

void PutLittle32(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutLittle16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// IPv4 header (with its checksum) and UDP header (checksum 0: none) around the frame.
Bytes Packet(uint32_t source, uint32_t destination, const Bytes& frame) {
    Bytes ip;
    ip.push_back(0x45);
    ip.push_back(0);
    PutBig16(ip, static_cast<uint16_t>(20 + 8 + frame.size()));
    PutBig16(ip, 0);      // identification
    PutBig16(ip, 0x4000); // don't fragment
    ip.push_back(64);
    ip.push_back(17); // UDP
    PutBig16(ip, 0);  // header checksum, filled in below
    PutBig32(ip, source);
    PutBig32(ip, destination);
    uint32_t sum = 0;
    for (size_t i = 0; i < ip.size(); i += 2)
        sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const auto checksum = static_cast<uint16_t>(~sum);
    ip[10] = static_cast<uint8_t>(checksum >> 8);
    ip[11] = static_cast<uint8_t>(checksum);

    PutBig16(ip, CONFIG_PORT);
    PutBig16(ip, CONFIG_PORT);
    PutBig16(ip, static_cast<uint16_t>(8 + frame.size()));
    PutBig16(ip, 0);
    ip.insert(ip.end(), frame.begin(), frame.end());
    return ip;
}

class PcapFile {
public:
    explicit PcapFile(const std::string& path) : m_out(path, std::ios::binary) {
        Bytes header;
        PutLittle32(header, 0xA1B2C3D4);
        PutLittle16(header, 2);
        PutLittle16(header, 4);
        PutLittle32(header, 0); // time zone
        PutLittle32(header, 0); // accuracy
        PutLittle32(header, 65535);
        PutLittle32(header, LINKTYPE_RAW);
        write(header);
    }

    void add(uint32_t source, uint32_t destination, const Bytes& frame) {
        const Bytes packet = Packet(source, destination, frame);
        Bytes record;
        PutLittle32(record, 1765800000 + m_count); // seconds
        PutLittle32(record, 0);
        PutLittle32(record, static_cast<uint32_t>(packet.size()));
        PutLittle32(record, static_cast<uint32_t>(packet.size()));
        write(record);
        write(packet);
        ++m_count;
    }

    bool good() { return m_out.flush().good(); }

private:
    void write(const Bytes& bytes) {
        m_out.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
    }

    std::ofstream m_out;
    uint32_t m_count = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_sample_capture FILE\n");
        return 2;
    }
    PcapFile pcap(argv[1]);
    const Mac mac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    const Mac newMac{0x02, 0x00, 0x00, 0x12, 0x34, 0x57};
    const auto request = [&pcap](const Bytes& frame) { pcap.add(TOOL_ADDRESS, BROADCAST, frame); };
    const auto reply = [&pcap](const Bytes& frame) { pcap.add(MODULE_ADDRESS, BROADCAST, frame); };

    // 1, 2: search.
    request(EncodeSearchRequest());
    const auto name = EncodeCp936("温湿度模块-1");
    reply(EncodeSearchReply(MODULE_ADDRESS, mac, 258, *name));

    // 3-7: network record read, write, and the two write results.
    NetParamRecord record = test::CaptureRecord();
    request(EncodeReadNetRequest(mac));
    reply(EncodeReadNetReply(mac, record));
    record.setIpMode(IP_MODE_DHCP);
    record.setWorkMode(WORK_MODE_CLIENT);
    record.setMaxConnections(3);
    request(EncodeWriteNetRequest(record, mac));
    reply(EncodeWriteNetResult(mac, 1));
    reply(EncodeWriteNetResult(mac, 0));

    // 8-11: device parameters read and write.
    const DeviceParamList list = StandardDeviceParamList();
    const DeviceParamStore store = test::CaptureStore();
    request(EncodeDeviceParamRequest(mac, PARAM_OP_READ, list, store));
    reply(EncodeDeviceParamReply(mac, BuildParamReadReplyBlock(list, store)));
    request(EncodeDeviceParamRequest(mac, PARAM_OP_WRITE, list, store));
    reply(EncodeDeviceParamWriteAck(mac));

    // 12-15: factory reset and MAC write with their acknowledgements.
    request(EncodeFactoryResetRequest(mac));
    reply(EncodeModuleAck(CMD_FACTORY_RESET, mac));
    request(EncodeWriteMacRequest(mac, newMac));
    reply(EncodeModuleAck(CMD_WRITE_MAC, newMac));

    // 16: a search reply whose checksum is one off.
    Bytes broken = EncodeSearchReply(MODULE_ADDRESS, mac, 258, *name);
    broken.back() = static_cast<uint8_t>(broken.back() + 1);
    reply(broken);

    // 17: a read reply with an unknown identifier (251, two value bytes), a u8
    // with length byte 4, and a float: each skipped by its length byte.
    const Bytes oddBlock{0x01, 0x80, 0x03, 0xFB, 0x00, 0x02, 0xAA, 0xBB, 0x2A, 0x00, 0x04,
                         0x07, 0x00, 0x00, 0x00, 0xF8, 0x00, 0x04, 0x00, 0x00, 0xCC, 0x41};
    reply(EncodeDeviceParamReply(mac, oddBlock));

    // 18: a read reply whose count promises more elements than the block holds.
    const Bytes shortBlock{0x01, 0x80, 0x02, 0x2A, 0x00, 0x01, 0x05, 0xF8, 0x00, 0x04, 0x00};
    reply(EncodeDeviceParamReply(mac, shortBlock));

    // 19: a search reply cut before its name.
    const Bytes cut(EncodeSearchReply(MODULE_ADDRESS, mac, 258, *name));
    reply(EncodeFrame(LEAD_REPLY, CMD_SEARCH, std::span<const uint8_t>(cut.data() + 4, 10)));

    if (!pcap.good()) {
        std::fprintf(stderr, "write_sample_capture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
