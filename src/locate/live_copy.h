#pragma once
// Choosing the live copy of the console RAM when it appears at several places in the emulator
// process: mirrored views of one shared-memory object (some read-only) and frozen copies (a save
// state, a rewind buffer). The live copy is the writable one whose bytes change while the game
// runs; a frozen copy keeps its bytes and a read-only view takes no writes. While the game is
// paused (emulators pause in menus and when their window loses focus) nothing changes, and the
// writable copies cannot be told apart: the choice stays open until one of them changes.

#include "process/conversions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tobimaru {

/// Reads into `into` from `address` and returns the bytes copied, from the start up to the first
/// unreadable byte.
using CopyRead = std::function<std::size_t(WideAdrs address, std::span<std::uint8_t> into)>;

/// What the choice needs of the target, as callbacks so that it depends on no OS layer.
struct LiveCopyProbe {
    CopyRead read;
    /// Whether `address` (a copy's RAM+0) lies in a writable region.
    std::function<bool(WideAdrs address)> writable;
    /// Lets the target run between the two reads (the caller sleeps or pumps its event loop,
    /// e.g. for 100 ms); called once per choice at most.
    std::function<void()> wait;
};

/// Writable copies none of which changed while the choice looked: which one is live is decided
/// later, when one of them changes. Holds the candidates and a fingerprint of each one's 2 MiB as
/// last read; a value of at most kLiveCopyCandidateCap of each, cheap to copy. Empty when nothing
/// is pending (the choice was made).
class PendingCopies {
public:
    PendingCopies() = default;
    /// `candidates` (process addresses of RAM+0x100, ascending) with the fingerprint of each as
    /// last read (nullopt: its 2 MiB could not all be read then). Throws std::invalid_argument
    /// when the two differ in length.
    PendingCopies(std::vector<WideAdrs> candidates,
                  std::vector<std::optional<std::uint64_t>> fingerprints);

    bool empty() const { return candidates_.empty(); }
    /// The candidates, ascending; the lowest is the base shown meanwhile.
    const std::vector<WideAdrs>& candidates() const { return candidates_; }

    /// Looks at the candidates once more, lowest first, one 2 MiB read through `read` each, and
    /// returns the lowest whose bytes differ from the last look (both looks read all 2 MiB);
    /// nothing is pending after that. nullopt while none changed (and when nothing is pending):
    /// each fingerprint is then this look's, so that the next call sees what changed since this
    /// one. Cheap enough for every pass of a code timer: 2 MiB read and hashed per candidate.
    std::optional<WideAdrs> decide(const CopyRead& read);

    bool operator==(const PendingCopies&) const = default;

private:
    std::vector<WideAdrs> candidates_;
    std::vector<std::optional<std::uint64_t>> fingerprints_;
};

enum class LiveCopyReason {
    Live,         ///< a writable copy whose bytes changed during the wait
    OnlyWritable, ///< the one writable copy, unchanged; the others are read-only
    Undecided,    ///< several writable copies, none changed: the lowest for now (see pending)
    Lowest,       ///< no copy is writable: the lowest one
};

struct LiveCopyChoice {
    WideAdrs address = 0; ///< the chosen candidate (RAM+0x100, as given)
    LiveCopyReason reason = LiveCopyReason::Lowest;
    std::size_t examined = 0; ///< distinct candidates examined (at most kLiveCopyCandidateCap)
    /// For Undecided: the writable candidates and their fingerprints after the wait, to decide
    /// with later (PendingCopies::decide). Empty otherwise.
    PendingCopies pending;
};

/// At most this many candidates are examined, the lowest distinct ones: two 2 MiB reads each
/// keep the choice well under a second, and an emulator shows a handful of copies, not more.
inline constexpr std::size_t kLiveCopyCandidateCap = 16;

/// Picks among `candidates` (process addresses of RAM+0x100, in any order, duplicates allowed):
/// among the writable ones, the lowest whose 2 MiB from RAM+0 changed between a read before
/// and a read after one call of `probe.wait` (a copy counts as changed only when both reads
/// copied all 2 MiB). When none changed: the only writable one is taken (OnlyWritable); of
/// several, none is taken for sure: the result is the lowest writable one, Undecided, with the
/// writable ones pending. When none is writable, the lowest. Only writable candidates are read,
/// and the wait happens only when there are some. nullopt when `candidates` is empty. Throws
/// std::invalid_argument when a callback is unset.
std::optional<LiveCopyChoice> chooseLiveCopy(std::span<const WideAdrs> candidates,
                                             const LiveCopyProbe& probe);

} // namespace tobimaru
