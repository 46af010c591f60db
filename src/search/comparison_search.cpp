#include "search/comparison_search.h"

#include "process/conversions.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace tobimaru {

namespace {
// A word of the bitmap holds the flags of one block that allZero tests.
static_assert(kFlagBlock == 64);

/// Words of the bitmap per rank entry.
constexpr std::int64_t kRankGroup = 8;

/// The 64 flags at `flags` are all 1.
bool allOnes(const std::uint8_t* flags) {
    std::uint64_t differ = 0;
    for (int w = 0; w < 8; ++w) {
        std::uint64_t eight;
        std::memcpy(&eight, flags + 8 * w, 8);
        differ |= eight ^ 0x0101010101010101ULL;
    }
    return differ == 0;
}
} // namespace

void SearchHistory::append(const cMoMem& snapshot, std::int64_t candidates) {
    Pass pass;
    pass.count = candidates;
    try {
        passes_.reserve(passes_.size() + 1);
    } catch (const std::bad_alloc&) {
        throw MoMemError(MoMemError::Kind::NoMemory, "cannot keep another pass");
    }
    std::int64_t activeBytes = 0;
    for (const cMoMem::Page& page : snapshot.pages())
        if (page.Active != 0)
            activeBytes += page.Length;
    if (candidates > 0 && candidates == activeBytes) {
        // Every byte of the active pages survived: their bytes are copied whole.
        try {
            for (const cMoMem::Page& page : snapshot.pages())
                if (page.Active != 0 && page.Length > 0)
                    pass.runs.push_back(
                        {page.BuffAdrs, page.Length,
                         pass.runs.empty() ? 0 : pass.runs.back().at + pass.runs.back().length});
            pass.bytes = platform::allocateLargeBuffer(static_cast<std::size_t>(candidates));
        } catch (const std::bad_alloc&) {
            throw MoMemError(MoMemError::Kind::NoMemory, "cannot keep the " +
                                                             std::to_string(candidates) +
                                                             " candidates of a pass");
        }
        const std::uint8_t* data = snapshot.data().data();
        for (const Run& run : pass.runs)
            std::memcpy(pass.bytes.get() + run.at, data + run.from,
                        static_cast<std::size_t>(run.length));
    } else if (candidates > 0) {
        pass.words = (snapshot.BuffSize() + 63) / 64;
        // A list of positions is smaller than the bitmap for fewer than one candidate in 32.
        const bool listed = candidates * 4 < pass.words * 8;
        try {
            if (listed) {
                pass.positions = std::make_unique_for_overwrite<std::int32_t[]>(
                    static_cast<std::size_t>(candidates));
            } else {
                pass.bits = std::make_unique<std::uint64_t[]>(static_cast<std::size_t>(pass.words));
                pass.rank = std::make_unique_for_overwrite<std::int64_t[]>(
                    static_cast<std::size_t>(pass.words / kRankGroup + 1));
            }
            // Mapped in at once: a pass that keeps most bytes fills hundreds of MiB here.
            pass.bytes = platform::allocateLargeBuffer(static_cast<std::size_t>(candidates));
        } catch (const std::bad_alloc&) {
            throw MoMemError(MoMemError::Kind::NoMemory, "cannot keep the " +
                                                             std::to_string(candidates) +
                                                             " candidates of a pass");
        }
        const std::uint8_t* flags = snapshot.flags().data();
        const std::uint8_t* data = snapshot.data().data();
        std::uint64_t* bits = pass.bits.get();
        std::uint8_t* out = pass.bytes.get();
        std::int64_t kept = 0;
        for (const cMoMem::Page& page : snapshot.pages()) {
            if (page.Active == 0)
                continue;
            const std::int64_t end = std::int64_t{page.BuffAdrs} + page.Length;
            for (std::int64_t p = page.BuffAdrs; p < end;) {
                // A word of the bitmap whose 64 flags are all 0 is skipped; a run of words whose
                // flags are all 1 (every byte of a page still a candidate, as after the first
                // passes) is copied and marked at once.
                if (!listed && p % 64 == 0 && p + 64 <= end) {
                    std::int64_t run = p;
                    while (run + 64 <= end && kept + (run - p) + 64 <= candidates &&
                           allOnes(flags + run))
                        run += 64;
                    if (run > p) {
                        std::memcpy(out + kept, data + p, static_cast<std::size_t>(run - p));
                        std::fill(bits + p / 64, bits + run / 64, ~std::uint64_t{0});
                        kept += run - p;
                        p = run;
                        continue;
                    }
                    if (allZero(flags + p)) {
                        p += 64;
                        continue;
                    }
                }
                // Eight flags of 0, or eight of 1, are handled at once.
                if (p % 8 == 0 && p + 8 <= end) {
                    std::uint64_t eight;
                    std::memcpy(&eight, flags + p, 8);
                    if (eight == 0) {
                        p += 8;
                        continue;
                    }
                    if (eight == 0x0101010101010101ULL && kept + 8 <= candidates && !listed) {
                        bits[p / 64] |= std::uint64_t{0xFF} << (p % 64);
                        std::memcpy(out + kept, data + p, 8);
                        kept += 8;
                        p += 8;
                        continue;
                    }
                }
                if (flags[p] == 1 && kept < candidates) {
                    if (listed)
                        pass.positions[static_cast<std::size_t>(kept)] =
                            static_cast<std::int32_t>(p);
                    else
                        bits[p / 64] |= std::uint64_t{1} << (p % 64);
                    out[kept++] = data[p];
                }
                ++p;
            }
        }
        pass.count = kept;
        std::int64_t before = 0;
        for (std::int64_t w = 0; !listed && w < pass.words; ++w) {
            if (w % kRankGroup == 0)
                pass.rank[static_cast<std::size_t>(w / kRankGroup)] = before;
            before += std::popcount(bits[w]);
        }
    }
    std::shared_ptr<const Pass> stored;
    try {
        stored = std::make_shared<const Pass>(std::move(pass));
    } catch (const std::bad_alloc&) {
        throw MoMemError(MoMemError::Kind::NoMemory, "cannot keep another pass");
    }
    passes_.push_back(std::move(stored)); // room was reserved above
}

std::uint8_t SearchHistory::byte(int pass, std::int32_t position) const {
    const Pass& p = *passes_.at(static_cast<std::size_t>(pass));
    if (!p.runs.empty()) {
        auto after =
            std::upper_bound(p.runs.begin(), p.runs.end(), position,
                             [](std::int32_t at, const Run& run) { return at < run.from; });
        if (after == p.runs.begin())
            return 0;
        const Run& run = *std::prev(after);
        return position - run.from < run.length
                   ? p.bytes[static_cast<std::size_t>(run.at + (position - run.from))]
                   : 0;
    }
    const std::int64_t word = position / 64;
    if (p.count == 0 || word >= p.words)
        return 0;
    if (p.positions) {
        const std::int32_t* end = p.positions.get() + p.count;
        const std::int32_t* at =
            std::lower_bound(static_cast<const std::int32_t*>(p.positions.get()), end, position);
        return at != end && *at == position
                   ? p.bytes[static_cast<std::size_t>(at - p.positions.get())]
                   : 0;
    }
    std::int64_t index = p.rank[static_cast<std::size_t>(word / kRankGroup)];
    for (std::int64_t w = word - word % kRankGroup; w < word; ++w)
        index += std::popcount(p.bits[static_cast<std::size_t>(w)]);
    const std::uint64_t below = (std::uint64_t{1} << (position % 64)) - 1;
    index += std::popcount(p.bits[static_cast<std::size_t>(word)] & below);
    return index < p.count ? p.bytes[static_cast<std::size_t>(index)] : 0;
}

std::int64_t SearchHistory::storedBytes() const {
    std::int64_t total = 0;
    for (const std::shared_ptr<const Pass>& stored : passes_) {
        const Pass& p = *stored;
        total += !p.runs.empty() ? p.count + static_cast<std::int64_t>(p.runs.size() * sizeof(Run))
                 : p.positions
                     ? p.count * 5
                     : p.words * 8 + (p.words > 0 ? (p.words / kRankGroup + 1) * 8 : 0) + p.count;
    }
    return total;
}

ComparisonSearch::ComparisonSearch()
    : Mem{std::make_unique<cMoMem>(), std::make_unique<cMoMem>()} {}

void ComparisonSearch::start(platform::ProcessApi& api, platform::Handle process,
                             WideAdrs startAdrs, WideAdrs endAdrs) {
    // Everything of the previous search goes first, so its memory is free for the new snapshot.
    HistBuff.clear();
    Mem[1] = std::make_unique<cMoMem>();
    SearchCount = 0;
    CurMem = 0;
    Mem[0]->SearchMemory(startAdrs, endAdrs);
    Mem[0]->ReadAllMemory(api, process);
}

std::int64_t ComparisonSearch::pass(platform::ProcessApi& api, platform::Handle process,
                                    const CompareTest& test,
                                    const std::function<void(Stage)>& stage) {
    // The newer snapshot is the one that held the data of the pass before last: its buffers are
    // reused. Only it changes until the pass is complete, so a failure leaves the search as it
    // was.
    const int next = 1 - CurMem;
    const cMoMem& older = *Mem[static_cast<std::size_t>(CurMem)];
    cMoMem& newer = *Mem[static_cast<std::size_t>(next)];
    newer.ReadMemory(api, process, older);
    if (process != 0 && api.instanceId(process) == 0) {
        // The target ended before or during the re-read: bytes that could not be read say
        // nothing of how the values changed, so the pass is not made and the candidates stay.
        return candidates();
    }
    if (stage)
        stage(Stage::Compare);
    const std::int64_t candidates = comparePass(older, newer, test);
    if (stage)
        stage(Stage::Store);
    HistBuff.append(newer, candidates);
    CurMem = next;
    ++SearchCount;
    return candidates;
}

std::int64_t ComparisonSearch::candidates() const {
    const cMoMem& snapshot = current();
    std::int64_t count = 0;
    for (std::int32_t k = 0; k < snapshot.PageCount(); ++k) {
        if (snapshot.Active(k) == 0)
            continue;
        const std::span<const std::uint8_t> flags = snapshot.pageFlags(k);
        count += std::count(flags.begin(), flags.end(), std::uint8_t{1});
    }
    return count;
}

std::vector<std::int32_t> ComparisonSearch::candidatesIn(std::int32_t k) const {
    std::vector<std::int32_t> offsets;
    const cMoMem& snapshot = current();
    if (snapshot.Active(k) == 0)
        return offsets;
    const std::span<const std::uint8_t> flags = snapshot.pageFlags(k);
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == 1)
            offsets.push_back(static_cast<std::int32_t>(i));
    return offsets;
}

namespace {
/// The hex digits at the start of `text` (up to the first other character) as a number that
/// saturates at the end of any address space instead of wrapping, so a too-long text reads as
/// "too large".
std::uint64_t saturatingHexPrefix(QStringView text) {
    std::uint64_t value = 0;
    for (QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit),
                                        platform::kAddressSpaceEnd);
    }
    return value;
}
} // namespace

WideAdrs rangeAddressMax(WideAdrs highest) {
    return highest <= 0xFFFFFFFF ? WideAdrs{kRangeAddressMax} : highest;
}

RangeAddress readRangeAddress(const QString& text, WideAdrs max) {
    const std::uint64_t value = saturatingHexPrefix(text);
    if (value > static_cast<std::uint64_t>(max))
        return {max, true};
    return {static_cast<WideAdrs>(value), false};
}

std::int32_t readValueBound(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QStringLiteral("&H"), Qt::CaseInsensitive)) {
        const std::uint64_t value = saturatingHexPrefix(QStringView(trimmed).mid(2));
        if (value > 0xFFFFFFFFULL)
            return INT32_MAX;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    // The longest prefix of the form [sign] digits [. digits].
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'+' || trimmed[end] == u'-'))
        ++end;
    const qsizetype digitsFrom = end;
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 128)
        ++end;
    if (end < trimmed.size() && trimmed[end] == u'.') {
        ++end;
        while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 128)
            ++end;
    }
    if (end - digitsFrom < 1 || (end - digitsFrom == 1 && trimmed[digitsFrom] == u'.'))
        return 0;
    bool ok = false;
    const double value = trimmed.left(end).toDouble(&ok);
    if (!ok)
        return 0;
    const double rounded = std::nearbyint(value);
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(rounded);
}

} // namespace tobimaru
