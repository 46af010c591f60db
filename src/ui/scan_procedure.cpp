/*
 * Runs one pattern search from the window's controls. run() empties the list if asked, disables
 * the screen, parses the pattern and hands the scan to the long work, whose hooks feed progress
 * and matches back to the controls. Both ways out of run() switch the screen on again.
 */
#include "ui/scan_procedure.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace tobimaru::ui {

ScanProcedure::ScanProcedure(AppContext& context, LongWork& work, ScanControls controls,
                             std::function<void(bool)> screenEnabled)
    : ctx_(context), work_(work), c_(controls), screenEnabled_(std::move(screenEnabled)),
      progress_(controls.lbl_Adrs) {}

void ScanProcedure::GetSearchData() {
    scan_.pattern = parseSearchData(c_.txt_Data->text(), c_.opt_Type0->isChecked(), ctx_.prompter);
}

void ScanProcedure::AddAdrsList(std::span<const WideAdrs> ads) {
    appendAddressLines(c_.lst_Adrs, c_.lbl_AdrsCount, ads);
}

void ScanProcedure::run() {
    if (c_.chk_Clear->isChecked()) {
        c_.lst_Adrs->clear();
        c_.lbl_AdrsCount->setText(QStringLiteral("0"));
    }
    screenEnabled_(false);
    GetSearchData();
    if (scan_.pattern.SearchLen == 0) {
        screenEnabled_(true);
        return;
    }
    progress_.restart();
    PatternScan::Hooks hooks;
    hooks.progress = [this](WideAdrs chunkAddress) { progress_.show(chunkAddress); };
    hooks.matches = [this](std::span<const WideAdrs> found) { AddAdrsList(found); };
    const std::shared_ptr<const TargetHandle> target = ctx_.model.target();
    // The callable refers to locals of run(), among them the hooks and the held target, so it must
    // not be kept beyond this call.
    work_.run([&](WorkPacer& pacer) {
        scan_.scan(ctx_.api, target ? target->get() : 0, c_.txt_StartAdrs->text(),
                   c_.txt_EndAdrs->text(), hooks, pacer);
    });
    screenEnabled_(true);
    c_.lbl_Adrs->clear();
}

} // namespace tobimaru::ui
