#include "session/known_value.h"

#include "locate/pattern_scan.h"
#include "locate/ram_recognisers.h"
#include "locate/ram_scan.h"
#include "platform/readable_extent.h"

#include <algorithm>

namespace tobimaru {

namespace {

/// Where the scan starts: below it lies no memory a program allocates.
constexpr WideAdrs kScanStart = 0x10000;
/// The console segments a code address may name (KUSEG, KSEG0, KSEG1), and the span of each
/// that the RAM and its mirrors fill.
constexpr std::uint32_t kSegmentMask = 0xFF000000;
constexpr std::uint32_t kMirrorSpan = 0x800000;

/// Whether the 2 MiB from a RAM start can be read, for RAM starts asked about in ascending
/// order. Remembers the readable run it last walked, so that a value found many times in one
/// large block costs a region query per region, not per match.
class WholeRamCheck {
public:
    WholeRamCheck(platform::ProcessApi& api, platform::Handle handle)
        : query_([&api, handle](std::uint64_t address, platform::RegionInfo& region) {
              return api.queryRegion(handle, address, region);
          }) {}

    bool operator()(std::uint64_t ramStart) {
        const std::uint64_t ramEnd = ramStart + kConsoleRamSize;
        if (ramStart < runStart_ || ramStart > runEnd_) {
            runStart_ = ramStart;
            runEnd_ = ramStart;
            runEnded_ = false;
        }
        if (ramEnd <= runEnd_)
            return true;
        if (!runEnded_) {
            runEnd_ = platform::readableEnd(runEnd_, ramEnd, query_);
            runEnded_ = runEnd_ < ramEnd;
        }
        return ramEnd <= runEnd_;
    }

private:
    platform::RegionQuery query_;
    std::uint64_t runStart_ = 1; // empty run: [1, 0] holds nothing
    std::uint64_t runEnd_ = 0;
    bool runEnded_ = false; // runEnd_ is unreadable: the run cannot grow
};

} // namespace

std::optional<std::uint32_t> parseConsoleAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    const std::optional<std::uint32_t> value = parseHex32(trimmed);
    if (!value)
        return std::nullopt;
    if (trimmed.size() < 8)
        return *value < kConsoleRamSize ? value : std::nullopt;
    const std::uint32_t segment = *value & kSegmentMask;
    if (segment != 0x00000000 && segment != 0x80000000 && segment != 0xA0000000)
        return std::nullopt;
    if ((*value & ~kSegmentMask) >= kMirrorSpan)
        return std::nullopt;
    return *value & (kConsoleRamSize - 1);
}

KnownValueResult locateByKnownValue(AttachmentModel& model, std::uint32_t consoleOffset,
                                    std::span<const std::uint8_t> value, WorkPacer& pacer,
                                    const KnownValueHooks& hooks) {
    KnownValueResult result;
    if (value.size() < kKnownValueMinLength) {
        result.outcome = KnownValueOutcome::ValueTooShort;
        return result;
    }
    if (value.size() > kKnownValueMaxLength) {
        result.outcome = KnownValueOutcome::ValueTooLong;
        return result;
    }
    if (consoleOffset >= kConsoleRamSize || value.size() > kConsoleRamSize - consoleOffset) {
        result.outcome = KnownValueOutcome::OutsideRam;
        return result;
    }
    const std::shared_ptr<const TargetHandle> target = model.emulatorTarget();
    if (!target) {
        result.outcome = KnownValueOutcome::NoEmulator;
        return result;
    }
    platform::ProcessApi& api = model.api();
    const platform::Handle handle = target->get();
    const std::uint64_t spaceEnd = api.userSpaceEnd(handle);
    if (spaceEnd == 0) {
        // The process has gone since the handle was had.
        result.outcome = KnownValueOutcome::NoEmulator;
        return result;
    }

    PatternScan scan;
    std::copy(value.begin(), value.end(), scan.pattern.SearchData.begin());
    scan.pattern.SearchLen = static_cast<std::int32_t>(value.size());

    // The matches arrive in ascending order: the first RAM start kept is the lowest.
    std::optional<WideAdrs> firstRamStart;
    WholeRamCheck wholeRamReadable(api, handle);
    bool stopped = false;
    PatternScan::Hooks scanHooks;
    scanHooks.progress = hooks.progress;
    scanHooks.matches = [&](std::span<const WideAdrs> found) {
        for (const WideAdrs match : found) {
            const WideAdrs ramStart = match - consoleOffset;
            if (ramStart < 0 || ramStart % kRamStartAlignment != 0 ||
                !wholeRamReadable(toRemote(ramStart)))
                continue;
            ++result.places;
            if (!firstRamStart)
                firstRamStart = ramStart;
        }
    };
    // The RAM lies in memory a game writes, in runs that can hold it: only those are searched.
    const WideAdrs highest = spaceEnd > platform::kAddressSpaceEnd32
                                 ? static_cast<WideAdrs>(spaceEnd - 1)
                                 : WideAdrs{0xFFFFFFFF};
    for (const MemoryRun& run : ramRuns(api, handle, kScanStart, highest)) {
        if (scan.scanRange(api, handle, run.begin, run.end - 1, scanHooks, pacer) ==
            PatternScan::End::Stopped) {
            stopped = true;
            break;
        }
    }
    if (stopped) {
        result.outcome = KnownValueOutcome::Stopped;
        return result;
    }
    if (result.places == 0) {
        result.outcome = KnownValueOutcome::NotFound;
        return result;
    }
    if (result.places > 1) {
        result.outcome = KnownValueOutcome::Ambiguous;
        return result;
    }
    result.outcome = KnownValueOutcome::Located;
    result.baseAddress = *firstRamStart + kTableOfTablesOffset;
    model.setBaseLocation(RamBaseLocation{result.baseAddress, {}, RamFinding::KnownValue, {}, {}},
                          target);
    return result;
}

} // namespace tobimaru
