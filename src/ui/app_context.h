#pragma once
// What the windows share besides the attachment model: the prompter that shows messages and
// asks questions, the event pump that long work yields through, the pickers' process table, the
// always-on-top setting, the system information, and the dialogs several windows open. One
// object of the application; each window takes it by reference. Nothing below src/ui sees it.

#include "platform/process_api.h"
#include "process/process_table.h"
#include "process/prompter.h"
#include "session/attachment_model.h"
#include "ui/long_work.h"

#include <chrono>

class QWidget;

namespace tobimaru::ui {

struct AppContext {
    AppContext(AttachmentModel& model, Prompter& prompter, EventPump& pump)
        : model(model), api(model.api()), prompter(prompter), pump(pump) {}

    AttachmentModel& model;
    platform::ProcessApi& api;
    Prompter& prompter;
    EventPump& pump;

    ProcessTableT ProcessTable;
    /// The file of known emulator names (known_emulators.h) that the pickers mark their lines
    /// by, read at each refresh so that names the user adds count at once; empty: none.
    QString emulatorListFile;
    /// The INI file that keeps the emulators the user started from the picker (launch_list.h);
    /// empty: they are started but not remembered.
    QString launchSettingsFile;
    bool TopMostFlag = false;
    platform::SystemInfo SysInfo;
    /// How often long work hands control to the event loop (tests set 0: after every step).
    std::chrono::milliseconds yieldInterval = YieldClock::kDefaultInterval;

    /// The address converter, modal over `parent`, with the always-on-top setting.
    void openAddressConverter(QWidget* parent);
};

} // namespace tobimaru::ui
