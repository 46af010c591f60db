#pragma once
// The live-copy choice (live_copy.h) on a real target: reads and region queries through the
// process API, and the wait between its two looks spent in short steps that each let the window
// run (WorkPacer), so that the window keeps answering and closing it ends the wait.

#include "locate/live_copy.h"
#include "platform/process_api.h"
#include "process/work_pacer.h"

#include <chrono>

namespace tobimaru {

/// How long the target runs between the choice's two looks: a running game changes its RAM
/// several times a frame (16.7 ms), so a paused one is told from it with room to spare.
inline constexpr auto kLiveCopyWait = std::chrono::milliseconds(100);
/// The steps the wait is spent in, a checkpoint after each.
inline constexpr auto kLiveCopyWaitStep = std::chrono::milliseconds(5);

/// Reads `handle`'s memory (ProcessApi::readMemory), for the choice and PendingCopies::decide.
/// `api` must outlive the reader.
CopyRead targetCopyReader(platform::ProcessApi& api, platform::Handle handle);

/// The probe of `handle`'s process: reads as targetCopyReader, writability from the region query,
/// and a wait of about kLiveCopyWait that calls `pacer.checkpoint()` after each step. When a
/// checkpoint ends the work, the wait returns at once and `ended` becomes true (it is never set
/// back to false; a wait that starts with `ended` already true returns at once). `api`, `pacer`
/// and `ended` must outlive the probe.
LiveCopyProbe targetCopyProbe(platform::ProcessApi& api, platform::Handle handle, WorkPacer& pacer,
                              bool& ended);

} // namespace tobimaru
