#include "ui/application.h"

#include "ui/fm_Search2.h"
#include "ui/frm_Dump.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Process.h"
#include "ui/frm_Search.h"

#include <QAction>
#include <QEvent>

namespace tobimaru::ui {

namespace {
/// Runs a callable when the watched window is closed.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(std::function<void()> onClose) : onClose_(std::move(onClose)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            onClose_();
        return false;
    }

private:
    std::function<void()> onClose_;
};
} // namespace

Application::Application(platform::ProcessApi& api, Prompter& prompter, std::function<void()> yield)
    : pump(std::move(yield)), model(api), context(model, prompter, pump) {}

Application::~Application() {
    if (patternSearch_)
        patternSearch_->btn_Stop_Click();
    // The main window may still be inside a long handler (a scan, the fast loop): it must learn
    // that it is going away before its widgets do. A window closed earlier has run its close
    // path already and is left alone.
    if (dumpWindow_ && dumpWindow_->isVisible())
        dumpWindow_->close();
    if (search2_ && search2_->isVisible())
        search2_->close();
    model.detach();
}

frm_Process& Application::startPicker() {
    if (!process_)
        process_ = std::make_unique<frm_Process>(context, *this);
    process_->Form_Load();
    process_->show();
    return *process_;
}

fm_Search2& Application::showMainWindow() {
    if (!search2_) {
        search2_ = std::make_unique<fm_Search2>(context, dump);
        QObject::connect(search2_->m11, &QAction::triggered, search2_.get(),
                         [this] { showDumpWindow(); });
        mainCloseWatcher_ = std::make_unique<CloseWatcher>([this] {
            if (dumpWindow_)
                dumpWindow_->close();
        });
        search2_->installEventFilter(mainCloseWatcher_.get());
        search2_->show();
        search2_->Form_Load();
    } else {
        search2_->show();
    }
    return *search2_;
}

frm_Dump& Application::showDumpWindow() {
    if (!dumpWindow_) {
        dumpWindow_ = std::make_unique<frm_Dump>(
            context, dump,
            frm_Dump::Links{[this] { showPatternSearch(); }, [this] { closeSearchWindows(); }});
        jumpToDumpCursor = [this](WideAdrs address) { dumpWindow_->CurAdrsSet(address); };
    } else if (!dumpWindow_->isVisible())
        dumpWindow_->Form_Load();
    dumpWindow_->show();
    dumpWindow_->raise();
    dumpWindow_->activateWindow();
    return *dumpWindow_;
}

frm_Search& Application::showPatternSearch() {
    // A closed window goes with everything the user typed and chose in it: the search window
    // opened again is a new one. One whose scan is still unwinding is kept until it has ended.
    if (patternSearch_ && !patternSearch_->isVisible() && !patternSearch_->busy())
        patternSearch_.reset();
    if (!patternSearch_)
        patternSearch_ = std::make_unique<frm_Search>(
            context, [this] { showComparisonSearch(); },
            [this](WideAdrs address) {
                if (jumpToDumpCursor)
                    jumpToDumpCursor(address);
            });
    if (!patternSearch_->isVisible()) {
        patternSearch_->Form_Load();
        patternSearch_->show();
    }
    patternSearch_->raise();
    patternSearch_->activateWindow();
    return *patternSearch_;
}

frm_PAR& Application::showComparisonSearch() {
    // Everything set in the window (range, value bounds, list, sort) is lost when it closes: a
    // closed window is dropped, and the one opened is made anew. (A closed window runs nothing:
    // a close asked for during a read or a pass waits for its end.)
    if (comparisonSearch_ && !comparisonSearch_->isVisible())
        comparisonSearch_.reset();
    if (!comparisonSearch_) {
        comparisonSearch_ = std::make_unique<frm_PAR>(context);
        comparisonSearch_->Form_Load();
        comparisonSearch_->show();
    }
    comparisonSearch_->raise();
    comparisonSearch_->activateWindow();
    return *comparisonSearch_;
}

void Application::closeSearchWindows() {
    if (patternSearch_)
        patternSearch_->closeWithOwner();
    if (comparisonSearch_)
        comparisonSearch_->close();
}

} // namespace tobimaru::ui
