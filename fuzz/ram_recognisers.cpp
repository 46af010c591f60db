// The recognisers of the console RAM over arbitrary memory: findTableStructures and
// findHleLayouts against their rules checked position by position.
// Input: switches (the low four bits move the block's address off 16-byte alignment), eight
// bytes of block address (little-endian, kept inside the address space), then the block.

#include "locate/ram_recognisers.h"
#include "fuzz_support.h"
#include "platform/process_api.h"

#include <algorithm>
#include <vector>

using namespace tobimaru;
using tobimaru::fuzz::require;

namespace {

std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool aligned(WideAdrs ramStart) {
    return static_cast<std::uint64_t>(ramStart) % kRamStartAlignment == 0;
}

/// The places the rules of ram_recognisers.h name, tried at every position of the block.
std::vector<WideAdrs> tablesByRule(std::span<const std::uint8_t> block, WideAdrs address) {
    std::vector<WideAdrs> places;
    for (std::size_t i = 0; i + kTableStructureSpan <= block.size(); ++i) {
        const WideAdrs place = address + static_cast<WideAdrs>(i);
        if (aligned(place - kTableOfTablesOffset) &&
            isTableStructure(block.subspan(i, kTableStructureSpan)))
            places.push_back(place);
    }
    return places;
}

std::vector<WideAdrs> hleLayoutsByRule(std::span<const std::uint8_t> block, WideAdrs address) {
    std::vector<WideAdrs> places;
    for (std::size_t i = 0; i + kHleLayoutSpan <= block.size(); ++i) {
        const WideAdrs ramStart = address + static_cast<WideAdrs>(i);
        if (aligned(ramStart) && wordAt(block, i) == 0xEC000000 &&
            wordAt(block, i + 0xA0) == 0xEC000001 && wordAt(block, i + 0xB0) == 0xEC000002 &&
            wordAt(block, i + 0xC0) == 0xEC000003)
            places.push_back(ramStart + kTableOfTablesOffset);
    }
    return places;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Input input(data, size);
    const auto rest = input.afterSwitches();
    if (rest.size() < 8)
        return 0;
    std::uint64_t raw = 0;
    for (int k = 7; k >= 0; --k)
        raw = raw << 8 | rest[static_cast<std::size_t>(k)];
    // An address inside the address space, far enough below its end for the block to fit.
    const auto address =
        static_cast<WideAdrs>((raw % (platform::kHighestAddress - 0x10000)) & ~std::uint64_t{0xF}) +
        (input.switches() & 0xF);
    const auto block = rest.subspan(8);

    std::vector<WideAdrs> tables;
    findTableStructures(block, address, tables);
    require(tables == tablesByRule(block, address), "the table structures the rules name");
    std::vector<WideAdrs> layouts;
    findHleLayouts(block, address, layouts);
    require(layouts == hleLayoutsByRule(block, address), "the HLE layouts the rules name");

    // A short view never matches, and never reads past its end.
    if (block.size() >= kTableStructureSpan)
        require(!isTableStructure(block.first(kTableStructureSpan - 1)),
                "a short table does not match");
    return 0;
}
