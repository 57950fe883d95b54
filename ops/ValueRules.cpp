/*
 * Judges addresses, network records, device parameters, MACs and plans, and returns findings that
 * name the rule broken and the field concerned. SeverityOf sorts the rules into those that refuse
 * a value and those that only ask about it. The checks keep no state, so they can be called in any
 * order. The Typed functions turn text into values, and FollowsRule reduces them to a yes or no.
 */
#include "ValueRules.h"

#include "TextParsers.h"
#include "ValueChecks.h"

#include <algorithm>
#include <unordered_map>

namespace velqor::ops {

Severity SeverityOf(Rule rule) {
    switch (rule) {
    case Rule::UnusableStaticIp:
    case Rule::StaticIpIsSubnetEdge:
    case Rule::ZeroMask:
    case Rule::NonContiguousMask:
    case Rule::GatewayIsSubnetEdge:
    case Rule::GatewayIsStaticIp:
    case Rule::ModbusTcpPortZero:
    case Rule::UnusableMac:
    case Rule::IpTwiceInPlan:
        return Severity::Refuse;
    case Rule::GatewayOutsideSubnet:
    case Rule::StaticIpTaken:
    case Rule::TempLowerAboveUpper:
    case Rule::HumLowerAboveUpper:
    case Rule::NegativeTempHysteresis:
    case Rule::NegativeHumHysteresis:
    case Rule::HumUpperOutOfRange:
    case Rule::HumLowerOutOfRange:
    case Rule::UnknownRelayLink:
        return Severity::Ask;
    }
    // A value that no case names is refused rather than let through with a question.
    return Severity::Refuse;
}

namespace {

// Fills only what the findings have in common; the caller adds mask, other, module or relayValue
// where its rule has one.
Finding Found(Rule rule, std::string field, uint32_t address = 0) {
    Finding finding;
    finding.rule = rule;
    finding.field = std::move(field);
    finding.address = address;
    return finding;
}

} // namespace

bool AnyRefusal(const Findings& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity() == Severity::Refuse; });
}

Findings CheckStaticAddress(uint32_t ip, uint32_t mask, uint32_t gateway) {
    Findings findings;
    const auto found = [&](Rule rule, std::string field, uint32_t address) {
        Finding finding = Found(rule, std::move(field), address);
        finding.mask = mask;
        findings.push_back(std::move(finding));
    };
    if (!IsUsableStaticIp(ip))
        found(Rule::UnusableStaticIp, "staticIp", ip);
    // Zero is tested apart from the other masks so that it gets its own rule. Both mask findings
    // carry the static address as their address; the mask itself is added by the lambda.
    if (mask == 0)
        found(Rule::ZeroMask, "subnetMask", ip);
    else if (!IsContiguousMask(mask))
        found(Rule::NonContiguousMask, "subnetMask", ip);
    // Without an address and a mask there is no subnet to judge the rest by.
    if (AnyRefusal(findings))
        return findings;
    if (IsSubnetEdge(ip, mask))
        found(Rule::StaticIpIsSubnetEdge, "staticIp", ip);
    // At most one gateway finding comes out of this chain. Equality goes first because the
    // module's own address lies in its own subnet, so the later tests could let it pass.
    if (gateway == ip)
        found(Rule::GatewayIsStaticIp, "gateway", gateway);
    else if (!IsInSubnet(gateway, ip, mask))
        found(Rule::GatewayOutsideSubnet, "gateway", gateway);
    else if (IsSubnetEdge(gateway, mask))
        found(Rule::GatewayIsSubnetEdge, "gateway", gateway);
    return findings;
}

// The address fields are judged only for a static record, while the server port is judged either
// way. The lookup for another holder comes last and is skipped once anything is refused.
Findings CheckNetRecord(const NetParamRecord& record, const Mac& self,
                        const ListedModuleAt& listed) {
    Findings findings;
    if (record.isStaticIp())
        findings = CheckStaticAddress(record.staticIp(), record.subnetMask(), record.gateway());
    // A server with local port 0 listens nowhere; a client's local port is its own affair.
    if (record.workMode() == WORK_MODE_SERVER && record.connection(0).localPort == 0)
        findings.push_back(Found(Rule::ModbusTcpPortZero, "connections[0].localPort"));
    // A gateway outside the subnet followed by a zero port comes back as port, then gateway;
    // within each group the order is kept.
    if (!record.isStaticIp() || AnyRefusal(findings)) {
        // Refusals first: the port's may follow a question about the gateway.
        std::stable_partition(findings.begin(), findings.end(),
                              [](const Finding& f) { return f.severity() == Severity::Refuse; });
        return findings;
    }
    const uint32_t ip = record.staticIp();
    // The lookup is optional, and without it a taken address goes unnoticed. It is given self so
    // that it can tell the module's own entry from another's.
    if (listed)
        if (auto holder = listed(ip, self)) {
            Finding taken = Found(Rule::StaticIpTaken, "staticIp", ip);
            taken.other = std::move(holder);
            findings.push_back(std::move(taken));
        }
    return findings;
}

// Each rule used here is one that SeverityOf marks as Ask, so these findings put questions and
// refuse nothing. held is what the module already has, when that is known, and it matters only to
// the relay links.
Findings CheckDeviceParams(const DeviceParamStore& store,
                           const std::optional<DeviceParamStore>& held) {
    Findings findings;
    for (ParamOddity oddity : OddDeviceParams(store)) {
        switch (oddity) {
        case ParamOddity::TempLowerAboveUpper:
            findings.push_back(Found(Rule::TempLowerAboveUpper, "tempLower"));
            break;
        case ParamOddity::HumLowerAboveUpper:
            findings.push_back(Found(Rule::HumLowerAboveUpper, "humLower"));
            break;
        case ParamOddity::NegativeTempHysteresis:
            findings.push_back(Found(Rule::NegativeTempHysteresis, "tempHysteresis"));
            break;
        case ParamOddity::NegativeHumHysteresis:
            findings.push_back(Found(Rule::NegativeHumHysteresis, "humHysteresis"));
            break;
        case ParamOddity::HumUpperOutOfRange:
            findings.push_back(Found(Rule::HumUpperOutOfRange, "humUpper"));
            break;
        case ParamOddity::HumLowerOutOfRange:
            findings.push_back(Found(Rule::HumLowerOutOfRange, "humLower"));
            break;
        }
    }
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        if (!param.relay)
            continue;
        const uint8_t value = store.*param.byteMember;
        // An unknown value passes when the module already holds it, so changing another parameter
        // does not raise a question about it. If 9 is no relay choice, 9 over a held 9 is
        // accepted, while 9 over a held 0, or with held empty, is reported.
        if (IsRelayChoice(value) || (held && (*held).*param.byteMember == value))
            continue;
        Finding relay = Found(Rule::UnknownRelayLink, std::string(param.key));
        relay.relayValue = value;
        findings.push_back(std::move(relay));
    }
    return findings;
}

Findings CheckNewMac(const Mac& mac) {
    if (IsUsableModuleMac(mac))
        return {};
    Finding unusable = Found(Rule::UnusableMac, "mac");
    unusable.module = mac;
    return {unusable};
}

// Compares addresses alone, so two entries with the same MAC and address are reported too. The map
// points into the plan, which must stay in place during the call.
Findings CheckPlanAddresses(std::span<const PlannedAddress> plan) {
    Findings findings;
    std::unordered_map<uint32_t, const PlannedAddress*> first;
    for (const PlannedAddress& planned : plan) {
        // try_emplace leaves an existing entry alone, so each repeat is reported against the first
        // holder: A, B and C on one address give two findings, B against A and C against A.
        const auto [it, isNew] = first.try_emplace(planned.ip, &planned);
        if (isNew)
            continue;
        DeviceEntry other;
        other.mac = it->second->mac;
        other.address = planned.ip;
        other.addressText = FormatDottedQuad(planned.ip);
        Finding twice = Found(Rule::IpTwiceInPlan, "staticIp", planned.ip);
        twice.other = std::move(other);
        // module is the later entry and other the first one, of which only the MAC and the address
        // are filled in.
        twice.module = planned.mac;
        findings.push_back(std::move(twice));
    }
    return findings;
}

std::optional<float> TypedDecimal(std::string_view text) {
    const auto parsed = ParseStrictDecimal(text);
    // Too large or too small for a float: it would go out as another value.
    return parsed ? HeldAsFloat(*parsed) : std::nullopt;
}

// The range in rule is used only for numbers other than ports; a port's limits are left to
// ParseStrictPort.
std::optional<long long> TypedWholeNumber(std::string_view text, const TypedRule& rule) {
    // A port is digits alone: a blank or a sign in it is a slip of the hand.
    if (rule == PORT_RULE) {
        const auto port = ParseStrictPort(text);
        return port ? std::optional<long long>(*port) : std::nullopt;
    }
    return ParseStrictInteger(text, rule.min, rule.max);
}

std::optional<uint32_t> TypedAddress(std::string_view text) {
    return ParseStrictDottedQuad(text);
}

std::optional<Mac> TypedMac(std::string_view text) {
    return ParseMac(text,
                    MacForms{.dashed = true, .colon = false, .bare = false, .ignoreRest = true});
}

std::optional<std::vector<uint8_t>> TypedTargetAddress(std::string_view text) {
    return TargetAddressBytes(text);
}

// Uses the same parsers that deliver the values, so text accepted here also yields a value there.
// The whole rule is handed on only for whole numbers; for the other forms its min and max have no
// effect.
bool FollowsRule(const TypedRule& rule, std::string_view text) {
    switch (rule.form) {
    case TypedForm::Decimal:
        return TypedDecimal(text).has_value();
    case TypedForm::WholeNumber:
        return TypedWholeNumber(text, rule).has_value();
    case TypedForm::Address:
        return TypedAddress(text).has_value();
    case TypedForm::Mac:
        return TypedMac(text).has_value();
    case TypedForm::TargetAddress:
        return TypedTargetAddress(text).has_value();
    }
    return false;
}

} // namespace velqor::ops
