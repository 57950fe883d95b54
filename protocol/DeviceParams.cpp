/*
 * Finds parameters in the DEVICE_PARAMS table and reaches a store's fields through the member
 * pointers kept there. An id the table lacks yields Unknown, length 0 or a null field pointer, so
 * callers must test before use.
 */
#include "DeviceParams.h"

#include "ByteWriter.h"

#include <utility>

namespace velqor {

const DeviceParamInfo* FindDeviceParam(int32_t id) {
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        if (param.id == id)
            return &param;
    return nullptr;
}

const DeviceParamInfo* FindDeviceParamByKey(std::string_view key) {
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        if (param.key == key)
            return &param;
    return nullptr;
}

ParamType ParamTypeOf(int32_t id) {
    const DeviceParamInfo* param = FindDeviceParam(id);
    return param ? param->type : ParamType::Unknown;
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
    const DeviceParamInfo* param = FindDeviceParam(id);
    // The table holds a pointer to member; applying it to this store gives the field's address, or
    // null for a parameter that is not a float.
    return param && param->floatMember ? &(this->*param->floatMember) : nullptr;
}

float* DeviceParamStore::floatField(int32_t id) {
    // Reuses the const lookup; casting const away is allowed because this object is not const
    // here.
    return const_cast<float*>(std::as_const(*this).floatField(id));
}

const uint8_t* DeviceParamStore::byteField(int32_t id) const {
    const DeviceParamInfo* param = FindDeviceParam(id);
    return param && param->byteMember ? &(this->*param->byteMember) : nullptr;
}

uint8_t* DeviceParamStore::byteField(int32_t id) {
    return const_cast<uint8_t*>(std::as_const(*this).byteField(id));
}

bool DeviceParamStore::operator==(const DeviceParamStore& other) const {
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        // An entry without a float member must have a byte member, since the else branch uses it
        // untested.
        if (param.floatMember) {
            // Comparing bits makes a NaN equal to an identical NaN, while 0.0 and -0.0 differ.
            if (FloatBits(this->*param.floatMember) != FloatBits(other.*param.floatMember))
                return false;
        } else if (this->*param.byteMember != other.*param.byteMember) {
            return false;
        }
    }
    return true;
}

bool DeviceParamList::append(int32_t id) {
    // A full list is left unchanged.
    if (count >= PARAM_LIST_CAPACITY)
        return false;
    ids[count++] = id;
    return true;
}

DeviceParamList StandardDeviceParamList() {
    DeviceParamList list;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        (void)list.append(param.id); // 13 always fit
    return list;
}

} // namespace velqor
