#pragma once
// The application object: owns the shared state and the windows, and opens windows for each
// other. The program and the tests each build their own.

#include "process/app_state.h"
#include "viewer/dump_state.h"

#include <memory>

namespace tobimaru::ui {

class frm_Process;
class fm_Search2;
class frm_PAR;
class frm_Search;

class Application {
public:
    /// `yield` runs pending events once (QCoreApplication::processEvents in the program).
    Application(platform::ProcessApi& api, Prompter& prompter, std::function<void()> yield);
    ~Application();

    AppState state;
    /// The dump window's view and cursor state, kept for the whole run.
    viewer::DumpState dump;

    /// Creates the start-up picker, runs its load steps and shows it.
    frm_Process& startPicker();
    /// Shows the main code window modelessly; its start-up runs inside this call the first time.
    fm_Search2& showMainWindow();

    frm_Process* processPicker() { return process_.get(); }
    fm_Search2* mainWindow() { return search2_.get(); }

    /// Shows the pattern search window modelessly; a window opened anew starts from its load.
    frm_Search& showPatternSearch();
    /// Shows the comparison search window modelessly; a window opened anew has fresh snapshots.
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
    std::unique_ptr<frm_PAR> comparisonSearch_;
    std::unique_ptr<frm_Search> patternSearch_;
};

} // namespace tobimaru::ui
