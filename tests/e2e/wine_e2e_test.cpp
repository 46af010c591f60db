// A Linux user whose emulator is a Windows program running under Wine: the picker lists the
// Windows stand-in under its Windows image name, the main window's start-up finds its console
// RAM, and Code ON changes its hit points. Skipped, with the reason, where Wine or the Windows
// stand-in is missing.

#include "standin_forms.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tobimaru::e2e {
namespace {

class WineE2E : public StandInFormsTest {
protected:
    void SetUp() override {
        if (std::string reason; !StandIn::wineReady(reason))
            GTEST_SKIP() << reason;
    }
};

TEST_F(WineE2E, StartUpFindsTheConsoleRamAndCodeOnChangesTheHitPoints) {
    // A game that does not tick during the test, so the hit points stay what the code wrote.
    fm_Search2* window = attach(StandIn::Image::Tnkxfs, {"--tick-ms=60000"}, StandIn::Host::Wine);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Text1->text(), Hex8(at(standin::kTableOffset)))
        << "the start-up finds the kernel table in the console RAM";
    ASSERT_EQ(read16(standin::kHitPointsOffset), standin::kHitPointsMax);

    window->engine().append(CodeList::Normal,
                            {QString::asprintf("80%06X 0063", standin::kHitPointsOffset)});
    window->Command1->click();

    EXPECT_EQ(read16(standin::kHitPointsOffset), 0x0063);
    EXPECT_TRUE(prompter.calls.empty());
}

} // namespace
} // namespace tobimaru::e2e
