#pragma once
// The application object: owns the attachment model, what the windows share and the windows
// themselves, and opens windows for each other. The program and the tests each build their own.

#include "session/attachment_model.h"
#include "ui/app_context.h"
#include "ui/long_work.h"
#include "viewer/dump_state.h"

#include <QObject>

#include <memory>

namespace tobimaru::ui {

class frm_Process;
class fm_Search2;
class frm_Dump;
class frm_PAR;
class frm_Search;

class Application {
public:
    /// `yield` runs pending events once (QCoreApplication::processEvents in the program).
    Application(platform::ProcessApi& api, Prompter& prompter, std::function<void()> yield);
    ~Application();

    EventPump pump;
    AttachmentModel model;
    AppContext context;
    /// The dump window's view and cursor state, kept for the whole run.
    viewer::DumpState dump;

    /// Creates the start-up picker, runs its load steps and shows it.
    frm_Process& startPicker();
    /// Shows the main code window modelessly; its start-up runs inside this call the first time.
    fm_Search2& showMainWindow();

    /// Shows the dump window modelessly. A window that was closed starts again as a new one
    /// (no process, blank dump); an open one is only brought to the front.
    frm_Dump& showDumpWindow();

    frm_Process* processPicker() { return process_.get(); }
    fm_Search2* mainWindow() { return search2_.get(); }
    frm_Dump* dumpWindow() { return dumpWindow_.get(); }

    /// Shows the pattern search window modelessly. A window that was closed is replaced by a new
    /// one (search data, its form, "clear list" and the found list as at creation); an open one is
    /// only brought to the front.
    frm_Search& showPatternSearch();
    /// Shows the comparison search window modelessly. A window that was closed is replaced by a
    /// new one, which starts as created (fresh snapshots, nothing typed, no list); an open one is
    /// only brought to the front.
    frm_PAR& showComparisonSearch();
    /// Closes both search windows (the pattern search refuses while it scans).
    void closeSearchWindows();
    frm_Search* patternSearch() { return patternSearch_.get(); }
    frm_PAR* comparisonSearch() { return comparisonSearch_.get(); }
    /// Where the pattern search's jump goes: the dump cursor (the dump window's CurAdrsSet).
    std::function<void(WideAdrs)> jumpToDumpCursor;

private:
    std::unique_ptr<frm_Process> process_;
    std::unique_ptr<fm_Search2> search2_;
    std::unique_ptr<frm_Dump> dumpWindow_;
    /// Closes the dump window when the main window closes.
    std::unique_ptr<QObject> mainCloseWatcher_;
    std::unique_ptr<frm_PAR> comparisonSearch_;
    std::unique_ptr<frm_Search> patternSearch_;
};

} // namespace tobimaru::ui
