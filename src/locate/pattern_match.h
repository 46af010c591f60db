#pragma once
// Finds every start position of a short byte pattern (1 to 100 bytes) in a buffer, overlapping
// matches included, in ascending order: exactly what a plain byte loop finds, only faster.
//
// Candidates are positions where two key bytes of the pattern (the two least common values,
// distinct where the pattern allows) sit at their offsets; each candidate is confirmed with a
// compare of the whole pattern. The filter runs on the widest vectors the CPU has, chosen at
// run time; a portable path serves the rest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tobimaru {

/// The ways the matcher can run. Every path gives the same positions.
enum class MatchPath {
    Plain, ///< memchr on one key, then an eight-position word filter where hits crowd
    Sse2,  ///< 16 positions per step (x86-64)
    Avx2,  ///< 32 positions per step (x86-64 CPUs with AVX2)
};

const char* matchPathName(MatchPath path);

class PatternMatcher {
public:
    static constexpr std::size_t kMaxLength = 100;

    /// `length` is 1 to kMaxLength; a longer pattern is cut to kMaxLength, an empty one
    /// matches nowhere.
    PatternMatcher(const std::uint8_t* needle, std::size_t length);

    /// Appends to `out` every position i in 0 .. positions - 1 where the pattern starts in
    /// `buff`, ascending. `buff` must hold positions + length - 1 bytes; positions must be below
    /// 2^32.
    void findAll(const std::uint8_t* buff, std::size_t positions,
                 std::vector<std::uint32_t>& out) const {
        findAll(buff, positions, out, bestPath());
    }
    /// The same on a chosen path; a path the CPU lacks runs as the best one it has.
    void findAll(const std::uint8_t* buff, std::size_t positions, std::vector<std::uint32_t>& out,
                 MatchPath path) const;

    /// True when this CPU (and this build) can run `path`.
    static bool supports(MatchPath path);
    /// The fastest path this CPU can run, looked up once.
    static MatchPath bestPath();

    std::size_t length() const { return length_; }
    /// The offsets of the two key bytes in the pattern (equal for a 1-byte pattern).
    std::size_t keyA() const { return keyA_; }
    std::size_t keyB() const { return keyB_; }

private:
    std::array<std::uint8_t, kMaxLength> needle_{};
    std::size_t length_ = 0;
    std::size_t keyA_ = 0;
    std::size_t keyB_ = 0;
};

} // namespace tobimaru
