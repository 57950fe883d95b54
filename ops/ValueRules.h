#pragma once
// The rules for values a module is given, one place for every front end: what
// is refused outright, and what is only asked about (a front end without a
// question to ask refuses it unless told to go on). Each finding carries its
// facts; the front ends word them.

#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::ops {

enum class Rule {
    UnusableStaticIp,       // not a unicast host address: 0/8, 127/8, 224/4 or 240/4
    StaticIpIsSubnetEdge,   // the subnet's own network or broadcast address (mask)
    ZeroMask,               // the mask 0.0.0.0: no subnet at all
    NonContiguousMask,      // the mask's ones are not contiguous
    GatewayIsSubnetEdge,    // the gateway is the subnet's network or broadcast address (mask)
    GatewayIsStaticIp,      // the gateway is the module's own address
    GatewayOutsideSubnet,   // asked
    ModbusTcpPortZero,      // a server's Modbus-TCP entry (entry 0) with local port 0
    StaticIpTaken,          // asked: another listed module has the IP (other)
    TempLowerAboveUpper,    // asked
    HumLowerAboveUpper,     // asked
    NegativeTempHysteresis, // asked
    NegativeHumHysteresis,  // asked
    HumUpperOutOfRange,     // asked: outside 0 to 100
    HumLowerOutOfRange,     // asked
    UnknownRelayLink,       // asked: a relay link other than none, 1 or 2 (relayValue)
    UnusableMac,            // all zero, broadcast or a group address
    IpTwiceInPlan,          // two modules of one plan get one IP (other)
};

enum class Severity { Refuse, Ask };

[[nodiscard]] Severity SeverityOf(Rule rule);

struct Finding {
    Rule rule = Rule::UnusableStaticIp;
    std::string field;                // the record key: "staticIp", "humUpper"
    std::optional<DeviceEntry> other; // StaticIpTaken, IpTwiceInPlan
    uint32_t address = 0;             // the IP concerned, where there is one
    uint32_t mask = 0;                // the subnet mask, for the rules about a subnet
    Mac module{};                     // IpTwiceInPlan: the plan's later module; UnusableMac: it
    uint8_t relayValue = 0;           // UnknownRelayLink: the value

    [[nodiscard]] Severity severity() const { return SeverityOf(rule); }
};

// Refusals first, then questions, each in the order of the record's fields.
using Findings = std::vector<Finding>;

[[nodiscard]] bool AnyRefusal(const Findings& findings);

// A listed module other than self that answers from address; empty when none.
using ListedModuleAt = std::function<std::optional<DeviceEntry>(uint32_t address, const Mac& self)>;

// The one rule for a module's static address, its mask and gateway, which a
// record about to be written and a batch's plan both follow. Refused: an IP that
// is not a unicast host address or is its subnet's network or broadcast address;
// a mask of 0.0.0.0 or with gaps; a gateway that is the subnet's network or
// broadcast address or the IP itself. Asked: a gateway outside the subnet.
[[nodiscard]] Findings CheckStaticAddress(uint32_t ip, uint32_t mask, uint32_t gateway);

// A network record about to be written to self. The addresses matter only to
// a module set to a static IP; the Modbus-TCP port only to a server.
[[nodiscard]] Findings CheckNetRecord(const NetParamRecord& record, const Mac& self,
                                      const ListedModuleAt& listed = {});

// Device parameters about to be written. held is what the module holds now: a
// relay link it holds already goes back unasked, as it came.
[[nodiscard]] Findings CheckDeviceParams(const DeviceParamStore& store,
                                         const std::optional<DeviceParamStore>& held = {});

// A MAC about to be given to a module.
[[nodiscard]] Findings CheckNewMac(const Mac& mac);

// The static IPs a plan gives its modules: none twice.
struct PlannedAddress {
    Mac mac{};
    uint32_t ip = 0;
};
[[nodiscard]] Findings CheckPlanAddresses(std::span<const PlannedAddress> plan);

// What a typed value must look like: the form (and bounds) a front end names
// when it refuses a text, and the one reader of each form.
enum class TypedForm {
    Decimal,       // a decimal number a module's float holds: 25.25, -0.5, 30
    WholeNumber,   // a decimal integer from min to max
    Address,       // four numbers 0-255 joined by dots
    Mac,           // six two-digit hexadecimal numbers joined by "-"
    TargetAddress, // text of at most max bytes in code page 936
};
struct TypedRule {
    TypedForm form = TypedForm::Decimal;
    long long min = 0;
    long long max = 0;
    bool operator==(const TypedRule&) const = default;
};
inline constexpr TypedRule DECIMAL_RULE{TypedForm::Decimal, 0, 0};
inline constexpr TypedRule BYTE_RULE{TypedForm::WholeNumber, 0, 255};
inline constexpr TypedRule PORT_RULE{TypedForm::WholeNumber, 0, 65535};
inline constexpr TypedRule ADDRESS_RULE{TypedForm::Address, 0, 0};
inline constexpr TypedRule MAC_RULE{TypedForm::Mac, 0, 0};
inline constexpr TypedRule TARGET_ADDRESS_RULE{TypedForm::TargetAddress, 0,
                                               static_cast<long long>(TARGET_ADDRESS_MAX_TEXT)};

// The value of a typed text (UTF-8), or nothing when it breaks its rule.
[[nodiscard]] std::optional<float> TypedDecimal(std::string_view text);
[[nodiscard]] std::optional<long long> TypedWholeNumber(std::string_view text,
                                                        const TypedRule& rule);
[[nodiscard]] std::optional<uint32_t> TypedAddress(std::string_view text);
// The dashed form; what follows the 17th character is ignored.
[[nodiscard]] std::optional<Mac> TypedMac(std::string_view text);
[[nodiscard]] std::optional<std::vector<uint8_t>> TypedTargetAddress(std::string_view text);
// The text follows the rule.
[[nodiscard]] bool FollowsRule(const TypedRule& rule, std::string_view text);

} // namespace velqor::ops
