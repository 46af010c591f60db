/*
 * Checks how a whole code list is turned into steps. codeOnPlan walks the list and yields one step
 * per single line or repeat pair, buildFastWorkList keeps only the texts of single lines that
 * convert, and codeStepAt gives the step at one index together with the index to go on from.
 * refusedLine looks through the same kind of list for the first line whose type cannot be applied.
 */
#include "codes/code_list.h"
#include "codes/code_program.h"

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

// lineIndex is -1 for a repeat line, with or without a partner. An empty pokeText is a step that
// writes nothing but still counts in the plan.
struct Expected {
    int lineIndex;
    std::optional<const char*> pokeText;
};

// The size check comes first because the loop indexes both vectors. A failed ASSERT_ here leaves
// only this helper, so the calling test goes on with its next statement.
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

// A repeat line without a partner must not read past the end of the list; it gives an empty step
// instead.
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

// The partner of a skipped repeat line is skipped with it. If it were read as a single line,
// A2D545-3412 would show up between the two expected texts.
TEST(BuildFastWorkList, SkipsRepeatPairsAndLinesThatDoNotConvert) {
    EXPECT_EQ(buildFastWorkList(kMixed, kBase), lines({"A2D545-CDAB", "A2D545-EF"}));
    EXPECT_EQ(buildFastWorkList(lines({"30012345 00EF", "50000402 0000"}), kBase),
              lines({"A2D545-EF"}));
    EXPECT_TRUE(buildFastWorkList(kMixed, QStringLiteral("User Define")).isEmpty());
}

// The list may have become shorter since the index was chosen. The step then has no text, but next
// still moves on from 3 to 4, so a caller that steps by next does not stay on the same index.
TEST(CodeStepAt, IndexBeyondAShrunkListConvertsNothing) {
    const CodeStep step = codeStepAt(lines({"30012345 00EF"}), 3, kBase, RepeatPairs::Skip);
    EXPECT_EQ(step.lineIndex, 3);
    EXPECT_FALSE(step.pokeText);
    EXPECT_EQ(step.next, 4);
}

struct RefusalCase {
    const char* label;
    QStringList lines;
    int refused; ///< index of the line named, -1: none
};

// Order in the list decides: with 1F before D4, the 1F line is named. The line after a 5000 or C2
// line is its data, so 1F or A5 there is not taken as a type. A line too short to be a code is not
// refused either.
TEST(RefusedLine, NamesTheFirstLineOfATypeThatCannotBeApplied) {
    const RefusalCase cases[] = {
        {"every applicable type",
         lines({"80012345 ABCD", "30012345 00EF", "90012345 12345678", "D0012345 0001",
                "E3012345 0001", "10012345 0001", "21012345 0001", "C0012345 0001", "C1000000 0010",
                "00000000 FFFF", "00000000 0000", "70012345 ABCD"}),
         -1},
        {"button conditions", lines({"80012345 ABCD", "D4012345 0010"}), 1},
        {"D5", lines({"D5012345 0010"}), 0},
        {"D6", lines({"D6012345 0010"}), 0},
        {"D7 in lower case", lines({"d7012345 0010"}), 0},
        {"scratch pad", lines({"1F012345 0010", "D4012345 0010"}), 0},
        {"A5", lines({"A5012345 0010"}), 0},
        {"a slide's partner is read as its partner", lines({"50000202 0000", "1F012345 0010"}), -1},
        {"a copy's partner likewise", lines({"C2012345 0002", "A5012345 0000"}), -1},
        {"a short line is no code", lines({"D4"}), -1},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto refused = refusedLine(c.lines);
        ASSERT_EQ(refused.has_value(), c.refused >= 0);
        // When nothing is refused, c.refused is -1 and must not be used as an index below.
        if (!refused)
            continue;
        EXPECT_EQ(refused->index, c.refused);
        EXPECT_EQ(refused->line, c.lines[c.refused]);
        EXPECT_TRUE(refused->message.contains(c.lines[c.refused]));
    }
}

} // namespace
} // namespace tobimaru
