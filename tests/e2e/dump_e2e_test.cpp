// The dump window against the stand-in: opened from the main window, attached through its own
// picker, showing the game's Shift-JIS name and writing typed digits into the stand-in's memory.

#include "../ui/form_input.h"
#include "standin_forms.h"
#include "ui/frm_Dump.h"
#include "ui/frm_Search.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace tobimaru::e2e {
namespace {

using DumpE2E = StandInFormsTest;
using ui::frm_Dump;
using ui::testing::chooseInDumpPicker;

/// The character column of line y.
QString characters(frm_Dump& window, int y) {
    const int b = window.view().BytesPerLine;
    return window.view().lineText(y).mid(12 + 3 * b);
}

TEST_F(DumpE2E, ShowsTheNameAndWritesTypedDigits) {
    fm_Search2* main = attach();
    ASSERT_NE(main, nullptr);
    main->m11->trigger();
    frm_Dump* window = app->dumpWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Wide enough for 16 bytes per line, so the stand-in's values start their lines.
    window->resize(76 * window->canvas().cellWidth() + window->pic_Tool->width(), window->height());

    const QString line =
        Hex8(standIn->pid()) + QChar(':') + StandIn::imageName(StandIn::Image::Tnkxfs);
    ASSERT_TRUE(chooseInDumpPicker(*window, line));
    ASSERT_TRUE(app->model.ProcessAttached());
    ASSERT_EQ(window->view().BytesPerLine, 16);
    const WideAdrs lowest = app->context.SysInfo.minimumApplicationAddress;
    EXPECT_EQ(app->dump.DumpAdrs, lowest / 16 * 16);
    EXPECT_TRUE(window->view().lineText(0).startsWith(Hex8(lowest / 16 * 16)));
    EXPECT_TRUE(window->Menu_Jump->menuAction()->isEnabled());

    // Jump to the player name; with console offsets the address column shows 000C0110.
    prompter.inputs.push_back(Hex8(at(standin::kNameOffset)));
    window->Menu_AdrsJump->trigger();
    EXPECT_EQ(app->dump.DumpAdrs, at(standin::kNameOffset));
    EXPECT_TRUE(characters(*window, 0).startsWith(QStringLiteral("とびまる")))
        << characters(*window, 0).toStdString();
    QTest::mouseClick(window->Check1, Qt::LeftButton);
    window->Menu_Refresh->trigger();
    EXPECT_TRUE(window->view().lineText(0).startsWith(QStringLiteral("000C0110  82 C6 82 D1")));

    // Write protection off, then two digits typed into the free area.
    QTest::keyClick(window, Qt::Key_F6);
    ASSERT_TRUE(app->dump.WriteEnable);
    prompter.inputs.push_back(Hex8(at(standin::kScratchOffset)));
    window->Menu_AdrsJump->trigger();
    const int cellWidth = window->canvas().cellWidth();
    const int cellHeight = window->canvas().cellHeight();
    QTest::mouseClick(window->pic_Dump, Qt::LeftButton, {},
                      QPoint(10 * cellWidth + 1, cellHeight / 2));
    const std::uint8_t before = read(at(standin::kScratchOffset), 1).at(0);
    const std::uint8_t typed = before == 0x5A ? 0xA5 : 0x5A;
    QTest::keyClicks(window->pic_Dump, Hex2(typed));
    EXPECT_EQ(read(at(standin::kScratchOffset), 1).at(0), typed);
    for (const RecordingPrompter::Call& call : prompter.calls)
        EXPECT_EQ(call.title, viewer::kJumpTitle) << "no message but the jump dialog";
    EXPECT_EQ(app->dump.CurX, 1) << "the cursor moved on to the next byte";

    // Closed and opened again: blank, jump and search disabled, the stand-in's handle closed.
    window->Menu_End->trigger();
    EXPECT_EQ(app->model.TargetProcess(), 0);
    main->m11->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->Menu_Jump->menuAction()->isEnabled());
    EXPECT_FALSE(window->Menu_Search->isEnabled());
    const QImage& image = window->canvas().image();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(192, 192, 192));
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 3), QColor(192, 192, 192));
}

TEST_F(DumpE2E, PatternSearchOpenedFromTheDumpPutsTheCursorOnAFoundByte) {
    fm_Search2* main = attach();
    ASSERT_NE(main, nullptr);
    main->m11->trigger();
    frm_Dump* window = app->dumpWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(chooseInDumpPicker(*window, Hex8(standIn->pid()) + QChar(':') +
                                                StandIn::imageName(StandIn::Image::Tnkxfs)));

    // A byte string planted in the free area, far from the view the dump starts with.
    const WideAdrs planted = at(standin::kScratchOffset + 0x2345);
    write(planted, {0x6B, 0xB6, 0x71, 0x17, 0x90, 0x09});

    window->Menu_Search->trigger();
    ui::frm_Search* search = app->patternSearch();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->isVisible());
    search->txt_Data->setText(QStringLiteral("6b b6 71 17 90 09"));
    QTest::mouseClick(search->opt_Type[1], Qt::LeftButton);
    QTest::mouseClick(search->btn_Start, Qt::LeftButton);
    ASSERT_EQ(search->lst_Adrs->count(), 1);
    ASSERT_EQ(search->lst_Adrs->item(0)->text(), Hex8(planted));

    QListWidget* list = search->lst_Adrs;
    const QPoint onLine = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onLine);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onLine);
    const int b = window->view().BytesPerLine;
    EXPECT_EQ(app->dump.DumpAdrs + app->dump.CurY * b + app->dump.CurX, planted)
        << "the dump cursor stands on the found byte";
    EXPECT_EQ(app->dump.CurNibble, 0);

    // Closing the dump window closes the search window with it.
    window->Menu_End->trigger();
    EXPECT_FALSE(search->isVisible());
}

} // namespace
} // namespace tobimaru::e2e
