#pragma once
// Choosing the live copy of the console RAM when it appears at several places in the emulator
// process: mirrored views of one shared-memory object (some read-only) and frozen copies (a save
// state, a rewind buffer). The live copy is the writable one whose bytes change while the game
// runs; a frozen copy keeps its bytes and a read-only view takes no writes.

#include "process/conversions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tobimaru {

/// What the choice needs of the target, as callbacks so that it depends on no OS layer.
struct LiveCopyProbe {
    /// Reads into `into` from `address` and returns the bytes copied, from the start up to the
    /// first unreadable byte.
    std::function<std::size_t(WideAdrs address, std::span<std::uint8_t> into)> read;
    /// Whether `address` (a copy's RAM+0) lies in a writable region.
    std::function<bool(WideAdrs address)> writable;
    /// Lets the target run between the two reads (the caller sleeps or pumps its event loop,
    /// e.g. for 100 ms); called once per choice at most.
    std::function<void()> wait;
};

enum class LiveCopyReason {
    Live,         ///< a writable copy whose bytes changed during the wait
    WritableOnly, ///< no writable copy changed: the lowest writable one
    Lowest,       ///< no copy is writable: the lowest one
};

struct LiveCopyChoice {
    WideAdrs address = 0; ///< the chosen candidate (RAM+0x100, as given)
    LiveCopyReason reason = LiveCopyReason::Lowest;
    std::size_t examined = 0; ///< distinct candidates examined (at most kLiveCopyCandidateCap)
};

/// At most this many candidates are examined, the lowest distinct ones: two 2 MiB reads each
/// keep the choice well under a second, and an emulator shows a handful of copies, not more.
inline constexpr std::size_t kLiveCopyCandidateCap = 16;

/// Picks among `candidates` (process addresses of RAM+0x100, in any order, duplicates allowed):
/// among the writable ones, the lowest whose 2 MiB from RAM+0 changed between a read before
/// and a read after one call of `probe.wait` (a copy counts as changed only when both reads
/// copied all 2 MiB); when none changed, the lowest writable one; when none is writable, the
/// lowest. Only writable candidates are read, and the wait happens only when there are some.
/// nullopt when `candidates` is empty. Throws std::invalid_argument when a callback is unset.
std::optional<LiveCopyChoice> chooseLiveCopy(std::span<const WideAdrs> candidates,
                                             const LiveCopyProbe& probe);

} // namespace tobimaru
