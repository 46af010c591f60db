#pragma once
// The dump window's view and cursor state. It outlives the dump window (a reopened window starts
// from it) and the main window's start-up resets part of it.

#include "process/conversions.h"

namespace tobimaru::viewer {

struct DumpState {
    WideAdrs DumpAdrs = 0;
    int CurX = 0;
    int CurY = 0;
    int CurNibble = 0;
    int CurSide = 0; // 0: hex column, 1: character column
    int OldX = -1;
    int OldY = -1;
    bool WriteEnable = false;

    /// What the main window's start-up resets: the view goes back to address 0 and the cursor to
    /// the hex column, not drawn yet.
    void resetForMainStartup() {
        DumpAdrs = 0;
        CurSide = 0;
        OldX = -1;
        OldY = -1;
    }
};

} // namespace tobimaru::viewer
