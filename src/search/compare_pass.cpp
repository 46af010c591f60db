#include "search/compare_pass.h"

#include <algorithm>
#include <cstring>

namespace tobimaru {

namespace {

/// Flags are tested for all-zero and compared in blocks of this many bytes.
constexpr std::size_t kBlock = kFlagBlock;

/// New flags of `count` bytes, branch-free: a flag of 1 whose test fails becomes 0, every other
/// flag stays. Returns the survivors, counted in bytes: `count` is at most a block, so the sum
/// fits, and byte lanes keep the vector loop as wide as its data (a wider counter would split
/// every vector of bytes four ways). The flags never overlap the data (__restrict), so the loop
/// needs no run-time alias check before its vector form.
template <class Keep>
inline std::uint8_t compareBytes(const std::uint8_t* __restrict older,
                                 const std::uint8_t* __restrict newer,
                                 std::uint8_t* __restrict flags, std::size_t count, Keep keep) {
    std::uint8_t survivors = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t flag = flags[i];
        const std::uint8_t candidate = flag == 1;
        const std::uint8_t holds = keep(older[i], newer[i]);
        flags[i] = static_cast<std::uint8_t>(flag - (candidate & (holds ^ 1)));
        survivors = static_cast<std::uint8_t>(survivors + (candidate & holds));
    }
    return survivors;
}

template <class Keep>
std::int64_t compareWith(const std::uint8_t* older, const std::uint8_t* newer, std::uint8_t* flags,
                         std::size_t length, Keep keep) {
    std::int64_t survivors = 0;
    std::size_t i = 0;
    for (; i + kBlock <= length; i += kBlock)
        if (!allZero(flags + i))
            survivors += compareBytes(older + i, newer + i, flags + i, kBlock, keep);
    survivors += compareBytes(older + i, newer + i, flags + i, length - i, keep);
    return survivors;
}

} // namespace

std::int64_t comparePage(std::span<const std::uint8_t> older, std::span<const std::uint8_t> newer,
                         std::span<std::uint8_t> flags, const CompareTest& test) {
    const std::size_t n = std::min({older.size(), newer.size(), flags.size()});
    const std::uint8_t* o = older.data();
    const std::uint8_t* v = newer.data();
    std::uint8_t* f = flags.data();
    switch (test.mode) {
    case CompareMode::Changed:
        return compareWith(o, v, f, n, [](std::uint8_t a, std::uint8_t b) { return a != b; });
    case CompareMode::Increased:
        return compareWith(o, v, f, n, [](std::uint8_t a, std::uint8_t b) { return b > a; });
    case CompareMode::Decreased:
        return compareWith(o, v, f, n, [](std::uint8_t a, std::uint8_t b) { return b < a; });
    case CompareMode::Unchanged:
        return compareWith(o, v, f, n, [](std::uint8_t a, std::uint8_t b) { return a == b; });
    case CompareMode::InRange: {
        // Bounds outside 0..255 are cut to the byte range; an empty range keeps nothing.
        const std::int32_t low = std::max(test.low, 0);
        const std::int32_t high = std::min(test.high, 255);
        if (low > high)
            return compareWith(o, v, f, n, [](std::uint8_t, std::uint8_t) { return false; });
        const auto base = static_cast<std::uint8_t>(low);
        const auto span = static_cast<std::uint8_t>(high - low);
        return compareWith(o, v, f, n, [base, span](std::uint8_t, std::uint8_t b) {
            return static_cast<std::uint8_t>(b - base) <= span;
        });
    }
    }
    return 0;
}

std::int64_t comparePass(const cMoMem& older, cMoMem& newer, const CompareTest& test) {
    std::int64_t candidates = 0;
    const std::int32_t pages = std::min(older.PageCount(), newer.PageCount());
    for (std::int32_t k = 0; k < pages; ++k) {
        if (newer.Active(k) == 0)
            continue;
        const std::int64_t survivors =
            comparePage(older.pageData(k), newer.pageData(k), newer.pageFlags(k), test);
        newer.Active(k, survivors > 0 ? 1 : 0);
        candidates += survivors;
    }
    return candidates;
}

} // namespace tobimaru
