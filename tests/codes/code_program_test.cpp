// Code lists compiled into programs: which writes a pass carries out and which line it leaves
// current, and the lines of types that cannot be applied.

#include "codes/code_program.h"

#include <gtest/gtest.h>

namespace tobimaru {
namespace {

// Each expected address is this base less 100 hex plus the last six of the line's first eight
// digits, so 012345 gives A2D545.
const QString kBase = QStringLiteral("00A1B300");

// Being in the unnamed namespace, this helper stays local to the file, so another test file can
// define the same name without a clash.
QStringList lines(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

const QStringList kMixed = lines({
    "80012345 ABCD",  // 0
    "50000402 0000",  // 1: repeat line
    "80012345 1234",  // 2: its partner
    "30012345 00EF",  // 3
    "8001G345 0000",  // 4: does not convert
    "Type 80,30 code" // 5: added unchanged, not a code
});

// writes and lastLine are checked separately because they can disagree: a line that yields no
// write can still be the one left current.
struct CompileCase {
    const char* label;
    QStringList lines;
    QString base;
    RepeatPairs repeatPairs;
    QStringList writes; ///< the program's texts, in order
    int lastLine;       ///< the line a pass leaves current
};

TEST(CompileCodes, WritesInListOrderAndLeavesTheLastOneLineCodeCurrent) {
    const CompileCase cases[] = {
        {"Code ON writes slides; lines that do not convert still become current", kMixed, kBase,
         RepeatPairs::Write, lines({"A2D545-CDAB", "A2D545>A2D54B-3412", "A2D545-EF"}), 5},
        {"the automatic modes pass slides over", kMixed, kBase, RepeatPairs::Skip,
         lines({"A2D545-CDAB", "A2D545-EF"}), 5},
        {"a slide of no copies writes nothing; the line after its partner is a code",
         lines({"50000002 0000", "80012345 1234", "30012345 00EF"}), kBase, RepeatPairs::Write,
         lines({"A2D545-EF"}), 2},
        {"a repeat line last in the list is passed over", lines({"30012345 00EF", "50000402 0000"}),
         kBase, RepeatPairs::Write, lines({"A2D545-EF"}), 0},
        {"likewise when slides are passed over", lines({"30012345 00EF", "50000402 0000"}), kBase,
         RepeatPairs::Skip, lines({"A2D545-EF"}), 0},
        {"without a base nothing converts",
         kMixed,
         QStringLiteral("User Define"),
         RepeatPairs::Write,
         {},
         5},
        {"an empty list", {}, kBase, RepeatPairs::Write, {}, -1},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The base text is turned into a BaseAddress before compiling, so "User Define" reaches
        // compileCodes as a base that converts nothing, and the list is still walked to its last
        // line.
        const CodeProgram program = compileCodes(c.lines, BaseAddress(c.base), c.repeatPairs);
        EXPECT_EQ(describeProgram(program), c.writes);
        EXPECT_EQ(program.lastLine(), c.lastLine);
    }
}

struct RefusalCase {
    const char* label;
    QStringList lines;
    int refused; ///< index of the line named, -1: none
};

// Runs each list through refusedLine and through the compiler, and the two must agree on whether a
// line is refused, on its index and on the message. A change to the refused types in one place
// only would fail here.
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
        // The compiled program names the same line, for the window to show after each pass.
        const auto compiled = compileCodes(c.lines, BaseAddress(kBase), RepeatPairs::Write).refused;
        // Both results are checked for a value before either is dereferenced. With c.refused at -1
        // both must be empty, and the loop moves on before -1 could be used as an index into
        // c.lines.
        ASSERT_EQ(refused.has_value(), c.refused >= 0);
        ASSERT_EQ(compiled.has_value(), c.refused >= 0);
        if (!refused)
            continue;
        EXPECT_EQ(refused->index, c.refused);
        EXPECT_EQ(refused->line, c.lines[c.refused]);
        // The message must quote the line itself, so that a user can find it in the list without
        // knowing its index.
        EXPECT_TRUE(refused->message.contains(c.lines[c.refused]));
        EXPECT_EQ(compiled->index, c.refused);
        EXPECT_EQ(compiled->message, refused->message);
    }
}

} // namespace
} // namespace tobimaru
