#include "standin_forms.h"
#include "ui/known_value_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace tobimaru::e2e {
namespace {

class KnownValueE2E : public StandInFormsTest {};

TEST_F(KnownValueE2E, TheHitPointsTypedIntoTheDialogSetTheBaseTheStartUpCouldNotFind) {
    // No kernel table: the start-up finds nothing. A long tick keeps the hit points still while
    // the user types them.
    fm_Search2* window = attach(StandIn::Image::Tnkxfs, {"--kernel=none", "--tick-ms=60000"});
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Text1->text(), "User Define");
    const std::vector<std::uint8_t> hitPoints = read(at(standin::kHitPointsOffset), 2);
    ASSERT_EQ(hitPoints.size(), 2u);
    const QString valueText = Hex2(hitPoints[0]) + QChar(' ') + Hex2(hitPoints[1]);
    prompter = RecordingPrompter{};

    window->known_Value->trigger();
    auto* dialog = qobject_cast<ui::KnownValueDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("既知の値からRAM位置を指定"));
    QTest::keyClicks(dialog->txt_Address, QStringLiteral("800C0100"));
    QTest::keyClicks(dialog->txt_Value, valueText);
    QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);

    const QString base = HexAdrs(static_cast<WideAdrs>(standIn->ram() + 0x100));
    EXPECT_EQ(window->Text1->text(), base);
    EXPECT_EQ(app->model.baseAddress(), static_cast<WideAdrs>(standIn->ram() + 0x100));
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text, QStringLiteral("RAMの位置を指定しました。\r") + base);
    EXPECT_FALSE(dialog->isVisible());
}

// With a frozen copy of the RAM beside the live one, the lower place holding the value was taken.
TEST_F(KnownValueE2E, AValueThatFitsTwoCopiesSetsNoBaseAndSaysHowManyPlacesHoldIt) {
    // The frozen copy is taken once the game runs; a long tick keeps both copies alike.
    fm_Search2* window =
        attach(StandIn::Image::Tnkxfs, {"--kernel=none", "--frozen-copy", "--tick-ms=60000"});
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Text1->text(), "User Define");
    const std::vector<std::uint8_t> hitPoints = read(at(standin::kHitPointsOffset), 2);
    ASSERT_EQ(hitPoints.size(), 2u);
    prompter = RecordingPrompter{};

    window->known_Value->trigger();
    auto* dialog = qobject_cast<ui::KnownValueDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->txt_Address, QStringLiteral("800C0100"));
    QTest::keyClicks(dialog->txt_Value, Hex2(hitPoints[0]) + QChar(' ') + Hex2(hitPoints[1]));
    QTest::mouseClick(dialog->btn_OK, Qt::LeftButton);

    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_TRUE(prompter.calls[0].text.startsWith(QStringLiteral("指定した値が2か所で見つかった")))
        << prompter.calls[0].text.toStdString();
    EXPECT_EQ(window->Text1->text(), "User Define");
    EXPECT_EQ(app->model.baseAddress(), std::nullopt);
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->btn_Cancel, Qt::LeftButton);
}

} // namespace
} // namespace tobimaru::e2e
