#include "session/startup_scan.h"

#include "locate/live_copy.h"
#include "locate/pattern_scan.h"
#include "locate/ram_recognisers.h"
#include "locate/ram_scan.h"
#include "session/copy_probe.h"

namespace tobimaru {

namespace {

/// The names under which emulators export their RAM as shared memory: each prefix followed by
/// the emulator's process id, as the emulator sees it (inside a sandbox, not the id seen here).
const char* const kSharedMemoryPrefixes[] = {"pcsx-redux-wram-", "duckstation_"};

/// The emulator's exported RAM, when the target maps it: no scan needed. The object's name with
/// the process id seen here is preferred; another number is that of a sandboxed emulator.
std::optional<RamBaseLocation> findSharedRam(AttachmentModel& model, platform::Handle handle) {
    for (const char* prefix : kSharedMemoryPrefixes) {
        platform::SharedMemoryView view;
        if (model.api().findSharedMemory(handle, prefix, model.processId(), view) &&
            view.region.regionSize >= kConsoleRamSize)
            return RamBaseLocation{static_cast<WideAdrs>(view.region.baseAddress) +
                                       kTableOfTablesOffset,
                                   {},
                                   RamFinding::SharedMemory,
                                   QString::fromStdString(view.name),
                                   {}};
    }
    return std::nullopt;
}

/// Among several places of one recogniser, the live copy of the RAM: a writable one whose bytes
/// change while the game runs (a frozen copy in a save-state buffer does not; a read-only view
/// of the same memory is not written through). Sets the location's address, and its undecided
/// copies when the game did not run meanwhile. `ended` becomes true when the pacer ended the
/// wait.
void chooseAmong(AttachmentModel& model, platform::Handle handle,
                 const std::vector<WideAdrs>& places, WorkPacer& pacer, bool& ended,
                 RamBaseLocation& location) {
    location.signatureAddress = places.front();
    if (places.size() == 1)
        return;
    const auto choice = chooseLiveCopy(places, targetCopyProbe(model.api(), handle, pacer, ended));
    if (!choice)
        return;
    location.signatureAddress = choice->address;
    location.undecided = choice->pending;
}

/// The places of the first recogniser (in the order of trust) that found any, as a location.
std::optional<std::pair<RamBaseLocation, std::vector<WideAdrs>>>
firstFound(const RamScanFinds& finds) {
    const std::pair<const std::vector<WideAdrs>*, RamFinding> order[] = {
        {&finds.first, RamFinding::FirstSignature},
        {&finds.second, RamFinding::SecondSignature},
        {&finds.structure, RamFinding::TableStructure},
        {&finds.hle, RamFinding::HleLayout},
    };
    for (const auto& [places, finding] : order) {
        if (places->empty())
            continue;
        RamBaseLocation location{places->front(), {}, finding, {}, {}};
        if (finding == RamFinding::FirstSignature)
            location.signature = kFirstRamSignature;
        else if (finding == RamFinding::SecondSignature)
            location.signature = kSecondRamSignature;
        return std::pair{location, *places};
    }
    return std::nullopt;
}

} // namespace

std::optional<RamBaseLocation> runStartupScan(AttachmentModel& model, Prompter& prompter,
                                              WorkPacer& pacer, const StartupScanHooks& hooks) {
    const std::shared_ptr<const TargetHandle> target = model.target();
    const platform::Handle handle = target ? target->get() : 0;
    if (handle != 0) {
        if (auto shared = findSharedRam(model, handle)) {
            model.clearStartupMatches();
            model.addStartupMatches(std::vector<WideAdrs>{shared->signatureAddress});
            model.setBaseLocation(*shared);
            return shared;
        }
    }

    bool ended = false;
    RamScanHooks ramScanHooks;
    ramScanHooks.progress = hooks.progress;
    const auto finish = [&](const RamScanFinds& finds) -> std::optional<RamBaseLocation> {
        auto found = firstFound(finds);
        if (!found)
            return std::nullopt;
        auto& [location, places] = *found;
        if (!location.signature.isEmpty() && hooks.passStarts)
            hooks.passStarts(location.signature);
        model.clearStartupMatches();
        model.addStartupMatches(places);
        chooseAmong(model, handle, places, pacer, ended, location);
        if (ended)
            return std::nullopt;
        model.setBaseLocation(location);
        return location;
    };

    if (model.wideTarget()) {
        // A 64-bit process: one read of what can hold the RAM, every recogniser at once.
        model.clearStartupMatches();
        if (hooks.passStarts)
            hooks.passStarts(kFirstRamSignature);
        const RamScanFinds finds = scanForRam(model.api(), handle, WideAdrs{0x10000},
                                              model.highestAddress(), {}, pacer, ramScanHooks);
        if (finds.ended)
            return std::nullopt;
        return finish(finds);
    }

    // A 32-bit process: the two signature passes over the classic range, the lowest match of
    // the first that finds any; then the other recognisers over the same range.
    PatternScan scan;
    const auto pass = [&](const QString& signature) {
        model.clearStartupMatches();
        if (hooks.passStarts)
            hooks.passStarts(signature);
        scan.pattern = parseSearchData(signature, false, prompter);
        PatternScan::Hooks scanHooks;
        scanHooks.progress = hooks.progress;
        scanHooks.matches = [&](std::span<const WideAdrs> found) {
            model.addStartupMatches(found);
        };
        if (scan.scan(model.api(), handle, kRamScanStart, kRamScanEnd, scanHooks, pacer) ==
            PatternScan::End::Stopped)
            ended = true;
        return model.startupMatches();
    };
    if (auto found = locateRamBase(pass, [&] { return ended; })) {
        model.setBaseLocation(*found);
        return found;
    }
    if (ended)
        return std::nullopt;
    const RamScanFinds finds =
        scanForRam(model.api(), handle, static_cast<WideAdrs>(hexPrefixValue(kRamScanStart)),
                   static_cast<WideAdrs>(hexPrefixValue(kRamScanEnd)),
                   RamScanRecognisers{false, true, true}, pacer, ramScanHooks);
    if (finds.ended)
        return std::nullopt;
    return finish(finds);
}

bool followRestart(AttachmentModel& model, Prompter& prompter, WorkPacer& pacer,
                   platform::ProcessId pid) {
    if (!model.attach(pid))
        return false;
    // Not a choice of the user's: no window's start-up is to take note of it.
    model.clearProcessAttached();
    model.setEmulator(model.emulatorName(), pid);
    return runStartupScan(model, prompter, pacer).has_value();
}

} // namespace tobimaru
