/*
 * Checks how an AttachmentModel opens, swaps and releases its hold on a target process, and how it
 * turns base address text into numbers. The tests run on a fake process table whose open-handle
 * count exposes a leaked or early-closed handle. The model shares its target through a shared_ptr,
 * so a handle closes when its last holder lets go. The attached flag is kept apart from the handle
 * and is cleared by its own call.
 */
#include "fake/fake_process_api.h"
#include "session/attachment_model.h"

#include <gtest/gtest.h>

namespace tobimaru {
namespace {

using platform::FakeProcessApi;

class Attach : public ::testing::Test {
protected:
    Attach() {
        api.addProcess(0x12C, "TNKXFS.DAT");
        api.addRegion(0x12C, 0x1000, 0x10, platform::protect::ReadWrite,
                      platform::RegionState::Commit, 0x11);
        api.addProcess(0x80001234, "BLEEM!.EXE");
        api.addRegion(0x80001234, 0x1000, 0x10, platform::protect::ReadWrite,
                      platform::RegionState::Commit, 0x22);
        // The false makes this the process that attach cannot open.
        api.addProcess(0x40, "system.exe", false);
    }
    /// The fill byte of the attached process's region: tells which process the handle names.
    int attachedFill() {
        // A failed read gives -1, which no fill byte from 0 to 255 can equal.
        std::uint8_t byte = 0;
        return api.readMemory(model.TargetProcess(), 0x1000, &byte, 1) == 1 ? byte : -1;
    }

    FakeProcessApi api;
    // Declared after api so that it is destroyed first and can still close its handle there.
    AttachmentModel model{api};
};

TEST_F(Attach, OpensTheProcessAndClosesThePreviousOne) {
    EXPECT_TRUE(model.attach(0x12C));
    EXPECT_TRUE(model.ProcessAttached());
    EXPECT_EQ(model.processId(), 0x12Cu);
    EXPECT_EQ(attachedFill(), 0x11);

    model.clearProcessAttached();
    EXPECT_TRUE(model.attach(0x80001234));
    EXPECT_TRUE(model.ProcessAttached());
    EXPECT_EQ(attachedFill(), 0x22) << "the top-bit id is opened as it is";
    EXPECT_EQ(api.openHandleCount(), 1) << "the previous handle is closed";
}

TEST_F(Attach, FailedOpenLeavesNoTarget) {
    for (bool attachedBefore : {false, true}) {
        SCOPED_TRACE(attachedBefore);
        ASSERT_TRUE(model.attach(0x12C));
        // Run both ways because a failed attach must leave the flag as it was, set or clear.
        if (!attachedBefore)
            model.clearProcessAttached();
        EXPECT_FALSE(model.attach(0x40));
        EXPECT_EQ(model.TargetProcess(), 0);
        EXPECT_EQ(model.ProcessAttached(), attachedBefore);
        EXPECT_EQ(api.openHandleCount(), 0) << "the previous process is no longer attached";
    }
    // An id with no process behind it fails in the same way.
    EXPECT_FALSE(model.attach(0x999));
}

TEST_F(Attach, DetachClosesTheTargetOnceNoWorkHoldsIt) {
    ASSERT_TRUE(model.attach(0x12C));
    // This second owner keeps the handle open past detach, until the reset below.
    std::shared_ptr<const TargetHandle> heldByAScan = model.target();
    model.detach();
    EXPECT_EQ(model.TargetProcess(), 0) << "no target for new work";
    EXPECT_EQ(api.openHandleCount(), 1) << "the running scan still reads through it";
    std::uint8_t byte = 0;
    EXPECT_EQ(api.readMemory(heldByAScan->get(), 0x1000, &byte, 1), 1u);
    heldByAScan.reset();
    EXPECT_EQ(api.openHandleCount(), 0);
}

TEST_F(Attach, TheModelClosesItsTargetWhenItGoes) {
    {
        AttachmentModel scoped{api};
        ASSERT_TRUE(scoped.attach(0x12C));
        EXPECT_EQ(api.openHandleCount(), 1);
    }
    EXPECT_EQ(api.openHandleCount(), 0);
}

TEST(BaseAddress, TheBaseFieldsTextBecomesAValue) {
    FakeProcessApi api;
    AttachmentModel model{api};
    // The text is read as hexadecimal and the RAM starts 0x100 below the base: 20000100 gives
    // 0x20000000. Text that is not a number gives no value, nor do 17 digits, one more than 64
    // bits can hold.
    struct Case {
        const char* text;
        std::optional<WideAdrs> base;
        std::optional<WideAdrs> ramBase;
    } cases[] = {
        {"User Define", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"20000100", 0x20000100, 0x20000000},
        {"a1b300", 0xA1B300, 0xA1B200},
        {"00000050", 0x50, 0xFFFFFF50},          // below 0x100: wraps modulo 2^32
        {"123456789", 0x123456789, 0x123456689}, // above 4 GiB: no wrap
        {"12345678901234567", std::nullopt, std::nullopt},
        {"2000 100", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        model.setBaseText(QString::fromLatin1(c.text));
        EXPECT_EQ(model.baseAddress(), c.base);
        EXPECT_EQ(model.ramBase(), c.ramBase);
    }
    model.setBaseAddress(0x7FFF0100);
    EXPECT_EQ(model.ramBase(), 0x7FFF0000);
}

} // namespace
} // namespace tobimaru
