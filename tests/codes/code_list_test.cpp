#include "codes/code_list.h"

#include <gtest/gtest.h>

namespace tobimaru {
namespace {

const QString kBase = QStringLiteral("00A1B300");

QStringList lines(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

struct Expected {
    int lineIndex;
    std::optional<const char*> pokeText;
};

void expectPlan(const std::vector<CodeStep>& plan, const std::vector<Expected>& expected) {
    ASSERT_EQ(plan.size(), expected.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan[i].lineIndex, expected[i].lineIndex);
        ASSERT_EQ(plan[i].pokeText.has_value(), expected[i].pokeText.has_value());
        if (plan[i].pokeText) {
            EXPECT_EQ(*plan[i].pokeText, QString::fromUtf8(*expected[i].pokeText));
        }
    }
}

const QStringList kMixed = lines({
    "80012345 ABCD",  // 0
    "50000402 0000",  // 1: repeat line
    "80012345 1234",  // 2: its partner
    "30012345 00EF",  // 3
    "8001G345 0000",  // 4: does not convert
    "Type 80,30 code" // 5: added unchanged, not a code
});

TEST(CodeOnPlan, WritesSinglesAndRepeatPairsInListOrder) {
    expectPlan(codeOnPlan(kMixed, kBase), {{0, "A2D545-CDAB"},
                                           {-1, "A2D545>A2D54B-3412"},
                                           {3, "A2D545-EF"},
                                           {4, std::nullopt},
                                           {5, std::nullopt}});
}

TEST(CodeOnPlan, CountZeroPairWritesNothingAndTheLineAfterThePartnerIsNext) {
    expectPlan(codeOnPlan(lines({"50000002 0000", "80012345 1234", "30012345 00EF"}), kBase),
               {{-1, std::nullopt}, {2, "A2D545-EF"}});
}

TEST(CodeOnPlan, RepeatLineLastInTheListIsPassedOver) {
    expectPlan(codeOnPlan(lines({"30012345 00EF", "50000402 0000"}), kBase),
               {{0, "A2D545-EF"}, {-1, std::nullopt}});
}

TEST(CodeOnPlan, EmptyListAndMissingBaseWriteNothing) {
    EXPECT_TRUE(codeOnPlan({}, kBase).empty());
    expectPlan(codeOnPlan(kMixed, QStringLiteral("User Define")), {{0, std::nullopt},
                                                                   {-1, std::nullopt},
                                                                   {3, std::nullopt},
                                                                   {4, std::nullopt},
                                                                   {5, std::nullopt}});
}

TEST(BuildFastWorkList, SkipsRepeatPairsAndLinesThatDoNotConvert) {
    EXPECT_EQ(buildFastWorkList(kMixed, kBase), lines({"A2D545-CDAB", "A2D545-EF"}));
    EXPECT_EQ(buildFastWorkList(lines({"30012345 00EF", "50000402 0000"}), kBase),
              lines({"A2D545-EF"}));
    EXPECT_TRUE(buildFastWorkList(kMixed, QStringLiteral("User Define")).isEmpty());
}

TEST(CodeStepAt, IndexBeyondAShrunkListConvertsNothing) {
    const CodeStep step = codeStepAt(lines({"30012345 00EF"}), 3, kBase, RepeatPairs::Skip);
    EXPECT_EQ(step.lineIndex, 3);
    EXPECT_FALSE(step.pokeText);
    EXPECT_EQ(step.next, 4);
}

} // namespace
} // namespace tobimaru
