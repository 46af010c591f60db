// The address texts a user types: the dump's jump dialog (8 and 16 digits), the address
// converter (typed address and base field), the comparison search's range boxes, the pattern
// search's address boxes (with a scan of the fake backend between them), and the hex readers
// beneath them all (parseHexAddress, parseHex32, hexPrefixValue).
// Input: UTF-8 lines: the first text, the second text.

#include "fake/fake_process_api.h"
#include "fuzz_support.h"
#include "locate/pattern_scan.h"
#include "locate/translation.h"
#include "process/conversions.h"
#include "search/comparison_search.h"
#include "viewer/dump_cursor.h"

#include <vector>

using namespace tobimaru;
using tobimaru::fuzz::require;

namespace {

// The converter check uses this bound to tell the 32-bit case from the 64-bit one. The shift works
// on a WideAdrs because a 32-bit one would overflow.
constexpr WideAdrs kFourGiB = WideAdrs{1} << 32;

// Each reader's result is printed as hex and read again, so the check needs no separate model of
// the right answer. The strict readers may refuse a text, and then only the lenient round trip is
// tested.
void checkHexReaders(const QString& text) {
    const std::uint64_t lenient = hexPrefixValue(text);
    require(hexPrefixValue(HexNoPad(lenient)) == lenient, "hex without padding reads back");
    if (const auto address = parseHexAddress(text)) {
        require(*address >= 0, "an address is never negative");
        require(hexPrefixValue(text) == toRemote(*address), "strict and lenient agree");
        require(parseHexAddress(HexNoPad(toRemote(*address))) == address,
                "an address reads back from its hex");
        require(parseHexAddress(HexAdrs(*address)) == address,
                "an address reads back as the windows show it");
    }
    if (const auto value = parseHex32(text)) {
        require(text.size() <= 8, "at most eight digits");
        require(parseHexAddress(text) == WideAdrs{*value}, "a 32-bit value is an address");
    }
}

// Length alone decides the expected outcome, even for text that is not hex. Nine characters, for
// instance, must be TooLong with a limit of 8 but give an Address with a limit of 16.
void checkJump(const QString& text) {
    for (const int maxDigits : {8, 16}) {
        const viewer::JumpRequest request = viewer::parseJumpAnswer(text, maxDigits);
        if (text.isEmpty()) {
            require(request.kind == viewer::JumpRequest::Nothing, "an empty answer does nothing");
        } else if (text.size() > maxDigits) {
            require(request.kind == viewer::JumpRequest::TooLong, "a long answer is refused");
        } else {
            require(request.kind == viewer::JumpRequest::Address, "a short answer jumps");
            require(request.address >= 0, "a jump goes to an address");
            if (maxDigits == 8)
                require(request.address <= 0xFFFFFFFF, "eight digits stay below 4 GiB");
        }
    }
    // A cancelled dialog arrives as nullopt, not as an empty string, so it needs its own check.
    require(viewer::parseJumpAnswer(std::nullopt, 16).kind == viewer::JumpRequest::Nothing,
            "cancel does nothing");
}

void checkConverter(const QString& typed, const QString& baseText) {
    const BaseAddress base(baseText);
    const auto offset = convertToConsoleOffset(typed, base);
    // A refusal ends the check. Only a returned offset obliges both texts to be readable, which
    // the next require settles before either value is dereferenced.
    if (!offset)
        return;
    const auto address = parseHexAddress(typed);
    require(address && base, "a conversion needs a typed address and a base");
    const auto value = parseHex32(*offset);
    require(value.has_value(), "the offset is 32-bit hex");
    // The offset leads back to the typed address where the arithmetic promises it.
    if (*address < kFourGiB && *base.value < kFourGiB)
        require(ParToAdrs(base, *value) == address, "32-bit: the offset leads back");
    // Mixed pairs match neither condition: address 0xFFFFFFFF with base 0x100000000 is not held to
    // the round trip. RamBase is dereferenced last, once the base is known to be at 4 GiB or
    // above.
    if (*address >= kFourGiB && *base.value >= kFourGiB && *address >= *RamBase(base))
        require(ParToAdrs(base, *value) == address, "64-bit: the offset leads back");
}

// The same text is read against three upper limits, since whether it is cut depends on the limit.
void checkRange(const QString& text) {
    for (const WideAdrs max : {WideAdrs{kRangeAddressMax}, rangeAddressMax(0x7FFFFFFFFFFF),
                               rangeAddressMax(static_cast<WideAdrs>(platform::kHighestAddress))}) {
        const RangeAddress range = readRangeAddress(text, max);
        require(range.value >= 0 && range.value <= max, "a range address lies in the range");
        require(!range.cut || range.value == max, "a cut address is the highest");
        if (!range.cut)
            require(readRangeAddress(HexNoPad(toRemote(range.value)), max).value == range.value,
                    "a range address reads back from its hex");
    }
}

/// The fake targets of the pattern search: a 32-bit and a 64-bit process, each with a few small
/// regions and the pattern byte planted in them.
struct ScanTargets {
    static constexpr std::uint8_t kNeedle = 0x5A;
    platform::FakeProcessApi api;
    std::vector<std::pair<platform::ProcessId, std::vector<WideAdrs>>> planted;

    ScanTargets() {
        // Each region is 0x2000 bytes long. The one at 0xFFFFE000 ends exactly at 4 GiB, and the
        // next process has one starting there. The gap between 0x11FFF and 0x13000 makes the scan
        // step over unmapped space. Bases stay below 2^47, so they fit the signed WideAdrs.
        const std::vector<std::pair<platform::ProcessId, std::vector<std::uint64_t>>> layouts = {
            {1, {0x10000, 0x13000, 0x7FFF0000, 0xFFFFE000}},
            {2, {0x400000, 0x100000000, 0x7FFFFFFFC000}},
        };
        for (const auto& [pid, bases] : layouts) {
            api.addProcess(pid, "TNKXFS.DAT");
            // The second process has regions above 4 GiB, so its user space must reach that far;
            // its last region ends at 0x7FFFFFFFE000, just under this limit.
            if (pid == 2)
                api.setUserSpaceEnd(pid, std::uint64_t{1} << 47);
            std::vector<WideAdrs> needles;
            for (const std::uint64_t base : bases) {
                api.addRegion(pid, base, 0x2000);
                // These are the first and last bytes of both 4 KiB halves, where off-by-one errors
                // show. Base 0x10000 gives 0x10000, 0x10FFF, 0x11000 and 0x11FFF.
                for (const std::uint64_t at : {base, base + 0xFFF, base + 0x1000, base + 0x1FFF}) {
                    api.poke(pid, at, {kNeedle});
                    needles.push_back(static_cast<WideAdrs>(at));
                }
            }
            planted.emplace_back(pid, needles);
        }
    }
};

void checkPatternScan(const QString& startText, const QString& endText) {
    // Built on the first input and kept for the whole run, so a scan must leave the planted bytes
    // as they are.
    static ScanTargets* targets = new ScanTargets;
    // One scan object for every input, as a window keeps one across its scans: its buffer and
    // matcher are made once.
    static PatternScan* scanner = [] {
        auto* made = new PatternScan;
        made->pattern.SearchData[0] = ScanTargets::kNeedle;
        made->pattern.SearchLen = 1;
        return made;
    }();
    PatternScan& scan = *scanner;
    // The unsigned result is cast to a signed type, so a value with its top bit set turns
    // negative. The completeness check below skips such bounds.
    const auto start = static_cast<WideAdrs>(hexPrefixValue(startText));
    const auto end = static_cast<WideAdrs>(hexPrefixValue(endText));
    for (const auto& [pid, needles] : targets->planted) {
        const platform::Handle handle =
            targets->api.openProcess(platform::kProcessAllAccess, false, pid);
        // The hook captures this list by reference, so it must outlive the scan. A fresh one for
        // each process keeps their matches apart.
        std::vector<WideAdrs> found;
        PatternScan::Hooks hooks;
        hooks.match = [&found](WideAdrs at) { found.push_back(at); };
        UnpacedWork pacer;
        scan.scan(targets->api, handle, startText, endText, hooks, pacer);
        targets->api.closeHandle(handle);
        // Sorting is tested first because adjacent_find sees only neighbouring duplicates, which
        // in a sorted list means all of them.
        require(std::is_sorted(found.begin(), found.end()) &&
                    std::adjacent_find(found.begin(), found.end()) == found.end(),
                "matches come once each, ascending");
        // This holds for any bounds, and relies on the regions containing no needle byte besides
        // the planted ones.
        for (const WideAdrs at : found)
            require(std::find(needles.begin(), needles.end(), at) != needles.end(),
                    "a match is a place of the pattern");
        if (start < 0 || end < 0)
            continue;
        // Both ends are inclusive: a range from 10FFF to 11000 must yield both of those addresses.
        // With start above end, no address qualifies and nothing is demanded.
        for (const WideAdrs at : needles)
            if (at >= start && at <= end)
                require(std::find(found.begin(), found.end(), at) != found.end(),
                        "every place of the pattern in the range is found");
    }
}

} // namespace

// Each text goes alone through the single-text checks, then both serve as a pair: typed address
// and base, then range start and end. Taking first(2) needs at least two entries in the list, even
// for empty input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList texts = fuzz::Input(data, size).lines(0, 2);
    for (const QString& text : texts.first(2)) {
        checkHexReaders(text);
        checkJump(text);
        checkRange(text);
    }
    checkConverter(texts[0], texts[1]);
    checkPatternScan(texts[0], texts[1]);
    return 0;
}
