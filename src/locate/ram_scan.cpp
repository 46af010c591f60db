#include "locate/ram_scan.h"

#include "locate/ram_base.h"
#include "locate/ram_recognisers.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tobimaru {

namespace {

constexpr std::uint64_t kLargestRamRegion = std::uint64_t{4} << 30;
/// Every recogniser's bytes past a position fit in this overlap.
constexpr std::size_t kOverlap = std::max({kHleLayoutSpan, kTableStructureSpan, std::size_t{32}});

std::vector<std::uint8_t> signatureBytes(const QString& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    return {bytes.begin(), bytes.end()};
}

/// Every recogniser over one read in a single pass. RAM starts 16-aligned, so the table at
/// RAM+0x100 does too: only those positions are looked at, and a table (either signature, or
/// the structure) is only looked at closer where its first size is 0x20, an HLE layout only
/// where its first word is. Positions from `limit` on are left to the next read.
class KernelPlaceFinder {
public:
    explicit KernelPlaceFinder(const RamScanRecognisers& recognisers)
        : recognisers_(recognisers), first_(signatureBytes(kFirstRamSignature)),
          second_(signatureBytes(kSecondRamSignature)) {}

    void find(const std::uint8_t* read, std::size_t got, std::size_t limit, WideAdrs address,
              RamScanFinds& finds) const {
        const std::size_t tableSpan =
            std::max({first_.size(), second_.size(), kTableStructureSpan});
        const auto misalignment =
            static_cast<std::size_t>(static_cast<std::uint64_t>(address) % kRamStartAlignment);
        if (got < tableSpan)
            return;
        // Positions before `limit` whose table fits in the read.
        const std::size_t stop = std::min(limit, got - tableSpan + 1);
        for (std::size_t i = misalignment == 0 ? 0 : kRamStartAlignment - misalignment; i < stop;
             i += kRamStartAlignment) {
            const std::uint8_t* at = read + i;
            if (littleEndianWord(at + 4) == 0x20) {
                const WideAdrs place = address + static_cast<WideAdrs>(i);
                if (recognisers_.signatures && std::memcmp(at, first_.data(), first_.size()) == 0)
                    finds.first.push_back(place);
                else if (recognisers_.signatures &&
                         std::memcmp(at, second_.data(), second_.size()) == 0)
                    finds.second.push_back(place);
                else if (recognisers_.structure &&
                         isTableStructure(std::span(at, kTableStructureSpan)))
                    finds.structure.push_back(place);
            }
            if (littleEndianWord(at) == 0xEC000000 && recognisers_.hle &&
                i + kHleLayoutSpan <= got && littleEndianWord(at + 0xA0) == 0xEC000001 &&
                littleEndianWord(at + 0xB0) == 0xEC000002 &&
                littleEndianWord(at + 0xC0) == 0xEC000003)
                finds.hle.push_back(address + static_cast<WideAdrs>(i + kTableOfTablesOffset));
        }
    }

private:
    RamScanRecognisers recognisers_;
    std::vector<std::uint8_t> first_;
    std::vector<std::uint8_t> second_;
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
        // A region this large is a reservation (a sanitizer's shadow memory, a managed heap's
        // arena), mostly never touched, not memory an emulator keeps its RAM in; reading it
        // would take minutes.
        if (region.regionSize > kLargestRamRegion) {
            close();
            continue;
        }
        const auto begin = std::max(static_cast<WideAdrs>(region.baseAddress), start);
        const auto stop =
            std::min(static_cast<WideAdrs>(region.baseAddress + region.regionSize), end + 1);
        if (stop <= begin)
            continue;
        if (!platform::isReadable(region)) {
            close();
            continue;
        }
        if (!platform::isWritable(region)) {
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
                        WideAdrs end, const RamScanRecognisers& recognisers, WorkPacer& pacer,
                        const RamScanHooks& hooks) {
    RamScanFinds finds;
    const std::vector<MemoryRun> runs = ramRuns(api, handle, start, end, &finds.bytesPassed);
    const KernelPlaceFinder finder(recognisers);
    const std::size_t readStep =
        hooks.readStep == 0 ? kRamScanReadStep : std::min(hooks.readStep, kRamScanReadStep);
    // Only the bytes a read wrote are looked at, so the buffer is not cleared first.
    const std::size_t readSize = readStep + kOverlap;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(readSize);
    for (const MemoryRun& run : runs) {
        ++finds.runs;
        const std::size_t before[] = {finds.first.size(), finds.second.size(),
                                      finds.structure.size(), finds.hle.size()};
        for (WideAdrs at = run.begin; at < run.end; at += static_cast<WideAdrs>(readStep)) {
            if (hooks.progress)
                hooks.progress(at);
            const auto want = static_cast<std::size_t>(
                std::min<WideAdrs>(run.end - at, static_cast<WideAdrs>(readSize)));
            const std::size_t got = api.readMemory(handle, toRemote(at), buffer.get(), want);
            finds.bytesRead += std::min(got, readStep);
            // Positions from readStep on are the next read's: each place is found once.
            const std::size_t limit = std::min(got, readStep);
            finder.find(buffer.get(), got, limit, at, finds);
            const bool shortRead = got < want;
            if (!pacer.checkpoint()) {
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
