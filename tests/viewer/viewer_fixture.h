#pragma once
// A dump view and cursor on a grid canvas over a fake process whose memory the test lays out.

#include "fake/fake_process_api.h"
#include "grid_canvas.h"
#include "process/memory.h"
#include "process/prompter.h"
#include "viewer/dump_cursor.h"
#include "viewer/dump_target.h"
#include "viewer/dump_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tobimaru::viewer::testing {

inline constexpr platform::ProcessId kPid = 0x4242;
inline constexpr auto kTop = static_cast<WideAdrs>(platform::kAddressSpaceEnd32);

/// The dump's target for these tests: a handle on the fake backend read and written through the
/// memory primitives (a failed write shows its message through the recording prompter), with
/// the attachment and the RAM base set by the test.
class FakeDumpTarget : public DumpTarget {
public:
    FakeDumpTarget(platform::ProcessApi& api, Prompter& prompter)
        : api_(api), prompter_(prompter) {}

    platform::Handle handle = 0;
    bool isAttached = false;
    std::optional<WideAdrs> base;
    WideAdrs space = kNarrowAddressSpace;

    bool attached() const override { return isAttached; }
    void read(WideAdrs address, std::span<std::uint8_t> data,
              std::span<std::uint8_t> unreadable) override {
        EXPECT_EQ(data.size(), unreadable.size());
        ReadMemFill(api_, handle, address, static_cast<std::int32_t>(data.size()), data.data(),
                    unreadable.data());
    }
    bool writeByte(WideAdrs address, std::uint8_t value) override {
        return WriteMemByte(api_, handle, address, value, prompter_);
    }
    std::optional<WideAdrs> ramBase() const override { return base; }
    WideAdrs addressSpace() const override { return space; }

private:
    platform::ProcessApi& api_;
    Prompter& prompter_;
};

class ViewerFixture : public ::testing::Test {
protected:
    /// An attached process with a 64 KiB readable region at 0x00010000 and a view of
    /// `columns` x `rows` cells (76 x 32: 16 bytes per line, 32 lines).
    explicit ViewerFixture(int columns = 76, int rows = 32) : canvas(columns, rows) {
        api.addProcess(kPid, "C:\\EMU\\TNKXFS.DAT");
        api.addRegion(kPid, 0x00010000, 0x10000);
        target.handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
        target.isAttached = true;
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
    FakeDumpTarget target{api, prompter};
    DumpState state;
    GridCanvas canvas;
    DumpView view{target, state, canvas};
    DumpCursor cursor{view};
};

} // namespace tobimaru::viewer::testing
