#include "locate/pattern_match.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define TOBIMARU_X86_VECTORS 1
#include <immintrin.h>
#else
#define TOBIMARU_X86_VECTORS 0
#endif

namespace tobimaru {

namespace {

/// How often a byte value is expected in process memory, higher for more common: zero fill
/// first, then 0xFF fill, then small numbers (counts, flags, the high bytes of small values),
/// then blanks and control bytes. The filter keys on the least common.
int commonness(std::uint8_t b) {
    if (b == 0x00)
        return 4;
    if (b == 0xFF)
        return 3;
    if (b <= 0x0F)
        return 2;
    if (b <= 0x20 || b == 0x80)
        return 1;
    return 0;
}

/// What every path shares: the pattern, its keys, and the confirmation of a candidate.
struct Plan {
    const std::uint8_t* needle;
    std::size_t length;
    std::size_t keyA;
    std::size_t keyB;
    std::uint8_t a;
    std::uint8_t b;
    /// False when the two keys are the whole pattern, so a candidate is a match.
    bool confirm;
};

/// Tests positions from .. to - 1 one at a time.
inline void scalarRange(const Plan& plan, const std::uint8_t* buff, std::size_t from,
                        std::size_t to, std::vector<std::uint32_t>& out) {
    for (std::size_t position = from; position < to; ++position)
        if (buff[position + plan.keyA] == plan.a && buff[position + plan.keyB] == plan.b &&
            (!plan.confirm || std::memcmp(buff + position, plan.needle, plan.length) == 0))
            out.push_back(static_cast<std::uint32_t>(position));
}

// ---- Plain: memchr on one key, a word filter where its hits crowd -------------------------

void findPlain(const Plan& plan, const std::uint8_t* buff, std::size_t positions,
               std::vector<std::uint32_t>& out) {
    if (plan.length == 1) {
        const std::uint8_t* at = buff;
        const std::uint8_t* const last = buff + positions;
        while (at < last) {
            const auto* hit = static_cast<const std::uint8_t*>(std::memchr(at, plan.a, last - at));
            if (!hit)
                break;
            out.push_back(static_cast<std::uint32_t>(hit - buff));
            at = hit + 1;
        }
        return;
    }
    // memchr runs through sparse stretches at memory speed; where its hits come close together
    // (zero fill under a pattern whose key is common too), blocks of positions go through a
    // filter that tests both keys eight positions at a time.
    constexpr std::size_t kDenseGap = 16; // hits closer than this count as dense
    constexpr int kDenseRun = 4;          // this many dense hits in a row switch filters
    constexpr std::size_t kBlock = 4096;  // positions filtered before memchr is tried again
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t spreadA = kOnes * plan.a;
    const std::uint64_t spreadB = kOnes * plan.b;
    std::size_t from = 0;
    int denseHits = 0;
    while (from < positions) {
        const auto* hit = static_cast<const std::uint8_t*>(
            std::memchr(buff + from + plan.keyA, plan.a, positions - from));
        if (!hit)
            return;
        const auto candidate = static_cast<std::size_t>(hit - buff) - plan.keyA;
        scalarRange(plan, buff, candidate, candidate + 1, out);
        denseHits = candidate - from < kDenseGap ? denseHits + 1 : 0;
        from = candidate + 1;
        if (denseHits < kDenseRun)
            continue;
        const std::size_t blockEnd = std::min(positions, from + kBlock);
        std::size_t at = from;
        for (; at + 8 <= blockEnd; at += 8) {
            std::uint64_t wordA;
            std::uint64_t wordB;
            std::memcpy(&wordA, buff + at + plan.keyA, 8);
            std::memcpy(&wordB, buff + at + plan.keyB, 8);
            // A byte of `both` is 0 where both keys match; the test is exact for "any byte 0".
            const std::uint64_t both = (wordA ^ spreadA) | (wordB ^ spreadB);
            if (((both - kOnes) & ~both & kHighs) != 0)
                scalarRange(plan, buff, at, at + 8, out);
        }
        scalarRange(plan, buff, at, blockEnd, out);
        from = blockEnd;
        denseHits = 0;
    }
}

#if TOBIMARU_X86_VECTORS

// ---- SSE2 and AVX2: both keys compared a vector of positions at a time ---------------------
//
// A step compares the bytes at offset keyA of eight vectors of consecutive positions with key
// A, the loads starting at a vector boundary; only a half that holds key A somewhere loads and
// compares the bytes at keyB too, so zero fill passes at memchr's pace and random bytes close to
// it. A set bit of the combined mask is a candidate. Loads stay inside the positions + length - 1
// bytes of the buffer: the last full step ends its keyB load at the last byte a match may touch.
// Positions before the first boundary take one masked vector; positions left after the full
// steps go one vector at a time, and the last few through one vector that ends at the last
// position, with the bits of positions already tested cleared. Fewer positions than a vector go
// through the scalar loop.

/// Reports the positions at + k for each set bit k of `bits` that hold the whole pattern.
inline void reportBits(const Plan& plan, const std::uint8_t* buff, std::size_t at,
                       std::uint64_t bits, std::vector<std::uint32_t>& out) {
    while (bits != 0) {
        const std::size_t position = at + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        if (!plan.confirm || std::memcmp(buff + position, plan.needle, plan.length) == 0)
            out.push_back(static_cast<std::uint32_t>(position));
    }
}

/// The SSE2 and AVX2 instructions the kernel uses, under one set of names.
struct Sse2 {
    using Vec = __m128i;
    static constexpr std::size_t kWidth = 16;
    __attribute__((target("sse2"), always_inline)) static Vec spread(std::uint8_t b) {
        return _mm_set1_epi8(static_cast<char>(b));
    }
    __attribute__((target("sse2"), always_inline)) static Vec equal(const std::uint8_t* at,
                                                                    Vec key) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const Vec*>(at)), key);
    }
    __attribute__((target("sse2"), always_inline)) static Vec both(Vec x, Vec y) {
        return _mm_and_si128(x, y);
    }
    __attribute__((target("sse2"), always_inline)) static Vec either(Vec x, Vec y) {
        return _mm_or_si128(x, y);
    }
    __attribute__((target("sse2"), always_inline)) static std::uint64_t bits(Vec x) {
        return static_cast<std::uint16_t>(_mm_movemask_epi8(x));
    }
    __attribute__((target("sse2"), always_inline)) static bool none(Vec x) {
        return _mm_movemask_epi8(x) == 0;
    }
};

struct Avx2 {
    using Vec = __m256i;
    static constexpr std::size_t kWidth = 32;
    __attribute__((target("avx2"), always_inline)) static Vec spread(std::uint8_t b) {
        return _mm256_set1_epi8(static_cast<char>(b));
    }
    __attribute__((target("avx2"), always_inline)) static Vec equal(const std::uint8_t* at,
                                                                    Vec key) {
        return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const Vec*>(at)), key);
    }
    __attribute__((target("avx2"), always_inline)) static Vec both(Vec x, Vec y) {
        return _mm256_and_si256(x, y);
    }
    __attribute__((target("avx2"), always_inline)) static Vec either(Vec x, Vec y) {
        return _mm256_or_si256(x, y);
    }
    __attribute__((target("avx2"), always_inline)) static std::uint64_t bits(Vec x) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
    }
    __attribute__((target("avx2"), always_inline)) static bool none(Vec x) {
        return _mm256_testz_si256(x, x) != 0;
    }
};

// The candidates of one vector of positions starting at `from`.
#define TOBIMARU_VECTOR_STEP(V, Single, from)                                                      \
    ((Single) ? V::bits(V::equal(atA + (from), keyA))                                              \
              : V::bits(V::both(V::equal(atA + (from), keyA), V::equal(atB + (from), keyB))))

// Four vectors of key-A compares from `base`: adds the key-B compares and reports the
// candidates.
#define TOBIMARU_VECTOR_GROUP(V, Single, base, m0, m1, m2, m3)                                     \
    do {                                                                                           \
        if (!(Single)) {                                                                           \
            m0 = V::both(m0, V::equal(atB + (base), keyB));                                        \
            m1 = V::both(m1, V::equal(atB + (base) + kWidth, keyB));                               \
            m2 = V::both(m2, V::equal(atB + (base) + 2 * kWidth, keyB));                           \
            m3 = V::both(m3, V::equal(atB + (base) + 3 * kWidth, keyB));                           \
        }                                                                                          \
        if (kWidth == 16) {                                                                        \
            reportBits(plan, buff, (base),                                                         \
                       V::bits(m0) | V::bits(m1) << 16 | V::bits(m2) << 32 | V::bits(m3) << 48,    \
                       out);                                                                       \
        } else {                                                                                   \
            reportBits(plan, buff, (base), V::bits(m0) | V::bits(m1) << kWidth, out);              \
            reportBits(plan, buff, (base) + 2 * kWidth, V::bits(m2) | V::bits(m3) << kWidth, out); \
        }                                                                                          \
    } while (false)

// The kernel, written once for both instruction sets. Each instantiation is compiled inside a
// function carrying that set's target, where these always-inline pieces are expanded.
#define TOBIMARU_VECTOR_KERNEL(V, Single)                                                          \
    constexpr std::size_t kWidth = V::kWidth;                                                      \
    if (positions < kWidth) {                                                                      \
        scalarRange(plan, buff, 0, positions, out);                                                \
        return;                                                                                    \
    }                                                                                              \
    const V::Vec keyA = V::spread(plan.a);                                                         \
    const V::Vec keyB = V::spread(plan.b);                                                         \
    const std::uint8_t* const atA = buff + plan.keyA;                                              \
    const std::uint8_t* const atB = buff + plan.keyB;                                              \
    /* The loads of key A go on from a vector boundary: positions before it take one step. */      \
    std::size_t at = (kWidth - reinterpret_cast<std::uintptr_t>(atA) % kWidth) % kWidth;           \
    if (at != 0)                                                                                   \
        reportBits(plan, buff, 0,                                                                  \
                   TOBIMARU_VECTOR_STEP(V, Single, 0) & ((std::uint64_t{1} << at) - 1), out);      \
    for (; at + 8 * kWidth <= positions; at += 8 * kWidth) {                                       \
        V::Vec m0 = V::equal(atA + at, keyA);                                                      \
        V::Vec m1 = V::equal(atA + at + kWidth, keyA);                                             \
        V::Vec m2 = V::equal(atA + at + 2 * kWidth, keyA);                                         \
        V::Vec m3 = V::equal(atA + at + 3 * kWidth, keyA);                                         \
        V::Vec m4 = V::equal(atA + at + 4 * kWidth, keyA);                                         \
        V::Vec m5 = V::equal(atA + at + 5 * kWidth, keyA);                                         \
        V::Vec m6 = V::equal(atA + at + 6 * kWidth, keyA);                                         \
        V::Vec m7 = V::equal(atA + at + 7 * kWidth, keyA);                                         \
        const V::Vec low = V::either(V::either(m0, m1), V::either(m2, m3));                        \
        const V::Vec high = V::either(V::either(m4, m5), V::either(m6, m7));                       \
        if (V::none(V::either(low, high)))                                                         \
            continue;                                                                              \
        if (!V::none(low))                                                                         \
            TOBIMARU_VECTOR_GROUP(V, Single, at, m0, m1, m2, m3);                                  \
        if (!V::none(high))                                                                        \
            TOBIMARU_VECTOR_GROUP(V, Single, at + 4 * kWidth, m4, m5, m6, m7);                     \
    }                                                                                              \
    for (; at + kWidth <= positions; at += kWidth)                                                 \
        if (const std::uint64_t found = TOBIMARU_VECTOR_STEP(V, Single, at); found != 0)           \
            reportBits(plan, buff, at, found, out);                                                \
    if (at < positions) {                                                                          \
        const std::size_t last = positions - kWidth;                                               \
        reportBits(plan, buff, last,                                                               \
                   TOBIMARU_VECTOR_STEP(V, Single, last) >> (at - last) << (at - last), out);      \
    }

template <bool Single>
__attribute__((target("sse2"))) void findSse2(const Plan& plan, const std::uint8_t* buff,
                                              std::size_t positions,
                                              std::vector<std::uint32_t>& out) {
    TOBIMARU_VECTOR_KERNEL(Sse2, Single)
}

template <bool Single>
__attribute__((target("avx2"))) void findAvx2(const Plan& plan, const std::uint8_t* buff,
                                              std::size_t positions,
                                              std::vector<std::uint32_t>& out) {
    TOBIMARU_VECTOR_KERNEL(Avx2, Single)
}

#undef TOBIMARU_VECTOR_KERNEL
#undef TOBIMARU_VECTOR_STEP
#undef TOBIMARU_VECTOR_GROUP

#endif

} // namespace

const char* matchPathName(MatchPath path) {
    switch (path) {
    case MatchPath::Plain:
        return "plain";
    case MatchPath::Sse2:
        return "SSE2";
    case MatchPath::Avx2:
        return "AVX2";
    }
    return "?";
}

PatternMatcher::PatternMatcher(const std::uint8_t* needle, std::size_t length)
    : length_(std::min(length, kMaxLength)) {
    if (length_ == 0)
        return;
    std::copy_n(needle, length_, needle_.begin());
    // Key A: the least common byte (the first of equals). Key B: a byte of another value where
    // there is one, the least common of those, the last of equals, so that the two keys lie far
    // apart and depend little on each other.
    for (std::size_t i = 1; i < length_; ++i)
        if (commonness(needle_[i]) < commonness(needle_[keyA_]))
            keyA_ = i;
    if (length_ == 1)
        return;
    keyB_ = keyA_ == length_ - 1 ? length_ - 2 : length_ - 1;
    auto better = [&](std::size_t i) {
        const bool distinct = needle_[i] != needle_[keyA_];
        const bool bestDistinct = needle_[keyB_] != needle_[keyA_];
        if (distinct != bestDistinct)
            return distinct;
        return commonness(needle_[i]) < commonness(needle_[keyB_]);
    };
    for (std::size_t i = length_; i-- > 0;)
        if (i != keyA_ && better(i))
            keyB_ = i;
}

bool PatternMatcher::supports(MatchPath path) {
    switch (path) {
    case MatchPath::Plain:
        return true;
#if TOBIMARU_X86_VECTORS
    case MatchPath::Sse2:
        return true;
    case MatchPath::Avx2:
        return __builtin_cpu_supports("avx2");
#else
    case MatchPath::Sse2:
    case MatchPath::Avx2:
        return false;
#endif
    }
    return false;
}

MatchPath PatternMatcher::bestPath() {
    static const MatchPath best = supports(MatchPath::Avx2)   ? MatchPath::Avx2
                                  : supports(MatchPath::Sse2) ? MatchPath::Sse2
                                                              : MatchPath::Plain;
    return best;
}

void PatternMatcher::findAll(const std::uint8_t* buff, std::size_t positions,
                             std::vector<std::uint32_t>& out, MatchPath path) const {
    if (length_ == 0 || positions == 0)
        return;
    if (!supports(path))
        path = bestPath();
    const Plan plan{needle_.data(), length_,        keyA_,      keyB_,
                    needle_[keyA_], needle_[keyB_], length_ > 2};
#if TOBIMARU_X86_VECTORS
    const bool single = length_ == 1;
    if (path == MatchPath::Avx2) {
        single ? findAvx2<true>(plan, buff, positions, out)
               : findAvx2<false>(plan, buff, positions, out);
        return;
    }
    if (path == MatchPath::Sse2) {
        single ? findSse2<true>(plan, buff, positions, out)
               : findSse2<false>(plan, buff, positions, out);
        return;
    }
#endif
    findPlain(plan, buff, positions, out);
}

} // namespace tobimaru
