/*
 * Checks how the RAM base is chosen from signature passes, with a scripted pass in place of a
 * memory scan. The pass records the signatures it is asked for, so the tests see both the chosen
 * address and whether the second pass ran.
 */
#include "locate/ram_base.h"

#include <gtest/gtest.h>

#include <map>

namespace tobimaru {
namespace {

/// A pass that answers from a table of matches per signature and notes what it was asked.
struct ScriptedPasses {
    std::map<QString, std::vector<WideAdrs>> matches;
    std::vector<QString> asked;
    // The returned function refers to this object, which must outlive it. A signature without an
    // entry in the table yields an empty list.
    SignaturePass pass() {
        return [this](const QString& signature) {
            asked.push_back(signature);
            return matches[signature];
        };
    }
};

TEST(LocateRamBase, LowestMatchOfTheFirstPassThatFindsOne) {
    struct Case {
        const char* label;
        std::vector<WideAdrs> first, second;
        std::optional<WideAdrs> base;
        std::vector<QString> asked;
    } const cases[] = {
        {"first signature: its lowest match, second not scanned",
         {0x30000100, 0x20000100},
         {0x10000100},
         0x20000100,
         {kFirstRamSignature}},
        {"only the second signature",
         {},
         {0x28000100, 0x24000100},
         0x24000100,
         {kFirstRamSignature, kSecondRamSignature}},
        {"neither", {}, {}, std::nullopt, {kFirstRamSignature, kSecondRamSignature}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPasses passes;
        passes.matches = {{kFirstRamSignature, c.first}, {kSecondRamSignature, c.second}};
        const auto found = locateRamBase(passes.pass());
        ASSERT_EQ(found.has_value(), c.base.has_value());
        if (found) {
            EXPECT_EQ(found->signatureAddress, *c.base);
            // The search ends with the pass that found something, so the last signature asked for
            // is the one that matched.
            EXPECT_EQ(found->signature, c.asked.back());
        }
        EXPECT_EQ(passes.asked, c.asked);
    }
}

TEST(LocateRamBase, AStoppedSearchFindsNothingAndRunsNoFurtherPass) {
    ScriptedPasses passes;
    passes.matches = {{kFirstRamSignature, {0x20000100}}};
    // The stop callback answers true from the start, yet one pass still runs; its match is then
    // dropped.
    EXPECT_FALSE(locateRamBase(passes.pass(), [] { return true; }));
    EXPECT_EQ(passes.asked, std::vector<QString>{kFirstRamSignature});
}

} // namespace
} // namespace tobimaru
