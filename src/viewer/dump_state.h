#pragma once
// The dump window's view and cursor state. It outlives the dump window (a reopened window starts
// from it) and the main window's start-up resets part of it.

#include "process/conversions.h"

#include <cstdint>
#include <vector>

namespace tobimaru::viewer {

/// Bytes the view buffers hold; a view never shows more bytes than this.
inline constexpr int kDumpBufferSize = 65536;

struct DumpState {
    WideAdrs DumpAdrs = 0;
    /// The bytes of the last read, byte i of the view at index i. Entries past the last read's
    /// count keep older contents.
    std::vector<std::uint8_t> DumpBuff = std::vector<std::uint8_t>(kDumpBufferSize);
    /// Beside DumpBuff: nonzero where the last read could not read the byte.
    std::vector<std::uint8_t> DumpFlag = std::vector<std::uint8_t>(kDumpBufferSize, 1);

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
