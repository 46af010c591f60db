#pragma once
// The comparison pass of the comparison search: for every byte that is still a candidate (flag
// 1), test its new value against its previous one and drop it (flag 0) when the test fails.
// Values are unsigned bytes, so 0xFF -> 0x00 counts as decreased.

#include "search/mo_mem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tobimaru {

/// The five tests, numbered as the window's buttons.
enum class CompareMode : int {
    Changed = 0,   ///< new != old
    Increased = 1, ///< new > old
    Decreased = 2, ///< new < old
    Unchanged = 3, ///< new == old
    InRange = 4,   ///< low <= new <= high (old is not used)
};

struct CompareTest {
    CompareMode mode = CompareMode::Changed;
    std::int32_t low = 0;  ///< InRange only
    std::int32_t high = 0; ///< InRange only
};

/// Flags are skipped in blocks of this many when none of them is a candidate.
inline constexpr std::size_t kFlagBlock = 64;

/// The kFlagBlock flags at `flags` are all 0.
inline bool allZero(const std::uint8_t* flags) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < kFlagBlock; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, flags + i, 8);
        any |= eight;
    }
    return any == 0;
}

/// One page: every flag that is 1 stays 1 where the test holds for (older[i], newer[i]) and
/// becomes 0 where it fails; flags of any other value are left alone. Returns the number of
/// flags that stay 1. The three spans have the same length. Blocks whose flags are all 0 are
/// skipped; the rest is computed without an early exit so that it vectorises.
std::int64_t comparePage(std::span<const std::uint8_t> older, std::span<const std::uint8_t> newer,
                         std::span<std::uint8_t> flags, const CompareTest& test);

/// A whole pass over two snapshots of one layout (older holds the previous data, newer the data
/// just re-read and the current flags): comparePage on each active page of newer, which is then
/// switched off (Active 0) when none of its candidates survives. Returns the candidates left.
std::int64_t comparePass(const cMoMem& older, cMoMem& newer, const CompareTest& test);

} // namespace tobimaru
