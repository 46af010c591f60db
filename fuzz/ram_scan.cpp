// The search for the console RAM through a process: scanForRam over the fake backend, whose
// process has one run just large enough to hold the RAM, with the input's bytes placed in it.
// What the scan finds must be what the recognisers find in those bytes, wherever the 1 MiB
// reads cut them. Input: switches (bit 0: place the bytes near 1 MiB into the run; bits 1-3:
// the read step), two bytes of offset into the run (little-endian), the bytes.

#include "locate/ram_scan.h"
#include "fake/fake_process_api.h"
#include "fuzz_support.h"
#include "locate/ram_base.h"
#include "locate/ram_recognisers.h"

#include <algorithm>
#include <vector>

using namespace tobimaru;
using tobimaru::fuzz::require;

namespace {

constexpr platform::ProcessId kPid = 7;
/// The run: the console RAM's size and 64 KiB, so that RAM starts in its first 64 KiB fit.
constexpr std::uint64_t kRunBase = 0x20000000;
constexpr std::uint64_t kRunSize = kConsoleRamSize + 0x10000;

platform::FakeProcessApi& fakeApi() {
    static platform::FakeProcessApi* api = [] {
        auto* made = new platform::FakeProcessApi;
        made->addProcess(kPid, "TNKXFS.DAT");
        // Small regions around the run: a read-only one and a writable one too small for RAM.
        made->addRegion(kPid, kRunBase - 0x3000, 0x1000, platform::protect::ReadOnly);
        made->addRegion(kPid, kRunBase - 0x2000, 0x2000);
        made->addRegion(kPid, kRunBase + 0x1000000, 0x1000);
        made->addRegion(kPid, kRunBase, kRunSize);
        return made;
    }();
    return *api;
}

/// Where the run begins: the writable region just below it joins it (adjacent runs merge).
constexpr std::uint64_t kMergedRunBase = kRunBase - 0x2000;

/// Keeps the finds whose whole RAM (from the find - 0x100, 2 MiB) lies in the merged run.
std::vector<WideAdrs> inRun(const std::vector<WideAdrs>& finds) {
    std::vector<WideAdrs> kept;
    for (const WideAdrs find : finds) {
        const WideAdrs ram = find - kTableOfTablesOffset;
        if (ram >= static_cast<WideAdrs>(kMergedRunBase) &&
            ram + kConsoleRamSize <= static_cast<WideAdrs>(kRunBase + kRunSize))
            kept.push_back(find);
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Input input(data, size);
    const auto rest = input.afterSwitches();
    if (rest.size() < 2)
        return 0;
    // Placed near the start of the run (where a RAM can begin) or across a 1 MiB read border.
    const std::uint64_t offset =
        (input.switches() & 1 ? 0x100000 - 0x800 : 0) + (rest[0] | rest[1] << 8) % 0x10000;
    const auto bytesSpan = rest.subspan(2, std::min<std::size_t>(rest.size() - 2, 0x2000));
    const std::vector<std::uint8_t> bytes(bytesSpan.begin(), bytesSpan.end());

    // Read steps of a few KiB to just under 128 KiB, some not a multiple of 16: many read
    // borders inside the RAM, and a buffer the allocator reuses (a 1 MiB one is mapped afresh
    // for every input, which made each input twice as slow).
    constexpr std::size_t kReadSteps[] = {0x1000, 0x1008, 0x2FF4,  0x4000,
                                          0x8010, 0xFFF4, 0x10000, 0x1E000};
    RamScanHooks hooks;
    hooks.readStep = kReadSteps[(input.switches() >> 1) & 7];

    platform::FakeProcessApi& api = fakeApi();
    // The process lives for the whole run: its call counters (ints) would overflow after a
    // few million inputs.
    api.counters = {};
    api.poke(kPid, kRunBase + offset, bytes);
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    UnpacedWork pacer;
    const RamScanFinds finds =
        scanForRam(api, handle, 0, 0x7FFFFFFF, RamScanRecognisers{}, pacer, hooks);
    api.closeHandle(handle);

    // The recognisers over the placed bytes and the zeros around them (zeros alone match none).
    const std::uint64_t from = offset >= 0x200 ? offset - 0x200 : 0;
    const std::uint64_t to = std::min(kRunSize, offset + bytes.size() + 0x200);
    const std::vector<std::uint8_t> around = api.peek(kPid, kRunBase + from, to - from);
    std::vector<WideAdrs> tables;
    findTableStructures(around, static_cast<WideAdrs>(kRunBase + from), tables);
    std::vector<WideAdrs> layouts;
    findHleLayouts(around, static_cast<WideAdrs>(kRunBase + from), layouts);

    require(finds.runs == 1, "the one run that can hold the RAM is read");
    require(finds.hle == inRun(layouts), "the scan finds the HLE layouts the recogniser finds");
    std::vector<WideAdrs> structures = inRun(tables);
    std::erase_if(structures, [&](WideAdrs at) {
        return std::binary_search(finds.first.begin(), finds.first.end(), at) ||
               std::binary_search(finds.second.begin(), finds.second.end(), at);
    });
    require(finds.structure == structures, "the scan finds the tables the recogniser finds");
    for (const auto* list : {&finds.first, &finds.second})
        for (const WideAdrs at : *list)
            require(inRun({at}).size() == 1 &&
                        (at - kTableOfTablesOffset) % kRamStartAlignment == 0,
                    "a signature find starts an aligned RAM inside the run");

    api.poke(kPid, kRunBase + offset, std::vector<std::uint8_t>(bytes.size(), 0));
    return 0;
}
