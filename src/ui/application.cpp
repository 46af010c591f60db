#include "ui/application.h"

#include "ui/fm_Search2.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Process.h"

namespace tobimaru::ui {

Application::Application(platform::ProcessApi& api, Prompter& prompter, std::function<void()> yield)
    : state(api, prompter) {
    state.yield = std::move(yield);
}

Application::~Application() {

    // The main window may still be inside a long handler (a scan, the fast loop): it must learn
    // that it is going away before its widgets do.
    if (search2_)
        search2_->close();
    if (state.TargetProcess != 0)
        state.api.closeHandle(state.TargetProcess);
}

frm_Process& Application::startPicker() {
    if (!process_)
        process_ = std::make_unique<frm_Process>(state, *this);
    process_->Form_Load();
    process_->show();
    return *process_;
}

fm_Search2& Application::showMainWindow() {
    if (!search2_) {
        search2_ = std::make_unique<fm_Search2>(state, dump);
        search2_->show();
        search2_->Form_Load();
    } else {
        search2_->show();
    }
    return *search2_;
}

frm_PAR& Application::showComparisonSearch() {
    if (!comparisonSearch_)
        comparisonSearch_ = std::make_unique<frm_PAR>(state);
    if (!comparisonSearch_->isVisible()) {
        comparisonSearch_->Form_Load();
        comparisonSearch_->show();
    }
    comparisonSearch_->raise();
    comparisonSearch_->activateWindow();
    return *comparisonSearch_;
}

} // namespace tobimaru::ui
