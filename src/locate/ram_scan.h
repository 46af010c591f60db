#pragma once
// The search for the console RAM with every recogniser at once, over the memory that can hold it:
// runs of committed, readable and writable regions, adjacent ones merged, of at least the RAM's
// 2 MiB. An emulator's RAM is written by its game, so it lies in such a run; code, read-only data
// and small mappings are passed over without a read, which on a 64-bit target is most of what
// the process maps. Single regions above 4 GiB are reservations, not memory in use, and are
// passed over too.

#include "platform/process_api.h"
#include "process/conversions.h"
#include "process/work_pacer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tobimaru {

/// What a read of the scan takes by default: few reads on a target of many gigabytes.
inline constexpr std::size_t kRamScanReadStep = std::size_t{1} << 20;

struct RamScanHooks {
    /// Before each read: where it starts (a progress label).
    std::function<void(WideAdrs address)> progress;
    /// The bytes each read steps on, at most kRamScanReadStep (0 reads that). The tests and the
    /// fuzzer read less, to put more read borders inside a RAM and keep each scan's buffer small.
    std::size_t readStep = kRamScanReadStep;
};

/// Which recognisers run.
struct RamScanRecognisers {
    bool signatures = true; ///< the two kernel-table signatures (ram_base.h)
    bool structure = true;  ///< the table's structure (ram_recognisers.h)
    bool hle = true;        ///< the HLE layout (ram_recognisers.h)
};

/// What each recogniser found: base field values (the process address of RAM+0x100),
/// ascending, each with its whole 2 MiB RAM inside one run.
struct RamScanFinds {
    std::vector<WideAdrs> first;     ///< first signature
    std::vector<WideAdrs> second;    ///< second signature
    std::vector<WideAdrs> structure; ///< table structure
    std::vector<WideAdrs> hle;       ///< HLE layout
    std::uint64_t bytesRead = 0;     ///< bytes read from the runs
    std::uint64_t bytesPassed = 0;   ///< readable bytes passed over without a read
    std::size_t runs = 0;            ///< runs read
    bool ended = false;              ///< the pacer ended the scan
};

/// The runs of the target from `start` to `end` (inclusive) that can hold the console RAM, as
/// [begin, end) pairs, ascending; `passed` gets the readable bytes outside them.
struct MemoryRun {
    WideAdrs begin = 0;
    WideAdrs end = 0;
};
std::vector<MemoryRun> ramRuns(platform::ProcessApi& api, platform::Handle handle, WideAdrs start,
                               WideAdrs end, std::uint64_t* passed = nullptr);

/// Reads every run from `start` to `end` once, in reads of `hooks.readStep` that overlap by what
/// the widest recogniser needs, and runs the chosen recognisers over each read in one pass. Every
/// way assumes the RAM starts 16-byte aligned in the process (so its table at RAM+0x100 does too),
/// as emulators allocate it. The pacer's checkpoint runs after each read; false ends the scan.
RamScanFinds scanForRam(platform::ProcessApi& api, platform::Handle handle, WideAdrs start,
                        WideAdrs end, const RamScanRecognisers& recognisers, WorkPacer& pacer,
                        const RamScanHooks& hooks = {});

} // namespace tobimaru
