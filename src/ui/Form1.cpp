#include "ui/Form1.h"

#include "locate/translation.h"
#include "process/prompter.h"
#include "ui/form_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tobimaru::ui {

namespace {
const QString kNotHex = QStringLiteral("数値が入力されていないか、16進数の数字ではありません。");
}

Form1::Form1(const QLineEdit* baseField, Prompter& prompter, QWidget* parent)
    : QDialog(parent), baseField_(baseField), prompter_(prompter) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kAppTitle);
    resize(twips(4170), twips(930));

    Label1 = new QLabel(QStringLiteral("アドレス"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    placeTwips(Label1, 240, 240, 975, 375);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    placeTwips(Text1, 1200, 120, 1575, 375);
    Label2 = new QLabel(QStringLiteral("計算結果"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    placeTwips(Label2, 240, 600, 735, 255);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    placeTwips(Text2, 1200, 480, 1575, 375);
    Command1 = new QPushButton(QStringLiteral("アドレス変換"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    placeTwips(Command1, 2880, 120, 1215, 735);

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
}

void Form1::Command1_Click() {
    Text2->clear();
    const QString base = baseField_->text();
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
