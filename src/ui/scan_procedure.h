#pragma once
// The pattern search window's scan: reads the search data and the range from the window's
// controls, runs the chunked pattern scan on the attached target as the window's long work, and
// lists the matches and the progress in the window's controls.

#include "locate/pattern_scan.h"
#include "ui/app_context.h"
#include "ui/form_support.h"
#include "ui/long_work.h"

#include <functional>
#include <span>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace tobimaru::ui {

/// The controls a scan works on.
struct ScanControls {
    QLineEdit* txt_Data = nullptr;
    QRadioButton* opt_Type0 = nullptr; // selected: text form; otherwise hex byte list
    QLineEdit* txt_StartAdrs = nullptr;
    QLineEdit* txt_EndAdrs = nullptr;
    QCheckBox* chk_Clear = nullptr;
    QListWidget* lst_Adrs = nullptr;
    QLabel* lbl_AdrsCount = nullptr;
    QLabel* lbl_Adrs = nullptr;
};

class ScanProcedure {
public:
    /// The scan runs as `work` (the window's long work, which decides when it yields and ends it).
    ScanProcedure(AppContext& context, LongWork& work, ScanControls controls,
                  std::function<void(bool)> screenEnabled);

    /// Parses txt_Data in the selected form into the scan's pattern (messages on bad input).
    void GetSearchData();
    /// Appends the addresses to lst_Adrs in one list update and sets lbl_AdrsCount once: a scan
    /// hands each chunk's matches this way, so a pattern on a common byte does not stall the
    /// window with one update per match.
    void AddAdrsList(std::span<const WideAdrs> ads);
    /// Runs a whole scan of the target from txt_StartAdrs to txt_EndAdrs. The open target is held
    /// until the scan ends, so a detach meanwhile closes it only then.
    void run();
    /// True while a scan runs and no stop was asked for: the window's long work holds it.
    bool searching() const { return work_.running() && !work_.stopped(); }

    PatternScan& scan() { return scan_; }

private:
    AppContext& ctx_;
    LongWork& work_;
    ScanControls c_;
    std::function<void(bool)> screenEnabled_;
    PatternScan scan_;
    ProgressLabel progress_;
};

} // namespace tobimaru::ui
