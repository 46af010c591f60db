#include "ui/scan_procedure.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStringList>

#include <vector>

namespace tobimaru::ui {

namespace {
// The progress label is repainted at most this often: the screen cannot show more, and a
// repaint per 64 KiB chunk would cost as much as the read itself.
constexpr qint64 kRepaintMilliseconds = 16;
} // namespace

ScanProcedure::ScanProcedure(AppContext& context, LongWork& work, ScanControls controls,
                             std::function<void(bool)> screenEnabled)
    : ctx_(context), work_(work), c_(controls), screenEnabled_(std::move(screenEnabled)) {
    // No reader thread: with yields by time the scan runs at the speed of the read on one
    // thread, and a second one only took a core from the rest (bench/BASELINE.md).
}

void ScanProcedure::GetSearchData() {
    scan_.pattern = parseSearchData(c_.txt_Data->text(), c_.opt_Type0->isChecked(), ctx_.prompter);
}

void ScanProcedure::AddAdrsList(std::span<const WideAdrs> ads) {
    if (ads.empty())
        return;
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(ads.size()));
    for (WideAdrs ad : ads)
        lines.append(Hex8(ad));
    c_.lst_Adrs->addItems(lines);
    c_.lbl_AdrsCount->setText(QString::number(c_.lst_Adrs->count()));
}

void ScanProcedure::showProgress(WideAdrs chunkAddress) {
    // Setting the text schedules a paint that the next yield carries out, so the text is set
    // only when it is repainted too.
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kRepaintMilliseconds) {
        c_.lbl_Adrs->setText(Hex8(chunkAddress));
        c_.lbl_Adrs->repaint();
        sinceRepaint_.start();
    }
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
    sinceRepaint_.invalidate();
    PatternScan::Hooks hooks;
    hooks.progress = [this](WideAdrs chunkAddress) { showProgress(chunkAddress); };
    hooks.matches = [this](std::span<const WideAdrs> found) { AddAdrsList(found); };
    const std::shared_ptr<const TargetHandle> target = ctx_.model.target();
    work_.run([&](WorkPacer& pacer) {
        hooks.yield = [&] {
            if (!pacer.checkpoint())
                scan_.Searching = false;
        };
        scan_.scan(ctx_.api, target ? target->get() : 0, c_.txt_StartAdrs->text(),
                   c_.txt_EndAdrs->text(), hooks);
    });
    screenEnabled_(true);
    c_.lbl_Adrs->clear();
}

} // namespace tobimaru::ui
