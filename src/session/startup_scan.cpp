#include "session/startup_scan.h"

#include "locate/pattern_scan.h"

namespace tobimaru {

std::optional<RamBaseLocation> runStartupScan(AttachmentModel& model, Prompter& prompter,
                                              WorkPacer& pacer, const StartupScanHooks& hooks) {
    const std::shared_ptr<const TargetHandle> target = model.target();
    const platform::Handle handle = target ? target->get() : 0;
    PatternScan scan;
    bool ended = false;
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
        scanHooks.yield = [&] {
            if (!pacer.checkpoint()) {
                ended = true;
                scan.Searching = false;
            }
        };
        scan.scan(model.api(), handle, kRamScanStart, kRamScanEnd, scanHooks);
        return model.startupMatches();
    };
    auto found = locateRamBase(pass, [&] { return ended; });
    if (found)
        model.setBaseAddress(found->signatureAddress);
    return found;
}

} // namespace tobimaru
