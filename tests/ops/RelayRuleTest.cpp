// A relay link takes none (0), 1 or 2: another value is asked about before it
// goes to a module, unless the module holds it already.

#include "ValueRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace velqor::ops {
namespace {

TEST(RelayRule, AValueNoEntryStandsForIsAskedAboutUnlessTheModuleHoldsIt) {
    struct Case {
        uint8_t wanted;
        std::optional<uint8_t> held; // nothing: what the module holds is not known
        bool asked;
    };
    const Case cases[] = {
        {0, std::nullopt, false},
        {1, std::nullopt, false},
        {2, std::nullopt, false},
        {3, std::nullopt, true},
        {255, std::nullopt, true},
        {3, 0, true},
        {7, 7, false},
        {7, 255, true},
        {0, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.wanted) << " held " << (c.held ? int(*c.held) : -1));
        for (const DeviceParamInfo& param : DEVICE_PARAMS) {
            if (!param.relay)
                continue;
            DeviceParamStore wanted;
            wanted.*param.byteMember = c.wanted;
            std::optional<DeviceParamStore> held;
            if (c.held) {
                held.emplace();
                (*held).*param.byteMember = *c.held;
            }
            const Findings findings = CheckDeviceParams(wanted, held);
            if (!c.asked) {
                EXPECT_TRUE(findings.empty()) << param.key;
                continue;
            }
            ASSERT_EQ(findings.size(), 1u) << param.key;
            EXPECT_EQ(findings[0].rule, Rule::UnknownRelayLink);
            EXPECT_EQ(findings[0].severity(), Severity::Ask);
            EXPECT_EQ(findings[0].field, param.key);
            EXPECT_EQ(findings[0].relayValue, c.wanted);
        }
    }
}

} // namespace
} // namespace velqor::ops
