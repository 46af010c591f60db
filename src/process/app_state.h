#pragma once
// The state that the windows share, owned by one application object and handed to the forms by
// reference. Field names are the ones the windows' descriptions use.

#include "platform/process_api.h"
#include "process/conversions.h"
#include "process/prompter.h"

#include <QString>

#include <functional>
#include <vector>

namespace tobimaru {

struct ProcessTableEntry {
    QString ImageName;
    std::uint32_t ProcessId = 0;
};

/// Rebuilt from scratch by each refresh of a picker, in snapshot order. It grows past 100 entries
/// as needed (a desktop runs hundreds of processes).
using ProcessTableT = std::vector<ProcessTableEntry>;

struct AppState {
    AppState(platform::ProcessApi& api, Prompter& prompter) : api(api), prompter(prompter) {}

    platform::ProcessApi& api;
    Prompter& prompter;
    /// Yields to the event loop once; the program passes QCoreApplication::processEvents.
    std::function<void()> yield = [] {};
    /// How many calls of `yield` are in progress, one inside the other (kept by the application
    /// around the yield it installs). Handlers that yield use it to tell their own yields from a
    /// loop started inside one of them.
    int yieldDepth = 0;

    platform::Handle TargetProcess = 0;
    ProcessTableT ProcessTable;
    bool ProcessAttached = false;
    bool TopMostFlag = false;
    platform::SystemInfo SysInfo;
    /// Reads the main window's base field afresh (the process address of the RAM signature, as
    /// typed or found); empty while there is no main window. Every window that turns console
    /// offsets into process addresses reads it through `RamBase(state)`.
    std::function<QString()> baseField = [] { return QString(); };
};

} // namespace tobimaru
