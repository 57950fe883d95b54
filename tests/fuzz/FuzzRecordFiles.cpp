// Feeds arbitrary bytes through the window's restore: a file read up to a cap,
// parsed, sorted into network record or device parameters and applied onto
// what a module holds. Only a FormatError that names the file may come out,
// and then nothing is changed; a file that was taken applies again to the same
// values, and what a backup then writes restores them exactly.
// The first input byte sets the cap in 16-byte steps, so both sides of it are
// tried.

#include "FormatError.h"
#include "InputFile.h"
#include "JsonDocument.h"
#include "RecordJson.h"

#include "DeviceParams.h"
#include "NetParamRecord.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velqor;
using namespace velqor::formats;

const std::string NAME = "'f.json'";
const Mac MAC{0x02, 0, 0, 0, 0, 0x01};

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void RequireNamed(const FormatError& e) {
    Require(e.text().starts_with(NAME));
    // what() may end early at a zero byte; text() holds the whole message.
    Require(e.text().starts_with(e.what()));
}

// The file's bytes as the window reads them, through a descriptor.
std::optional<std::string> ReadThroughFile(std::string_view bytes, size_t cap) {
    const int fd = memfd_create("record", 0);
    Require(fd >= 0);
    Require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    Require(lseek(fd, 0, SEEK_SET) == 0);
    std::optional<std::string> text;
    try {
        text = ReadCapped(fd, NAME, cap);
        Require(*text == bytes && bytes.size() <= cap);
    } catch (const FormatError& e) {
        RequireNamed(e);
        Require(bytes.size() > cap);
    }
    close(fd);
    return text;
}

void CheckNetFile(const std::string& text) {
    NetParamRecord held; // as a module holds it: every target address terminated
    for (size_t i = 0; i < held.bytes.size(); ++i)
        held.bytes[i] = static_cast<uint8_t>(i * 7);
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        ConnectionEntry entry = held.connection(k);
        entry.targetAddress[TARGET_ADDRESS_MAX_TEXT] = 0;
        held.setConnection(k, entry);
    }
    NetParamRecord record = held;
    try {
        LoadNetRecordFile(text, NAME, record);
    } catch (const FormatError& e) {
        RequireNamed(e);
        Require(record == held);
        return;
    }
    NetParamRecord again = record;
    LoadNetRecordFile(text, NAME, again);
    Require(again == record);
    NetParamRecord restored;
    restored.bytes.fill(0xEE);
    LoadNetRecordFile(NetRecordFileText(MAC, record), NAME, restored);
    Require(restored == record);
}

void CheckDeviceFile(const std::string& text) {
    DeviceParamStore held;
    held.tempUpper = 45.5f;
    held.humLower = 10.25f;
    DeviceParamStore store = held;
    try {
        LoadDeviceParamsFile(text, NAME, store);
    } catch (const FormatError& e) {
        RequireNamed(e);
        Require(store == held);
        return;
    }
    DeviceParamStore again = store;
    LoadDeviceParamsFile(text, NAME, again);
    Require(again == store);
    std::vector<int32_t> every;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        every.push_back(param.id);
    DeviceParamStore restored;
    LoadDeviceParamsFile(DeviceParamsFileText(MAC, store, every), NAME, restored);
    Require(restored == store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto text = ReadThroughFile(bytes, size_t{data[0]} * 16);
    if (!text)
        return 0;
    Json json;
    try {
        json = ParseJson(*text, NAME);
    } catch (const FormatError& e) {
        RequireNamed(e);
        return 0;
    }
    if (IsDeviceParamsDocument(json))
        CheckDeviceFile(*text);
    else
        CheckNetFile(*text);
    return 0;
}
