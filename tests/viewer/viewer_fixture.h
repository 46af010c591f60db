#pragma once
// A dump view and cursor on a grid canvas over a fake process whose memory the test lays out.

#include "grid_canvas.h"
#include "platform/fake/fake_process_api.h"
#include "viewer/dump_cursor.h"
#include "viewer/dump_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tobimaru::viewer::testing {

inline constexpr platform::ProcessId kPid = 0x4242;
inline constexpr auto kTop = static_cast<WideAdrs>(platform::kAddressSpaceEnd);

class ViewerFixture : public ::testing::Test {
protected:
    /// An attached process with a 64 KiB readable region at 0x00010000 and a view of
    /// `columns` x `rows` cells (76 x 32: 16 bytes per line, 32 lines).
    explicit ViewerFixture(int columns = 76, int rows = 32) : canvas(columns, rows) {
        api.addProcess(kPid, "C:\\EMU\\TNKXFS.DAT");
        api.addRegion(kPid, 0x00010000, 0x10000);
        app.TargetProcess = api.openProcess(platform::kProcessAllAccess, false, kPid);
        app.ProcessAttached = true;
    }

    void poke(WideAdrs address, const std::vector<std::uint8_t>& bytes) {
        api.poke(kPid, static_cast<std::uint64_t>(address), bytes);
    }
    /// Shows the view at `address` and forgets what was drawn so far.
    void showAt(WideAdrs address) {
        state.DumpAdrs = address;
        view.Dump();
        canvas.log.clear();
    }

    platform::FakeProcessApi api;
    RecordingPrompter prompter;
    AppState app{api, prompter};
    DumpState state;
    GridCanvas canvas;
    DumpView view{app, state, canvas};
    DumpCursor cursor{view};
};

} // namespace tobimaru::viewer::testing
