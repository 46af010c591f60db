/*
 * Checks the recognisers that find a console's RAM in a block of bytes, and the scan that applies
 * them to a process's memory. Helper functions build blocks with a table of six words or the four
 * HLE words at chosen offsets; the tests then break one rule at a time or move the block. The scan
 * tests plant the same structures in a fake process and vary the read size, because a structure
 * cut by a read border must still be reported once.
 */
#include "fake/fake_process_api.h"
#include "locate/ram_base.h"
#include "locate/ram_recognisers.h"
#include "locate/ram_scan.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <array>
#include <cstring>
#include <optional>

namespace tobimaru {
namespace {

using Words = std::array<std::uint32_t, 6>;

/// Runs the work to its end, counting the checkpoints it makes.
class CountingPacer : public WorkPacer {
public:
    bool checkpoint() override {
        ++checkpoints;
        return true;
    }
    int checkpoints = 0;
};

/// The replacement BIOS's table as the stand-in writes it: ptr2 is 0.
constexpr Words kReplacementTable = {0x00008E88, 0x20, 0, 4, 0x00008EA8, 0x300};

// Stores the word lowest byte first whatever the host's byte order: 0xEC000001 becomes 01 00 00
// EC. The checked access throws if the word does not fit, so callers need a block that is long
// enough.
void putWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(word >> (8 * i));
}

std::vector<std::uint8_t> blockWithTable(std::size_t size, std::size_t at, const Words& table) {
    std::vector<std::uint8_t> block(size);
    for (std::size_t i = 0; i < table.size(); ++i)
        putWord(block, at + 4 * i, table[i]);
    return block;
}

std::vector<WideAdrs> tablesIn(const std::vector<std::uint8_t>& block, WideAdrs blockAddress) {
    std::vector<WideAdrs> out;
    findTableStructures(block, blockAddress, out);
    return out;
}

std::vector<WideAdrs> hleLayoutsIn(const std::vector<std::uint8_t>& block, WideAdrs blockAddress) {
    std::vector<WideAdrs> out;
    findHleLayouts(block, blockAddress, out);
    return out;
}

/// The bytes of a signature in its hex form, padded with zeros to a whole table.
std::vector<std::uint8_t> signatureTable(const QString& signature) {
    std::vector<std::uint8_t> bytes;
    for (const QString& hex : signature.split(QLatin1Char(' ')))
        bytes.push_back(static_cast<std::uint8_t>(hex.toUInt(nullptr, 16)));
    // Taking the larger size means that this only ever pads; a signature longer than the span
    // keeps all its bytes.
    bytes.resize(std::max(bytes.size(), kTableStructureSpan));
    return bytes;
}

TEST(TableStructure, TheKnownTablesHaveIt) {
    for (const QString& signature : {kFirstRamSignature, kSecondRamSignature}) {
        SCOPED_TRACE(signature.toStdString());
        EXPECT_TRUE(isTableStructure(signatureTable(signature)));
    }
    EXPECT_TRUE(isTableStructure(blockWithTable(kTableStructureSpan, 0, kReplacementTable)));
}

// Apart from the accepted variants, a case changes the valid replacement table so that one rule
// fails. The limits are inclusive: 64 times 0xC0 passes and 65 times does not. Tables may touch
// but not overlap: 0x8E88 + 0x20 is 0x8EA8, so a next table there is fine, while one at 0x8EA4 is
// refused. A zero ptr2 or ptr3 is accepted, a zero ptr1 is not.
TEST(TableStructure, EachRuleBrokenAlone) {
    struct Case {
        const char* label;
        Words table;
        bool matches;
    } const cases[] = {
        {"replacement BIOS", kReplacementTable, true},
        {"KSEG0 pointers", {0x80008E88, 0x20, 0x80008000, 4, 0x80009000, 0xC0}, true},
        {"KSEG1 pointers", {0xA000E004, 0x20, 0xA000E1EC, 4, 0xA000E1F4, 0xC0 * 64}, true},
        {"ptr3 0", {0x8E88, 0x20, 0x8000, 4, 0, 0x300}, true},
        {"size1 not 0x20", {0x8E88, 0x24, 0, 4, 0x8EA8, 0x300}, false},
        {"size2 not 4", {0x8E88, 0x20, 0, 8, 0x8EA8, 0x300}, false},
        {"size3 0", {0x8E88, 0x20, 0, 4, 0x8EA8, 0}, false},
        {"size3 not a multiple of 0xC0", {0x8E88, 0x20, 0, 4, 0x8EA8, 0x301}, false},
        {"size3 over 0xC0 * 64", {0x8E88, 0x20, 0, 4, 0x8EA8, 0xC0 * 65}, false},
        {"ptr1 0", {0, 0x20, 0, 4, 0x8EA8, 0x300}, false},
        {"ptr1 not word-aligned", {0x8E8A, 0x20, 0, 4, 0x8EA8, 0x300}, false},
        {"ptr1 in another segment", {0x40008E88, 0x20, 0, 4, 0x40008EA8, 0x300}, false},
        {"ptr1 in KSEG2", {0xC0008E88, 0x20, 0, 4, 0xC0008EA8, 0x300}, false},
        {"ptr1 in a RAM mirror", {0x00208E88, 0x20, 0, 4, 0x00208EA8, 0x300}, false},
        {"ptr1 into the table of tables", {0x110, 0x20, 0, 4, 0x8EA8, 0x300}, false},
        {"ptr1 past the kernel's 64 KiB", {0x10000, 0x20, 0, 4, 0x8EA8, 0x300}, false},
        {"ptr2 not word-aligned", {0x8E88, 0x20, 0x8001, 4, 0x8EA8, 0x300}, false},
        {"ptr2 in another segment", {0x8E88, 0x20, 0x60008000, 4, 0x8EA8, 0x300}, false},
        {"ptr3 not word-aligned", {0x8E88, 0x20, 0, 4, 0x8EAA, 0x300}, false},
        {"ptr3 out of the RAM", {0x8E88, 0x20, 0, 4, 0x00300000, 0x300}, false},
        {"segments differ", {0x8E88, 0x20, 0, 4, 0xA0008EA8, 0x300}, false},
        {"tables overlap", {0x8E88, 0x20, 0, 4, 0x8EA4, 0x300}, false},
        {"each table begins where the one before ends",
         {0x8E88, 0x20, 0x8EA8, 4, 0x8EAC, 0x300},
         true},
        {"each table ends where the one before begins",
         {0x9000, 0x20, 0x8FFC, 4, 0x8CFC, 0x300},
         true},
        {"ptr2's table one word into ptr1's", {0x8E88, 0x20, 0x8EA4, 4, 0x8EAC, 0x300}, false},
        {"ptr3's table over ptr2's", {0x9000, 0x20, 0x8FFC, 4, 0x8D00, 0x300}, false},
        {"ptr2 inside ptr3's table", {0x8E88, 0x20, 0x8F00, 4, 0x8EA8, 0x300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The table sits at 0x10 in a block said to lie at 0x20000100, hence the expected address
        // 0x20000110. The same bytes go to the single check and to the block search, which have to
        // agree.
        const auto block = blockWithTable(0x40, 0x10, c.table);
        EXPECT_EQ(isTableStructure(std::span(block).subspan(0x10)), c.matches);
        const std::vector<WideAdrs> expected =
            c.matches ? std::vector<WideAdrs>{0x20000110} : std::vector<WideAdrs>{};
        EXPECT_EQ(tablesIn(block, 0x20000100), expected);
    }
}

// What counts is the address in the process, not the offset in the block. Offset 0x28 fails in a
// block at 0x7F000000, but in one at 0x7F000008 it gives 0x7F000030, a multiple of 16.
TEST(TableStructure, FoundOnlyWhereTheProcessAddressIsAligned) {
    struct Case {
        const char* label;
        std::size_t offset;
        WideAdrs blockAddress;
        std::vector<WideAdrs> found;
    } const cases[] = {
        {"aligned", 0x20, 0x7F000000, {0x7F000020}},
        {"8 bytes off", 0x28, 0x7F000000, {}},
        {"4 bytes off", 0x24, 0x7F000000, {}},
        {"block starts off alignment", 0x28, 0x7F000008, {0x7F000030}},
        {"above 4 GiB", 0x20, 0x7FFF12340000, {0x7FFF12340020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(tablesIn(blockWithTable(0x80, c.offset, kReplacementTable), c.blockAddress),
                  c.found);
    }
}

TEST(TableStructure, ATableCutByTheBlockEndIsFoundWhenTheBlockGrows) {
    auto block = blockWithTable(0x40 + kTableStructureSpan, 0x40, kReplacementTable);
    // The removed byte is zero, so pushing a zero back restores the table exactly. The refusal in
    // between comes from the length alone.
    block.pop_back();
    EXPECT_TRUE(tablesIn(block, 0x1000).empty());
    block.push_back(0);
    EXPECT_EQ(tablesIn(block, 0x1000), std::vector<WideAdrs>{0x1040});
    // Eight bytes are less than one table. The search has to notice that before it subtracts the
    // span from the block size, which would wrap in unsigned arithmetic.
    EXPECT_TRUE(tablesIn({block.begin(), block.begin() + 8}, 0x1000).empty());
}

TEST(TableStructure, EveryTableInOrderAndAfterWhatIsAlreadyThere) {
    auto block = blockWithTable(0x300, 0x200, kReplacementTable);
    const Words kernel = {0xA000E004, 0x20, 0xA000E1EC, 4, 0xA000E1F4, 0x300};
    for (std::size_t i = 0; i < kernel.size(); ++i)
        putWord(block, 0x30 + 4 * i, kernel[i]);
    // The entry already in the list must survive, as the search appends and does not clear. The
    // table at 0x30 was written after the one at 0x200 but comes first in the result, so the order
    // is by address.
    std::vector<WideAdrs> out{0x42};
    findTableStructures(block, 0x5000, out);
    EXPECT_EQ(out, (std::vector<WideAdrs>{0x42, 0x5030, 0x5200}));
}

struct HleWord {
    std::size_t offset;
    std::uint32_t value;
};
constexpr HleWord kHleWords[] = {
    {0, 0xEC000000}, {0xA0, 0xEC000001}, {0xB0, 0xEC000002}, {0xC0, 0xEC000003}};

std::vector<std::uint8_t> blockWithHleLayout(std::size_t size, std::size_t ramStart) {
    std::vector<std::uint8_t> block(size);
    for (const HleWord& word : kHleWords)
        putWord(block, ramStart + word.offset, word.value);
    return block;
}

// The result is the RAM start plus 0x100: the block address 0x30000000 and the start at 0x40 give
// 0x30000140. Each word is then spoilt in turn, first by flipping one bit and then by moving it
// four bytes on, so both its value and its place are shown to matter.
TEST(HleLayout, AllFourWordsAtTheirPlaces) {
    EXPECT_EQ(hleLayoutsIn(blockWithHleLayout(0x200, 0x40), 0x30000000),
              std::vector<WideAdrs>{0x30000140});
    for (const HleWord& word : kHleWords) {
        SCOPED_TRACE(word.offset);
        auto block = blockWithHleLayout(0x200, 0x40);
        putWord(block, 0x40 + word.offset, word.value ^ 0x100);
        EXPECT_TRUE(hleLayoutsIn(block, 0x30000000).empty());
        // Built afresh so that the moved word is the only change and the flipped bit is gone.
        block = blockWithHleLayout(0x200, 0x40);
        putWord(block, 0x40 + word.offset, 0);
        putWord(block, 0x40 + word.offset + 4, word.value);
        EXPECT_TRUE(hleLayoutsIn(block, 0x30000000).empty());
    }
}

TEST(HleLayout, AlignmentAndBlockEdges) {
    struct Case {
        const char* label;
        std::size_t blockSize, ramStart;
        WideAdrs blockAddress;
        std::vector<WideAdrs> found;
    } const cases[] = {
        {"block is exactly the span: the base lies past it",
         kHleLayoutSpan,
         0,
         0x30000000,
         {0x30000100}},
        {"last word cut", kHleLayoutSpan - 1, 0, 0x30000000, {}},
        {"RAM start 8 off", 0x200, 0x48, 0x30000000, {}},
        {"block starts off alignment", 0x200, 0x48, 0x30000008, {0x30000150}},
        {"above 4 GiB", 0x200, 0x10, 0x7F0000000000, {0x7F0000000110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built at full size and cut afterwards, because putWord would throw in a block too short
        // for the last word.
        std::vector<std::uint8_t> block = blockWithHleLayout(0x200, c.ramStart);
        block.resize(c.blockSize);
        EXPECT_EQ(hleLayoutsIn(block, c.blockAddress), c.found);
    }
}

TEST(RamScan, EachPlaceIsFoundOnceWhereverTheReadsAreCut) {
    // One 4 MiB run holding a place for every recogniser, each lying across a border of one of
    // the read steps below: the first signature at the run's start, the second across 1 MiB,
    // the replacement table across 3 * 0x1008, the HLE layout across 0x8000.
    constexpr platform::ProcessId kPid = 0x1C8;
    constexpr WideAdrs kRun = 0x7F0000000000;
    constexpr std::size_t kRunSize = 0x400000;
    // The offsets are 0xFFFF0, 0x3010 and 0x7FB0. The table at 0x3010, for example, starts eight
    // bytes before the border at 0x3018, so neither read holds it whole. The assertion below keeps
    // edits to these values on the 16-byte alignment that the recognisers demand.
    constexpr std::size_t kSecondTable = 0x100000 - 0x10, kTable = 3 * 0x1008 - 8,
                          kHleRam = 0x8000 - 0x50;
    static_assert(kSecondTable % 16 == 0 && kTable % 16 == 0 && kHleRam % 16 == 0);
    platform::FakeProcessApi api;
    api.addProcess(kPid, "TNKXFS.DAT");
    api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
    api.addRegion(kPid, static_cast<std::uint64_t>(kRun), kRunSize);
    api.poke(kPid, static_cast<std::uint64_t>(kRun) + kTableOfTablesOffset,
             signatureTable(kFirstRamSignature));
    api.poke(kPid, static_cast<std::uint64_t>(kRun) + kSecondTable,
             signatureTable(kSecondRamSignature));
    api.poke(kPid, static_cast<std::uint64_t>(kRun) + kTable,
             blockWithTable(kTableStructureSpan, 0, kReplacementTable));
    api.poke(kPid, static_cast<std::uint64_t>(kRun) + kHleRam,
             blockWithHleLayout(kHleLayoutSpan, 0));
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);

    // 0 stands for the default step, and the last value is above the allowed maximum. 0x1008 is
    // not a multiple of 16, so its reads start off alignment and offsets within a read cannot
    // stand in for process addresses.
    for (const std::size_t step : {std::size_t{0}, std::size_t{0x30}, std::size_t{0x1008},
                                   std::size_t{0x8000}, kRamScanReadStep * 4}) {
        SCOPED_TRACE(step);
        RamScanHooks hooks;
        hooks.readStep = step;
        CountingPacer pacer;
        const RamScanFinds finds = scanForRam(api, handle, 0x10000, (WideAdrs{1} << 47) - 1,
                                              RamScanRecognisers{}, pacer, hooks);
        EXPECT_EQ(finds.first, std::vector<WideAdrs>{kRun + kTableOfTablesOffset});
        EXPECT_EQ(finds.second, std::vector<WideAdrs>{kRun + WideAdrs{kSecondTable}});
        // The two signature tables also pass isTableStructure, yet they are expected in their own
        // lists and not a second time here.
        EXPECT_EQ(finds.structure, std::vector<WideAdrs>{kRun + WideAdrs{kTable}});
        EXPECT_EQ(finds.hle, std::vector<WideAdrs>{kRun + WideAdrs{kHleRam} + 0x100});
        EXPECT_EQ(finds.bytesRead, kRunSize) << "each byte read as one read's own once";
        // Mirrors the scan's choice of step: 0 and values above kRamScanReadStep both become
        // kRamScanReadStep.
        const std::size_t readStep = step == 0 || step > kRamScanReadStep ? kRamScanReadStep : step;
        // One checkpoint for each read, rounded up. At a step of 0x1008, 1022 full reads cover
        // 4194288 bytes and one more takes the remaining 16, which makes 1023.
        EXPECT_EQ(pacer.checkpoints, static_cast<int>((kRunSize + readStep - 1) / readStep));
    }
}

/// A 64-bit fake process with one writable run of `size` bytes at `run`, opened.
struct RunTarget {
    static constexpr platform::ProcessId kPid = 0x2A0;
    RunTarget(WideAdrs run, std::size_t size) : run(run) {
        api.addProcess(kPid, "mednafen");
        api.setUserSpaceEnd(kPid, std::uint64_t{1} << 47);
        api.addRegion(kPid, static_cast<std::uint64_t>(run), size);
        handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    }
    void poke(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        api.poke(kPid, static_cast<std::uint64_t>(run) + offset, bytes);
    }
    // Covers the 47-bit space from 0x10000 up, so the scan has to find the run by itself. The
    // pacer here sets no bound on the work.
    RamScanFinds scan() {
        UnpacedWork pacer;
        return scanForRam(api, handle, 0x10000, (WideAdrs{1} << 47) - 1, RamScanRecognisers{},
                          pacer);
    }

    platform::FakeProcessApi api;
    WideAdrs run;
    platform::Handle handle = 0;
};

TEST(RamScan, TheHleLayoutNeedsEachOfItsFourWords) {
    constexpr WideAdrs kRun = 0x7F0000000000;
    constexpr std::size_t kRam = 0x1000;
    const struct {
        const char* label;
        std::optional<std::size_t> missing; // index into kHleWords
    } cases[] = {
        {"all four", std::nullopt}, {"no word at RAM+0", 0},    {"no word at RAM+0xA0", 1},
        {"no word at RAM+0xB0", 2}, {"no word at RAM+0xC0", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> ram = blockWithHleLayout(kHleLayoutSpan, 0);
        // The optional is needed because 0 is a valid index: no value means that all four words
        // stay in place.
        if (c.missing)
            putWord(ram, kHleWords[*c.missing].offset, 0);
        RunTarget target(kRun, 0x400000);
        target.poke(kRam, ram);
        // The complete layout is reported at 0x7F0000001100, the run plus 0x1000 plus the table
        // offset of 0x100. The scan and the block recogniser are held to the same answer.
        const std::vector<WideAdrs> expected =
            c.missing ? std::vector<WideAdrs>{}
                      : std::vector<WideAdrs>{kRun + WideAdrs{kRam} + kTableOfTablesOffset};
        EXPECT_EQ(target.scan().hle, expected) << "the scan";
        EXPECT_EQ(hleLayoutsIn(ram, kRun + WideAdrs{kRam}), expected) << "the block recogniser";
    }
}

TEST(RamScan, ATableAndTheHleWordsInOneRamAreBothReported) {
    constexpr WideAdrs kRun = 0x7F0000000000;
    RunTarget target(kRun, 0x200000);
    target.poke(0, blockWithHleLayout(kHleLayoutSpan, 0));
    // The last HLE word ends at 0xC4 and this table begins at 0x100, so both fit in one RAM. Both
    // finds name the same address, and neither may suppress the other.
    target.poke(kTableOfTablesOffset, blockWithTable(kTableStructureSpan, 0, kReplacementTable));
    const RamScanFinds finds = target.scan();
    const std::vector<WideAdrs> base{kRun + kTableOfTablesOffset};
    EXPECT_EQ(finds.structure, base);
    EXPECT_EQ(finds.hle, base);
}

} // namespace
} // namespace tobimaru
