#include "search/comparison_search.h"

#include "process/conversions.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace tobimaru {

void SearchHistory::append(const cMoMem& snapshot) {
    Pass pass;
    const std::vector<cMoMem::Page>& pages = snapshot.pages();
    try {
        pass.pageStart.assign(pages.size(), -1);
        for (std::size_t k = 0; k < pages.size(); ++k)
            if (pages[k].Active != 0) {
                pass.pageStart[k] = pass.size;
                pass.size += pages[k].Length;
            }
        if (pass.size > 0)
            pass.bytes =
                std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(pass.size));
        passes_.reserve(passes_.size() + 1);
    } catch (const std::bad_alloc&) {
        throw MoMemError(MoMemError::Kind::NoMemory,
                         "cannot keep " + std::to_string(pass.size) + " bytes of a pass");
    }
    const std::span<const std::uint8_t> data = snapshot.data();
    for (std::size_t k = 0; k < pages.size(); ++k)
        if (pass.pageStart[k] >= 0)
            std::memcpy(pass.bytes.get() + pass.pageStart[k], data.data() + pages[k].BuffAdrs,
                        static_cast<std::size_t>(pages[k].Length));
    passes_.push_back(std::move(pass));
}

std::uint8_t SearchHistory::byte(int pass, std::int32_t page, std::int32_t offset) const {
    const Pass& p = passes_.at(static_cast<std::size_t>(pass));
    const std::int64_t start = p.pageStart.at(static_cast<std::size_t>(page));
    if (start < 0)
        return 0;
    return p.bytes[static_cast<std::size_t>(start + offset)];
}

std::int64_t SearchHistory::storedBytes() const {
    std::int64_t total = 0;
    for (const Pass& p : passes_)
        total += p.size;
    return total;
}

ComparisonSearch::ComparisonSearch()
    : Mem{std::make_unique<cMoMem>(), std::make_unique<cMoMem>()} {}

void ComparisonSearch::start(platform::ProcessApi& api, platform::Handle process,
                             std::int32_t startAdrs, std::int32_t endAdrs) {
    // Everything of the previous search goes first, so its memory is free for the new snapshot.
    HistBuff.clear();
    Mem[1] = std::make_unique<cMoMem>();
    SearchCount = 0;
    CurMem = 0;
    Mem[0]->SearchMemory(startAdrs, endAdrs);
    Mem[0]->ReadAllMemory(api, process);
    Mem[0]->Debug1();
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
    newer.Debug1();
    if (stage)
        stage(Stage::Compare);
    const std::int64_t candidates = comparePass(older, newer, test);
    if (stage)
        stage(Stage::Store);
    HistBuff.append(newer);
    CurMem = next;
    ++SearchCount;
    return candidates;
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

RangeAddress readRangeAddress(const QString& text) {
    std::uint64_t value = 0;
    for (QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit), 0x100000000ULL);
    }
    if (value > INT32_MAX)
        return {INT32_MAX, true};
    return {static_cast<std::int32_t>(value), false};
}

std::int32_t readValueBound(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QStringLiteral("&H"), Qt::CaseInsensitive)) {
        std::uint64_t value = 0;
        for (QChar c : trimmed.mid(2)) {
            const int digit = hexDigitValue(c);
            if (digit < 0)
                break;
            value =
                std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit), 0x100000000ULL);
        }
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
