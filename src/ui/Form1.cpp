/*
 * Builds two text boxes and a button, and converts only when the button is clicked. The click
 * takes the model's base as it is at that moment, passes it with the typed text to
 * convertToConsoleOffset, and shows either the text that comes back or an error. Empty input and a
 * failed conversion share one message.
 */
#include "ui/Form1.h"

#include "locate/translation.h"
#include "process/prompter.h"
#include "session/attachment_model.h"
#include "ui/form_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tobimaru::ui {

namespace {
const QString kNotHex = QStringLiteral("数値が入力されていないか、16進数の数字ではありません。");
}

Form1::Form1(const AttachmentModel& model, Prompter& prompter, QWidget* parent)
    : QDialog(parent), model_(model), prompter_(prompter) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kAppTitle);
    resize(twips(4170), twips(930));

    Label1 = makeControl<QLabel>(this, QStringLiteral("Label1"), QStringLiteral("アドレス"),
                                 {240, 240, 975, 375});
    Text1 = makeControl<QLineEdit>(this, QStringLiteral("Text1"), {1200, 120, 1575, 375});
    Label2 = makeControl<QLabel>(this, QStringLiteral("Label2"), QStringLiteral("計算結果"),
                                 {240, 600, 735, 255});
    Text2 = makeControl<QLineEdit>(this, QStringLiteral("Text2"), {1200, 480, 1575, 375});
    Command1 = makeControl<QPushButton>(this, QStringLiteral("Command1"),
                                        QStringLiteral("アドレス変換"), {2880, 120, 1215, 735});
    // Buttons in a QDialog are auto-default, so Enter in a text box would otherwise press this
    // one.
    Command1->setAutoDefault(false);

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    fitCaptions(this);
}

void Form1::Command1_Click() {
    // Cleared before any check, so that a refused input does not leave the previous result
    // standing beside it.
    Text2->clear();
    const BaseAddress base = model_.baseAddress();
    if (Text1->text().isEmpty()) {
        prompter_.message(kNotHex);
        return;
    }
    if (auto offset = convertToConsoleOffset(Text1->text(), base))
        Text2->setText(*offset);
    else
        prompter_.message(kNotHex);
}

} // namespace tobimaru::ui
