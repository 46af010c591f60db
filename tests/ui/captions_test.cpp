// Every window's fixed captions fit their controls in the fonts standing in for the Windows ones:
// a label, button, check box or option button whose text is wider than the room beside its
// indicator or inside its margins shows it cut off.

#include "forms_fixture.h"
#include "ui/Form1.h"
#include "ui/FrmIni.h"
#include "ui/fm_Search2.h"
#include "ui/form_support.h"
#include "ui/frm_Dump.h"
#include "ui/frm_PAR.h"
#include "ui/frm_Process.h"
#include "ui/frm_Search.h"
#include "ui/known_value_dialog.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace tobimaru::ui::testing {
namespace {

/// The captions of a form's controls that are wider than the control gives them, as
/// "name: text (needs N px, has M)".
QStringList clippedCaptions(QWidget* form) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList clipped;
    for (QWidget* control : form->findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<QLabel*>(control))
            text = label->text();
        else if (const auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        // Controls the form hides for good (a hidden list's stand-ins) show nothing.
        if (text.isEmpty() || control->isHidden())
            continue;
        const QFontMetrics metrics(control->font());
        int needed = 0;
        for (const QString& line : text.split(lineBreak))
            needed = std::max(needed, metrics.horizontalAdvance(QString(line).remove(u'&')));
        const int room = captionWidth(control);
        if (needed > room)
            clipped << QStringLiteral("%1: %2 (needs %3 px, has %4)")
                           .arg(control->objectName(), text)
                           .arg(needed)
                           .arg(room);
    }
    return clipped;
}

class CaptionsTest : public FormsFixture {};

TEST_F(CaptionsTest, NoCaptionIsWiderThanItsControl) {
    addEmulator(0x300, "TNKXFS.DAT", 0x20000000, QString());
    std::vector<std::pair<const char*, QWidget*>> forms;
    forms.emplace_back("frm_Process", &app->startPicker());
    forms.emplace_back("fm_Search2", &app->showMainWindow());
    frm_Process2 picker(app->context);
    forms.emplace_back("frm_Process2", &picker);
    forms.emplace_back("frm_Dump", &app->showDumpWindow());
    forms.emplace_back("frm_Search", &app->showPatternSearch());
    forms.emplace_back("frm_PAR", &app->showComparisonSearch());
    Form1 converter(app->model, prompter);
    forms.emplace_back("Form1", &converter);
    FrmIni browser(nullptr, prompter, CollectionFolders{}, [](const QStringList&) {});
    forms.emplace_back("FrmIni", &browser);
    KnownValueDialog knownValue(prompter, {});
    forms.emplace_back("KnownValueDialog", &knownValue);
    for (const auto& [name, form] : forms) {
        SCOPED_TRACE(name);
        // Shown, so that forms laid out by a layout have their controls' sizes.
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        EXPECT_EQ(clippedCaptions(form).join(QStringLiteral("; ")), QString());
    }
}

} // namespace
} // namespace tobimaru::ui::testing
