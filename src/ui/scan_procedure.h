#pragma once
// The scan procedure that the windows with a pattern scan share: they own their controls and
// their PatternScan, and this code drives both, so the procedure exists once.

#include "locate/pattern_scan.h"
#include "process/app_state.h"
#include "process/yield_clock.h"

#include <QElapsedTimer>

#include <functional>
#include <span>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace tobimaru::ui {

/// The controls a window's scan works on; each window with a pattern scan passes its own.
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
    ScanProcedure(AppState& state, ScanControls controls, std::function<void(bool)> screenEnabled);

    /// Parses txt_Data in the selected form into the scan's pattern (messages on bad input).
    void GetSearchData();
    /// Lists every position of the pattern among the first `lmt` start positions of the buffer.
    void SearchCore(WideAdrs ad, std::int32_t lmt);
    /// Appends the address to lst_Adrs and updates lbl_AdrsCount.
    void AddAdrsList(WideAdrs ad);
    /// Appends the addresses to lst_Adrs in one list update and sets lbl_AdrsCount once: a scan
    /// hands each chunk's matches this way, so a pattern on a common byte does not stall the
    /// window with one update per match.
    void AddAdrsList(std::span<const WideAdrs> ads);
    /// Runs a whole scan of the target from txt_StartAdrs to txt_EndAdrs.
    void run();
    /// Ends a running scan at the next chunk boundary.
    void stop() { scan_.Searching = false; }

    PatternScan& scan() { return scan_; }

    /// How often a scan yields to the event loop (a stop command is seen there), for every scan
    /// started after it is set: a yield costs more than a chunk's read, so it comes by time. 0
    /// yields after every chunk (the form tests script what happens at each chunk's yield).
    static inline std::chrono::milliseconds yieldInterval = YieldClock::kDefaultInterval;

private:
    void showProgress(WideAdrs chunkAddress);

    AppState& state_;
    ScanControls c_;
    std::function<void(bool)> screenEnabled_;
    PatternScan scan_;
    QElapsedTimer sinceRepaint_;
};

} // namespace tobimaru::ui
