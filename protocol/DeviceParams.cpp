#include "DeviceParams.h"

#include "ByteReader.h"
#include "ConfigFrame.h"

#include <algorithm>
#include <utility>

namespace velqor {

ParamType ParamTypeOf(int32_t id) {
    switch (id) {
    case PARAM_TEMP_UPPER:
    case PARAM_TEMP_LOWER:
    case PARAM_TEMP_HYST:
    case PARAM_TEMP_CALIB:
    case PARAM_HUM_UPPER:
    case PARAM_HUM_LOWER:
    case PARAM_HUM_HYST:
    case PARAM_HUM_CALIB:
        return ParamType::Float;
    case PARAM_MODBUS_ADDR:
    case PARAM_TEMP_UPPER_RELAY:
    case PARAM_TEMP_LOWER_RELAY:
    case PARAM_HUM_UPPER_RELAY:
    case PARAM_HUM_LOWER_RELAY:
        return ParamType::U8;
    default:
        return ParamType::Unknown;
    }
}

uint8_t ParamValueLength(int32_t id) {
    switch (ParamTypeOf(id)) {
    case ParamType::Float:
        return 4;
    case ParamType::U8:
        return 1;
    case ParamType::Unknown:
        break;
    }
    return 0;
}

const float* DeviceParamStore::floatField(int32_t id) const {
    switch (id) {
    case PARAM_TEMP_UPPER:
        return &tempUpper;
    case PARAM_TEMP_LOWER:
        return &tempLower;
    case PARAM_TEMP_HYST:
        return &tempHyst;
    case PARAM_TEMP_CALIB:
        return &tempCalib;
    case PARAM_HUM_UPPER:
        return &humUpper;
    case PARAM_HUM_LOWER:
        return &humLower;
    case PARAM_HUM_HYST:
        return &humHyst;
    case PARAM_HUM_CALIB:
        return &humCalib;
    default:
        return nullptr;
    }
}

float* DeviceParamStore::floatField(int32_t id) {
    return const_cast<float*>(std::as_const(*this).floatField(id));
}

const uint8_t* DeviceParamStore::byteField(int32_t id) const {
    switch (id) {
    case PARAM_MODBUS_ADDR:
        return &modbusAddress;
    case PARAM_TEMP_UPPER_RELAY:
        return &tempUpperRelay;
    case PARAM_TEMP_LOWER_RELAY:
        return &tempLowerRelay;
    case PARAM_HUM_UPPER_RELAY:
        return &humUpperRelay;
    case PARAM_HUM_LOWER_RELAY:
        return &humLowerRelay;
    default:
        return nullptr;
    }
}

uint8_t* DeviceParamStore::byteField(int32_t id) {
    return const_cast<uint8_t*>(std::as_const(*this).byteField(id));
}

bool DeviceParamStore::operator==(const DeviceParamStore& other) const {
    const DeviceParamList all = StandardDeviceParamList();
    for (int32_t id : all.items()) {
        if (const float* f = floatField(id)) {
            if (FloatBits(*f) != FloatBits(*other.floatField(id)))
                return false;
        } else if (*byteField(id) != *other.byteField(id)) {
            return false;
        }
    }
    return true;
}

bool DeviceParamList::append(int32_t id) {
    if (count >= PARAM_LIST_CAPACITY)
        return false;
    ids[count++] = id;
    return true;
}

DeviceParamList StandardDeviceParamList() {
    DeviceParamList list;
    for (int32_t id : {PARAM_TEMP_UPPER, PARAM_TEMP_LOWER, PARAM_TEMP_HYST, PARAM_TEMP_UPPER_RELAY,
                       PARAM_TEMP_LOWER_RELAY, PARAM_HUM_UPPER, PARAM_HUM_LOWER, PARAM_HUM_HYST,
                       PARAM_HUM_UPPER_RELAY, PARAM_HUM_LOWER_RELAY, PARAM_TEMP_CALIB,
                       PARAM_HUM_CALIB, PARAM_MODBUS_ADDR})
        list.append(id);
    return list;
}

uint16_t BuildDeviceParamBlock(uint16_t operation, const DeviceParamList& list,
                               const DeviceParamStore& store,
                               std::span<uint8_t, PARAM_BLOCK_MAX> out) {
    if (operation != PARAM_OP_READ && operation != PARAM_OP_WRITE)
        return 0;
    PutU16le(out.data(), operation);
    out[2] = static_cast<uint8_t>(list.count);
    size_t pos = PARAM_BLOCK_HEADER;
    for (int32_t id : list.items()) {
        PutU16le(out.data() + pos, static_cast<uint16_t>(id));
        pos += 2;
        if (operation == PARAM_OP_READ)
            continue;
        out[pos++] = ParamValueLength(id);
        if (const float* f = store.floatField(id)) {
            PutU32le(out.data() + pos, FloatBits(*f));
            pos += 4;
        } else if (const uint8_t* b = store.byteField(id)) {
            out[pos++] = *b;
        }
    }
    return static_cast<uint16_t>(pos);
}

bool ApplyParamElements(std::span<const uint8_t> block, DeviceParamStore& store,
                        std::vector<int32_t>* applied) {
    ByteReader reader(block, 2);
    // Applied to a copy first: a block that runs past its end changes nothing.
    DeviceParamStore updated = store;
    std::vector<int32_t> carried;
    const uint8_t count = reader.u8();
    if (!reader.ok())
        return false;
    for (unsigned i = 0; i < count; ++i) {
        const size_t start = reader.position();
        const uint16_t id = reader.u16le();
        const uint8_t length = reader.u8();
        // The value is read by the identifier's type; the length byte only says
        // where the next element begins.
        ByteReader value(block, reader.position());
        if (float* f = updated.floatField(id))
            *f = value.f32le();
        else if (uint8_t* b = updated.byteField(id))
            *b = value.u8();
        if (ParamTypeOf(id) != ParamType::Unknown)
            carried.push_back(id);
        if (!value.ok())
            return false;
        reader.seek(start + 3 + length);
        if (!reader.ok())
            return false;
    }
    store = updated;
    if (applied)
        *applied = std::move(carried);
    return true;
}

uint16_t ParseDeviceParamBlock(std::span<const uint8_t> block, DeviceParamStore& store,
                               std::vector<int32_t>* applied) {
    if (block.size() < PARAM_BLOCK_HEADER)
        return 0;
    const uint16_t operation = ByteReader(block).u16le();
    if (operation != PARAM_OP_READ)
        return operation;
    return ApplyParamElements(block, store, applied) ? PARAM_OP_READ : 0;
}

DeviceParamResult HandleDeviceParamReply(std::span<const uint8_t> datagram, DeviceParamStore& store,
                                         std::vector<int32_t>* applied) {
    const uint16_t lengthField = FrameLengthField(datagram);
    // The length field counts the command byte and the MAC before the block.
    if (lengthField < 7 || datagram.size() < 4)
        return DeviceParamResult::NoResult;
    const size_t blockLength = lengthField - 7u;
    const size_t payloadEnd = datagram.size() - 1; // the checksum is not block data
    if (PARAM_FRAME_BLOCK_OFFSET + blockLength > payloadEnd)
        return DeviceParamResult::NoResult;
    const auto block = datagram.subspan(PARAM_FRAME_BLOCK_OFFSET, blockLength);
    switch (ParseDeviceParamBlock(block, store, applied)) {
    case PARAM_OP_READ:
        return DeviceParamResult::ReadCompleted;
    case PARAM_OP_WRITE:
        return DeviceParamResult::WriteAcknowledged;
    default:
        return DeviceParamResult::NoResult;
    }
}

std::vector<uint8_t> EncodeDeviceParamRequest(const Mac& mac, uint16_t operation,
                                              const DeviceParamList& list,
                                              const DeviceParamStore& store) {
    std::array<uint8_t, 6 + PARAM_BLOCK_MAX> payload{};
    std::copy(mac.begin(), mac.end(), payload.begin());
    const uint16_t blockLength = BuildDeviceParamBlock(
        operation, list, store,
        std::span<uint8_t, PARAM_BLOCK_MAX>(payload.data() + 6, PARAM_BLOCK_MAX));
    return EncodeRequest(CMD_DEVICE_PARAMS,
                         std::span<const uint8_t>(payload.data(), 6 + blockLength));
}

} // namespace velqor
