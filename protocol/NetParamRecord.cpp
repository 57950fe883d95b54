/*
 * Moves a module's network settings between frames and NetParamRecord, whose array stays in wire
 * layout. Reading copies the 300-byte block out of a reply and writing sends the same array back,
 * so bytes nobody edits survive. A connection entry is a copy: changes to it, such as those of
 * SetTargetAddressText, reach the record only through setConnection.
 */
#include "NetParamRecord.h"

#include "ByteReader.h"
#include "ByteWriter.h"
#include "Text936.h"

#include <algorithm>

namespace velqor {

namespace {

// Entry 7 starts at 20 + 7 * 34 = 258 and ends at 291, just before the work mode byte. k is not
// checked here, so callers must keep it below CONNECTION_COUNT.
size_t EntryOffset(size_t k) {
    return NetParamRecord::kConnections + k * CONNECTION_ENTRY_SIZE;
}

} // namespace

ConnectionEntry NetParamRecord::connection(size_t k) const {
    ConnectionEntry entry;
    if (k >= CONNECTION_COUNT)
        return entry;
    ByteReader reader(bytes, EntryOffset(k));
    entry.localPort = reader.u16le();
    entry.targetPort = reader.u16le();
    const auto address = reader.bytes(TARGET_ADDRESS_FIELD);
    std::copy(address.begin(), address.end(), entry.targetAddress.begin());
    return entry;
}

void NetParamRecord::setConnection(size_t k, const ConnectionEntry& entry) {
    if (k >= CONNECTION_COUNT)
        return;
    ByteWriter out(CONNECTION_ENTRY_SIZE);
    out.u16le(entry.localPort).u16le(entry.targetPort).bytes(entry.targetAddress);
    // The writer holds 2 + 2 + 30 = 34 bytes, exactly one slot, so the neighbouring entries are
    // untouched.
    std::ranges::copy(out.view(),
                      std::span(bytes).subspan(EntryOffset(k), CONNECTION_ENTRY_SIZE).begin());
}

std::optional<ReadNetReply> DecodeReadNetReply(const FrameView& frame) {
    if (frame.datagram.size() < NET_FRAME_SIZE)
        return std::nullopt;
    ReadNetReply reply;
    reply.mac = *frame.mac();
    const auto block = frame.datagram.subspan(NET_FRAME_RECORD_OFFSET, NET_RECORD_SIZE);
    std::copy(block.begin(), block.end(), reply.record.bytes.begin());
    // The 30th address byte is never kept, so every address stays terminated.
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        reply.record.bytes[EntryOffset(k) + 4 + TARGET_ADDRESS_MAX_TEXT] = 0;
    return reply;
}

std::vector<uint8_t> EncodeWriteNetRequest(const NetParamRecord& record, const Mac& mac) {
    ByteWriter payload(MAC_SIZE + NET_RECORD_SIZE);
    payload.bytes(mac).bytes(record.bytes);
    return EncodeRequest(CMD_WRITE_NET, payload.view());
}

std::optional<WriteNetResult> DecodeWriteNetResult(const FrameView& frame) {
    if (frame.datagram.size() < WRITE_NET_RESULT_MIN_SIZE)
        return std::nullopt;
    // An 11-byte result has its status where the checksum stands; it is read all the same.
    return WriteNetResult{*frame.mac(), frame.datagram[FRAME_DATA_OFFSET]};
}

std::span<const uint8_t> TargetAddressText(const ConnectionEntry& entry) {
    // A field with no zero gives all 30 bytes. The span points into entry and must not outlive it.
    const auto end = std::find(entry.targetAddress.begin(), entry.targetAddress.end(), uint8_t{0});
    return {entry.targetAddress.begin(), end};
}

std::optional<std::vector<uint8_t>> TargetAddressBytes(std::string_view utf8) {
    auto bytes = EncodeCp936(utf8);
    // Text that does not fit is refused rather than cut. An embedded zero is refused because
    // TargetAddressText would stop at it.
    if (!bytes || bytes->size() > TARGET_ADDRESS_MAX_TEXT ||
        std::find(bytes->begin(), bytes->end(), uint8_t{0}) != bytes->end())
        return std::nullopt;
    return bytes;
}

bool SetTargetAddressText(ConnectionEntry& entry, std::span<const uint8_t> text) {
    if (text.size() > TARGET_ADDRESS_MAX_TEXT)
        return false;
    // At most 29 bytes get this far, so the terminator's index is at most 29, the last byte of the
    // field.
    std::copy(text.begin(), text.end(), entry.targetAddress.begin());
    entry.targetAddress[text.size()] = 0;
    return true;
}

} // namespace velqor
