// From the picker to the main window against the stand-in: the start-up finds the console RAM by
// the kernel table the stand-in lays out, and the picker passes on the emulator's name.

#include "standin_forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tobimaru::e2e {
namespace {

using StartUpE2E = StandInFormsTest;

std::vector<std::uint8_t> hexBytes(const QString& text) {
    std::vector<std::uint8_t> bytes;
    for (const QString& part : text.split(QChar(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
    return bytes;
}

TEST_F(StartUpE2E, StartUpSetsTheBaseFieldToTheKernelTable) {
    struct Case {
        const char* label;
        StandIn::Image image;
        std::vector<std::string> options;
        QString signature; // the one left in txt_Data: the pass that found the table
        int copies;
    } cases[] = {
        {"bios table: second pass", StandIn::Image::Tnkxfs, {}, kSecondRamSignature, 1},
        {"alt table: first pass", StandIn::Image::Tnkxfs, {"--kernel=alt"}, kFirstRamSignature, 1},
        {"two console RAMs", StandIn::Image::Tnkxfs, {"--copies=2"}, kSecondRamSignature, 2},
        {"BLEEM!.EXE", StandIn::Image::Bleem, {}, kSecondRamSignature, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A period typed while the scan runs is the one the start-up gives Timer1.
        onYield = [this] {
            if (fm_Search2* w = app->mainWindow())
                w->Text3->setText(QStringLiteral("7"));
        };
        fm_Search2* window = attach(c.image, c.options);
        ASSERT_NE(window, nullptr);
        onYield = nullptr;

        EXPECT_EQ(window->Text1->text(), Hex8(at(standin::kTableOffset)));
        EXPECT_EQ(window->txt_Data->text(), c.signature);
        EXPECT_TRUE(prompter.calls.empty()) << prompter.calls.front().text.toStdString();
        EXPECT_EQ(window->Text4->text(), StandIn::imageName(c.image));

        // Every listed match, lowest first, is the signature in the stand-in's memory.
        ASSERT_EQ(window->lst_Adrs->count(), c.copies);
        EXPECT_EQ(window->lst_Adrs->item(0)->text(), window->Text1->text());
        std::uint32_t previous = 0;
        for (int i = 0; i < c.copies; ++i) {
            const std::uint32_t address = window->lst_Adrs->item(i)->text().toUInt(nullptr, 16);
            EXPECT_GT(address, previous) << "line " << i;
            previous = address;
            EXPECT_EQ(read(address, hexBytes(c.signature).size()), hexBytes(c.signature))
                << "line " << i;
        }

        EXPECT_TRUE(window->Label2->text().isEmpty());
        EXPECT_TRUE(window->lbl_Adrs->text().isEmpty());
        EXPECT_TRUE(window->Label3->text().isEmpty());
        EXPECT_TRUE(window->Text1->isVisible());
        EXPECT_EQ(window->Timer1->interval(), 7);
        EXPECT_TRUE(window->Timer1->isTicking());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_NE(app->model.TargetProcess(), 0);
    }
}

TEST_F(StartUpE2E, StartUpWithoutAKernelTableEndsEnabledAndCodeOnRefuses) {
    fm_Search2* window = attach(StandIn::Image::Tnkxfs, {"--kernel=none"});
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->Text1->text(), "User Define");
    EXPECT_EQ(window->Text4->text(), "TNKXFS.DAT");
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(
        prompter.calls[0].text,
        QStringLiteral("コンソールのRAMが見つかりませんでした。\r"
                       "エミュレータでゲームを始めてから「Code ON」を押すと、もう一度探します。\r"
                       "見つからないときは、ファイルメニューの「既知の値からRAM位置を指定...」で"
                       "ゲームの値から指定できます。"));
    EXPECT_EQ(prompter.calls[0].title, QStringLiteral("アドレス検索"));

    window->engine().appendLine(CodeList::Normal, QStringLiteral("800C0100 0123"));
    window->Command1->click();
    ASSERT_EQ(prompter.calls.size(), 2u);
    EXPECT_EQ(prompter.calls[1].text, QStringLiteral("開始アドレスが指定されていません。"));
    EXPECT_EQ(prompter.calls[1].title, QStringLiteral("Tobimaru"));
}

} // namespace
} // namespace tobimaru::e2e
