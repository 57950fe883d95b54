// Which fields two readings, or two answers from one MAC, differ in, named as
// the record files name them; and the one order modules are listed in.

#include "FieldChanges.h"
#include "AnswerDifferences.h"
#include "ModuleOrder.h"

#include "ModuleSide.h"
#include "ParamBlock.h"
#include "Reply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velqor::ops {
namespace {

// The replies built in this file all carry this one MAC, so two of them can differ only in what
// they say, never in whom they come from.
const Mac kA{0x02, 0, 0, 0, 0, 0x0A};

// Keeps the names and drops the values, in the order the changes came in. Since the tests compare
// whole vectors, a field that is missing, extra or out of order fails them.
std::vector<std::string> Fields(const std::vector<FieldChange>& changes) {
    std::vector<std::string> fields;
    for (const FieldChange& change : changes)
        fields.push_back(change.field);
    return fields;
}

// Builds a new record on each call, so a test can change its own copy and still compare it with an
// untouched one. The addresses are numbers with the first byte highest: 0xC0A80065 is
// 192.168.0.101.
NetParamRecord Base() {
    NetParamRecord record;
    record.setIpMode(IP_MODE_STATIC);
    record.setStaticIp(0xC0A80065);
    record.setSubnetMask(0xFFFFFF00);
    record.setGateway(0xC0A80001);
    record.setWorkMode(WORK_MODE_SERVER);
    // The entry is a local copy. A change to it reaches the record only through setConnection, so
    // leaving out that call would leave the record as it was.
    ConnectionEntry entry = record.connection(0);
    entry.localPort = 502;
    record.setConnection(0, entry);
    return record;
}

// Each case changes one thing in a fresh base record and lists the names that NetChanges must
// give, in order. The comparison is then run the other way round, which must find as many changes
// with their two values swapped.
TEST(FieldChanges, ARecordChangeNamesEachFieldItTouches) {
    struct Case {
        const char* what;
        std::function<void(NetParamRecord&)> change;
        std::vector<std::string> fields;
    };
    // The first case guards against false alarms: two records built alike must give an empty list.
    const Case cases[] = {
        {"nothing", [](NetParamRecord&) {}, {}},
        {"the gateway", [](NetParamRecord& r) { r.setGateway(0xC0A800FE); }, {"gateway"}},
        {"address and mask",
         [](NetParamRecord& r) {
             // Two setters run in one case, so the list must hold both names, the address before
             // the mask.
             r.setStaticIp(0x0A000005);
             r.setSubnetMask(0xFF000000);
         },
         {"staticIp", "subnetMask"}},
        // The byte goes with its name: the name says it better.
        {"static to DHCP", [](NetParamRecord& r) { r.setIpMode(IP_MODE_DHCP); }, {"ipMode"}},
        {"server to client",
         [](NetParamRecord& r) { r.setWorkMode(WORK_MODE_CLIENT); },
         {"workMode"}},
        // Another byte of the same name is told by the byte alone.
        {"another static byte", [](NetParamRecord& r) { r.setIpMode(0x81); }, {"ipModeByte"}},
        {"a port of the third connection",
         [](NetParamRecord& r) {
             // Connections count from 0, in the record as in the name, so the third one is
             // connections[2].
             ConnectionEntry entry = r.connection(2);
             entry.targetPort = 7000;
             r.setConnection(2, entry);
         },
         {"connections[2].targetPort"}},
        {"a target address",
         [](NetParamRecord& r) {
             ConnectionEntry entry = r.connection(1);
             // Byte 0 belongs to the text of the address, so the text itself differs. Only
             // targetAddress is expected then, not targetAddressField as well.
             entry.targetAddress[0] = 'h';
             r.setConnection(1, entry);
         },
         {"connections[1].targetAddress"}},
        // A byte after the terminator travels as it came: only the field shows it.
        {"a byte after the terminator",
         [](NetParamRecord& r) {
             ConnectionEntry entry = r.connection(0);
             // Base() never fills in this address, so byte 10 lies behind the end of the text. The
             // text reads the same on both sides, and the difference has to show under the other
             // name, targetAddressField.
             entry.targetAddress[10] = 'x';
             r.setConnection(0, entry);
         },
         {"connections[0].targetAddressField"}},
        {"the connection count",
         [](NetParamRecord& r) { r.setMaxConnections(3); },
         {"maxConnections"}},
        {"a carried byte",
         [](NetParamRecord& r) { r.bytes[NetParamRecord::kCarriedB] ^= 0xFF; },
         {"carriedB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a new base record for each case, so no change leaks into the next one.
        NetParamRecord after = Base();
        c.change(after);
        const std::vector<FieldChange> changes = NetChanges(Base(), after);
        EXPECT_EQ(Fields(changes), c.fields);
        // And back again: the same fields, from and to swapped.
        const std::vector<FieldChange> back = NetChanges(after, Base());
        // The loop below indexes both lists by the size of the first, so a difference in length
        // has to end the test here.
        ASSERT_EQ(back.size(), changes.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(back[i].from, changes[i].to);
            EXPECT_EQ(back[i].to, changes[i].from);
        }
    }
    // The cases above check only names; this part checks the values too. An address is given as
    // dotted text, not as a number: 0xC0A800FE comes out as 192.168.0.254.
    NetParamRecord moved = Base();
    moved.setGateway(0xC0A800FE);
    const std::vector<FieldChange> changes = NetChanges(Base(), moved);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].from, "192.168.0.1");
    EXPECT_EQ(changes[0].to, "192.168.0.254");
}

// Takes the parameter comparison through three stages: values that differ, not-a-number, and
// parameters that were reported by one side or by neither.
TEST(FieldChanges, ADeviceChangeNamesEachParameterAndOneOnlyOneSideReported) {
    DeviceParamStore before;
    before.tempUpper = 30.0f;
    before.humLowerRelay = 1;
    before.modbusAddress = 3;
    DeviceParamStore after = before;
    EXPECT_TRUE(DeviceChanges(before, after).empty());

    // One value of each sort changes: a measured limit, a relay choice and a plain number, which
    // are not all written the same way in a change.
    after.tempUpper = 31.5f;
    after.humLowerRelay = 2;
    after.modbusAddress = 4;
    const std::vector<FieldChange> changes = DeviceChanges(before, after);
    EXPECT_EQ(Fields(changes),
              (std::vector<std::string>{"tempUpper", "humLowerRelay", "modbusAddress"}));
    // A limit is compared as a number. Both 30.0 and 31.5 have an exact float form, so the
    // comparison needs no tolerance.
    EXPECT_EQ(changes[0].from, 30.0);
    EXPECT_EQ(changes[0].to, 31.5);
    // The relay's value comes as text, "1" and not 1, while the Modbus address further down is
    // compared with the number 3.
    EXPECT_EQ(changes[1].from, "1");
    EXPECT_EQ(changes[1].to, "2");

    // An unchanged not-a-number is no change; a number that becomes one is.
    DeviceParamStore nan = before;
    // A not-a-number is unequal even to itself, so a plain comparison of the floats would report a
    // change between two identical stores.
    nan.tempCalib = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(DeviceChanges(nan, nan).empty());
    EXPECT_EQ(Fields(DeviceChanges(before, nan)), (std::vector<std::string>{"tempCalibration"}));
    EXPECT_EQ(Fields(DeviceChanges(nan, before)), (std::vector<std::string>{"tempCalibration"}));

    // A parameter only one reading has differs, with null on the other side.
    const std::vector<int32_t> all = {PARAM_TEMP_UPPER, PARAM_MODBUS_ADDR};
    const std::vector<int32_t> some = {PARAM_TEMP_UPPER};
    // The same store stands on both sides, so the values cannot differ. The one change must come
    // from the lists: the second lacks the Modbus address, so 3 stands against null.
    const std::vector<FieldChange> missing = DeviceChanges(before, all, before, some);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].field, "modbusAddress");
    EXPECT_EQ(missing[0].from, 3);
    EXPECT_TRUE(missing[0].to.is_null());
    // With the lists exchanged, the null moves to the from side.
    const std::vector<FieldChange> added = DeviceChanges(before, some, before, all);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(added[0].from.is_null());
    // What neither reported is not compared.
    DeviceParamStore other = before;
    // The stores now differ in humUpper, but neither list names it, so the difference must stay
    // out of the result.
    other.humUpper = 99.0f;
    EXPECT_TRUE(DeviceChanges(before, some, other, some).empty());
}

// A frame that fails to decode is recorded as a failure, and an empty reply is handed back. The
// fatal ASSERT macros cannot be used in a function that returns a value.
Reply Decoded(const std::vector<uint8_t>& frame) {
    auto reply = DecodeReply(frame);
    EXPECT_TRUE(reply);
    return reply.value_or(Reply{});
}

// Takes the whole way a parameter answer goes: list, block, frame and back to a reply. Only the
// listed parameters are in it, so a shorter list stands for a module that left some out.
Reply ParamsReply(const DeviceParamStore& store, const std::vector<int32_t>& ids) {
    DeviceParamList list;
    for (int32_t id : ids) {
        EXPECT_TRUE(list.append(id));
    }
    return Decoded(EncodeDeviceParamReply(kA, BuildParamReadReplyBlock(list, store)));
}

// Both answers of a case are encoded and decoded again, so what is compared is what a frame
// carries.
TEST(AnswerDifferences, AnswersThatDisagreeNameWhatTheyDisagreeIn) {
    NetParamRecord moved = Base();
    moved.setStaticIp(0xC0A80066);
    DeviceParamStore store;
    store.tempUpper = 25.0f;
    DeviceParamStore hotter = store;
    hotter.tempUpper = 26.0f;
    const uint8_t name1[] = {'a'};
    const uint8_t name2[] = {'b'};
    struct Case {
        const char* what;
        Reply first;
        Reply other;
        std::vector<std::string> fields;
    };
    // An empty list is expected in two situations: when the answers agree, and when they are a
    // record and a status. An empty result alone therefore does not prove agreement.
    const Case cases[] = {
        {"records alike",
         Decoded(EncodeReadNetReply(kA, Base())),
         Decoded(EncodeReadNetReply(kA, Base())),
         {}},
        {"records apart",
         Decoded(EncodeReadNetReply(kA, Base())),
         Decoded(EncodeReadNetReply(kA, moved)),
         {"staticIp"}},
        {"write statuses",
         Decoded(EncodeWriteNetResult(kA, 1)),
         Decoded(EncodeWriteNetResult(kA, 0)),
         {"status"}},
        {"write statuses alike",
         Decoded(EncodeWriteNetResult(kA, 1)),
         Decoded(EncodeWriteNetResult(kA, 1)),
         {}},
        {"parameters apart",
         ParamsReply(store, {PARAM_TEMP_UPPER}),
         ParamsReply(hotter, {PARAM_TEMP_UPPER}),
         {"tempUpper"}},
        {"parameters one of them left out",
         ParamsReply(store, {PARAM_TEMP_UPPER, PARAM_MODBUS_ADDR}),
         ParamsReply(store, {PARAM_TEMP_UPPER}),
         {"modbusAddress"}},
        {"a read against a write acknowledgement",
         ParamsReply(store, {PARAM_TEMP_UPPER}),
         Decoded(EncodeDeviceParamWriteAck(kA)),
         {"kind of answer"}},
        {"search replies apart",
         Decoded(EncodeSearchReply(0xC0A80065, kA, 1, name1)),
         Decoded(EncodeSearchReply(0xC0A80066, kA, 2, name2)),
         {"ip", "name", "firmware"}},
        // Answers of two kinds cannot be compared field by field.
        {"a record against a status",
         Decoded(EncodeReadNetReply(kA, Base())),
         Decoded(EncodeWriteNetResult(kA, 1)),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DifferingFields(c.first, c.other), c.fields);
    }
}

TEST(ModuleOrder, ModulesAreListedByAddressAndOnesAtOneAddressKeepTheirOrder) {
    // The last MAC byte serves as a tag that tells modules at the same address apart. It is read
    // back after sorting.
    const auto found = [](uint32_t address, uint8_t n) {
        FoundModule module;
        module.entry.address = address;
        module.entry.mac = Mac{0x02, 0, 0, 0, 0, n};
        return module;
    };
    // 10.0.0.9 before 10.0.0.10 before 192.168.0.2: numbers, not texts.
    std::vector<FoundModule> modules = {found(0xC0A80002, 1), found(0x0A00000A, 2),
                                        found(0x0A000009, 3), found(0x0A00000A, 4),
                                        found(0x0A00000A, 5)};
    OrderByAddress(modules);
    std::vector<uint8_t> order;
    for (const FoundModule& module : modules)
        order.push_back(module.entry.mac[5]);
    EXPECT_EQ(order, (std::vector<uint8_t>{3, 2, 4, 5, 1}));
    EXPECT_TRUE(ListedBefore(modules[0].entry, modules[1].entry));
    // Neither of two equal addresses comes before the other. A standard sort needs this of its
    // comparison.
    EXPECT_FALSE(ListedBefore(modules[1].entry, modules[2].entry)); // one address
    EXPECT_FALSE(ListedBefore(modules[4].entry, modules[0].entry));
}

} // namespace
} // namespace velqor::ops
