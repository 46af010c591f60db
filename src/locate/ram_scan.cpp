#include "locate/ram_scan.h"

#include "locate/pattern_match.h"
#include "locate/ram_base.h"
#include "locate/ram_recognisers.h"

#include <QByteArray>

#include <algorithm>

namespace tobimaru {

namespace {

constexpr std::size_t kReadStep = std::size_t{1} << 20;
/// Every recogniser's bytes past a position fit in this overlap.
constexpr std::size_t kOverlap = std::max({kHleLayoutSpan, kTableStructureSpan, std::size_t{32}});

bool writableProtection(std::uint32_t protection) {
    using namespace platform::protect;
    const std::uint32_t base = protection & 0xFF;
    return base == ReadWrite || base == WriteCopy || base == ExecuteReadWrite ||
           base == ExecuteWriteCopy;
}

std::vector<std::uint8_t> signatureBytes(const QString& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    return {bytes.begin(), bytes.end()};
}

/// Finds a signature in a read: positions below `limit` whose bytes lie in the read.
class SignatureFinder {
public:
    explicit SignatureFinder(const QString& hex)
        : bytes_(signatureBytes(hex)), matcher_(bytes_.data(), bytes_.size()) {}

    void find(const std::vector<std::uint8_t>& read, std::size_t got, std::size_t limit,
              WideAdrs address, std::vector<WideAdrs>& out) {
        if (got < bytes_.size())
            return;
        const std::size_t positions = std::min(limit, got - bytes_.size() + 1);
        found_.clear();
        matcher_.findAll(read.data(), positions, found_);
        for (std::uint32_t position : found_)
            out.push_back(address + static_cast<WideAdrs>(position));
    }

private:
    std::vector<std::uint8_t> bytes_;
    PatternMatcher matcher_;
    std::vector<std::uint32_t> found_;
};

/// Keeps the places whose RAM (from RAM+0x100 back 0x100, 2 MiB long) lies inside the run.
void keepWholeRam(std::vector<WideAdrs>& places, std::size_t from, const MemoryRun& run) {
    const auto outside = [&](WideAdrs place) {
        const WideAdrs ram = place - kTableOfTablesOffset;
        return ram < run.begin || ram + WideAdrs{kConsoleRamSize} > run.end;
    };
    places.erase(
        std::remove_if(places.begin() + static_cast<std::ptrdiff_t>(from), places.end(), outside),
        places.end());
}

} // namespace

std::vector<MemoryRun> ramRuns(platform::ProcessApi& api, platform::Handle handle, WideAdrs start,
                               WideAdrs end, std::uint64_t* passed) {
    std::vector<MemoryRun> runs;
    std::uint64_t passedBytes = 0;
    std::vector<platform::RegionInfo> regions;
    if (handle != 0 && start >= 0 && end >= start)
        api.queryRegions(handle, toRemote(start), toRemote(end) + 1, regions);
    MemoryRun current;
    std::uint64_t currentReadable = 0;
    const auto close = [&] {
        if (current.end - current.begin >= WideAdrs{kConsoleRamSize})
            runs.push_back(current);
        else
            passedBytes += currentReadable;
        current = {};
        currentReadable = 0;
    };
    for (const platform::RegionInfo& region : regions) {
        const auto begin = std::max(static_cast<WideAdrs>(region.baseAddress), start);
        const auto stop =
            std::min(static_cast<WideAdrs>(region.baseAddress + region.regionSize), end + 1);
        if (stop <= begin)
            continue;
        if (!platform::isReadable(region)) {
            close();
            continue;
        }
        if (!writableProtection(region.protect)) {
            close();
            passedBytes += static_cast<std::uint64_t>(stop - begin);
            continue;
        }
        if (current.end != begin)
            close();
        if (current.end == current.begin)
            current.begin = begin;
        current.end = stop;
        currentReadable += static_cast<std::uint64_t>(stop - begin);
    }
    close();
    if (passed)
        *passed = passedBytes;
    return runs;
}

RamScanFinds scanForRam(platform::ProcessApi& api, platform::Handle handle, WideAdrs start,
                        WideAdrs end, const RamScanRecognisers& recognisers,
                        const RamScanHooks& hooks) {
    RamScanFinds finds;
    const std::vector<MemoryRun> runs = ramRuns(api, handle, start, end, &finds.bytesPassed);
    SignatureFinder first(kFirstRamSignature);
    SignatureFinder second(kSecondRamSignature);
    std::vector<std::uint8_t> read(kReadStep + kOverlap);
    for (const MemoryRun& run : runs) {
        ++finds.runs;
        const std::size_t before[] = {finds.first.size(), finds.second.size(),
                                      finds.structure.size(), finds.hle.size()};
        for (WideAdrs at = run.begin; at < run.end; at += WideAdrs{kReadStep}) {
            if (hooks.progress)
                hooks.progress(at);
            const auto want =
                static_cast<std::size_t>(std::min<WideAdrs>(run.end - at, read.size()));
            const std::size_t got = api.readMemory(handle, toRemote(at), read.data(), want);
            finds.bytesRead += std::min(got, kReadStep);
            // Positions from kReadStep on are the next read's: each place is found once.
            const std::size_t limit = std::min(got, kReadStep);
            const std::span<const std::uint8_t> block(read.data(), got);
            if (recognisers.signatures) {
                first.find(read, got, limit, at, finds.first);
                second.find(read, got, limit, at, finds.second);
            }
            const auto ownPart = [&](std::vector<WideAdrs>& out, std::size_t from,
                                     WideAdrs offset) {
                out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                                         [&](WideAdrs place) {
                                             return place - offset >= at + WideAdrs(limit);
                                         }),
                          out.end());
            };
            if (recognisers.structure) {
                const std::size_t from = finds.structure.size();
                findTableStructures(block, at, finds.structure);
                ownPart(finds.structure, from, 0);
            }
            if (recognisers.hle) {
                const std::size_t from = finds.hle.size();
                findHleLayouts(block, at, finds.hle);
                ownPart(finds.hle, from, kTableOfTablesOffset);
            }
            const bool shortRead = got < want;
            if (hooks.yield && !hooks.yield()) {
                finds.ended = true;
                return finds;
            }
            if (shortRead)
                break; // the run changed under the scan: the rest cannot be read
        }
        keepWholeRam(finds.first, before[0], run);
        keepWholeRam(finds.second, before[1], run);
        keepWholeRam(finds.structure, before[2], run);
        keepWholeRam(finds.hle, before[3], run);
    }
    return finds;
}

} // namespace tobimaru
