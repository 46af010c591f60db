#pragma once
// The start-up's search for the console RAM, on the attached target and into the attachment
// model. In order: the emulator's RAM exported as named shared memory (no scan); then on a
// 32-bit target each signature pass scans the start-up range with the chunked pattern scan, its
// matches become the model's start-up matches and the lowest match of the first pass that finds
// any becomes the RAM base, and when neither signature occurs the table's structure and the HLE
// layout are looked for; on a 64-bit target one read of the memory that can hold the RAM runs
// every recogniser at once. Where one recogniser finds several copies, the live one is chosen
// (live_copy.h); when the game did not run while the choice looked, several writable copies stay
// undecided (RamBaseLocation::undecided) until one of them changes.

#include "locate/ram_base.h"
#include "process/prompter.h"
#include "process/work_pacer.h"
#include "session/attachment_model.h"

#include <functional>
#include <optional>

namespace tobimaru {

struct StartupScanHooks {
    /// Before each signature pass, with the signature (a window shows it in its search box).
    std::function<void(const QString& signature)> passStarts;
    /// Once per chunk, before its search: where the chunk was asked for (a progress label).
    std::function<void(WideAdrs chunkAddress)> progress;
};

/// Runs the start-up search. The matches of the pass running are in the model as they are
/// found (cleared at each pass's start). On success the model's base address is the lowest match;
/// when neither signature occurs it is left as it was and the result is nullopt. When `pacer`
/// ends the work the result is nullopt too, and the base is left as it was (a window closed
/// during the live-copy choice's wait included). Reads go through the model's open target, held
/// for the whole search. Several writable copies none of which changed during the choice's wait:
/// the base is the lowest, and the result's `undecided` (also in the location the model's
/// baseLocated carries) holds them, to be decided before code is written.
std::optional<RamBaseLocation> runStartupScan(AttachmentModel& model, Prompter& prompter,
                                              WorkPacer& pacer, const StartupScanHooks& hooks = {});

/// Follows an emulator restarted under its name: attaches its new process `pid`, makes it the
/// emulator codes go to, and looks for the RAM there as the start-up does. True when the base
/// was found (and belongs to the new process); false leaves the base where it was, still
/// belonging to the old process, so no code is written.
bool followRestart(AttachmentModel& model, Prompter& prompter, WorkPacer& pacer,
                   platform::ProcessId pid);

} // namespace tobimaru
