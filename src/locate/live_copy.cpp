/*
 * Chooses, among candidate addresses, the 2 MiB RAM copy that is in use, by hashing each copy at
 * two moments and looking for a change. chooseLiveCopy sorts and filters the candidates, hashes
 * them before and after probe.wait, and falls back to the lowest suitable address when no hash
 * differs. An undecided result carries a PendingCopies with the writable candidates and their
 * latest hashes, and its decide repeats the comparison on later calls.
 */
#include "locate/live_copy.h"

#include "locate/ram_recognisers.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace tobimaru {

namespace {

/// A buffer for one copy's 2 MiB, left uninitialised: every byte is read into before it is used.
std::unique_ptr<std::uint8_t[]> copyBuffer() {
    return std::make_unique_for_overwrite<std::uint8_t[]>(kConsoleRamSize);
}

/// A fingerprint of the candidate's 2 MiB, or nullopt when they could not all be read.
std::optional<std::uint64_t> fingerprint(const CopyRead& read, WideAdrs candidate,
                                         std::uint8_t* buffer) {
    // A candidate lies kTableOfTablesOffset bytes into its RAM copy, so the start is found by
    // subtraction; a candidate below that offset has no valid start and gets no fingerprint.
    const WideAdrs ramStart = candidate - kTableOfTablesOffset;
    if (ramStart < 0 || read(ramStart, std::span(buffer, kConsoleRamSize)) != kConsoleRamSize)
        return std::nullopt;
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(buffer), kConsoleRamSize));
}

} // namespace

PendingCopies::PendingCopies(std::vector<WideAdrs> candidates,
                             std::vector<std::optional<std::uint64_t>> fingerprints)
    : candidates_(std::move(candidates)), fingerprints_(std::move(fingerprints)) {
    if (candidates_.size() != fingerprints_.size())
        throw std::invalid_argument("PendingCopies: one fingerprint per candidate");
}

std::optional<WideAdrs> PendingCopies::decide(const CopyRead& read) {
    if (candidates_.empty())
        return std::nullopt;
    const auto buffer = copyBuffer();
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        const auto now = fingerprint(read, candidates_[i], buffer.get());
        // Both hashes must exist. A copy that could not be read last time has nothing to compare
        // with, so this call only records its new hash.
        if (now && fingerprints_[i] && *now != *fingerprints_[i]) {
            // Taken out before the reset below empties candidates_. After the reset, further calls
            // return nullopt at once.
            const WideAdrs live = candidates_[i];
            *this = PendingCopies{};
            return live;
        }
        // Each call compares with the one before it, not with the first. A failed read stores
        // nullopt, so that copy needs two more good reads before it can be chosen.
        fingerprints_[i] = now;
    }
    return std::nullopt;
}

std::optional<LiveCopyChoice> chooseLiveCopy(std::span<const WideAdrs> candidates,
                                             const LiveCopyProbe& probe) {
    if (!probe.read || !probe.writable || !probe.wait)
        throw std::invalid_argument("chooseLiveCopy: the read, writable and wait callbacks "
                                    "must all be set");
    std::vector<WideAdrs> sorted(candidates.begin(), candidates.end());
    std::sort(sorted.begin(), sorted.end());
    // Duplicates would be hashed twice and use up places under the cap. The sorted order also
    // means that the cap keeps the lowest addresses and that front() is the lowest one.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.size() > kLiveCopyCandidateCap)
        sorted.resize(kLiveCopyCandidateCap);
    if (sorted.empty())
        return std::nullopt;

    std::vector<WideAdrs> writable;
    std::copy_if(
        sorted.begin(), sorted.end(), std::back_inserter(writable),
        [&](WideAdrs candidate) { return probe.writable(candidate - kTableOfTablesOffset); });
    if (writable.empty())
        return LiveCopyChoice{sorted.front(), LiveCopyReason::Lowest, sorted.size(), {}};

    const auto buffer = copyBuffer();
    std::vector<std::optional<std::uint64_t>> before;
    before.reserve(writable.size());
    // All first hashes are taken before the one wait, so the pause is not repeated for each
    // candidate.
    for (WideAdrs candidate : writable)
        before.push_back(fingerprint(probe.read, candidate, buffer.get()));
    probe.wait();
    std::vector<std::optional<std::uint64_t>> after;
    after.reserve(writable.size());
    for (std::size_t i = 0; i < writable.size(); ++i) {
        // A candidate without a first hash is not read again but still gets an entry, which keeps
        // after in step with writable, as the PendingCopies constructor requires. It also means
        // that a value here implies before[i] is set, so the comparison below may dereference it.
        after.push_back(before[i] ? fingerprint(probe.read, writable[i], buffer.get())
                                  : std::nullopt);
        if (after.back() && *after.back() != *before[i])
            return LiveCopyChoice{writable[i], LiveCopyReason::Live, sorted.size(), {}};
    }
    // Reached only when no copy was seen to change, so a lone writable candidate is chosen for
    // being the only one.
    if (writable.size() == 1)
        return LiveCopyChoice{writable.front(), LiveCopyReason::OnlyWritable, sorted.size(), {}};
    return LiveCopyChoice{writable.front(), LiveCopyReason::Undecided, sorted.size(),
                          PendingCopies(writable, std::move(after))};
}

} // namespace tobimaru
