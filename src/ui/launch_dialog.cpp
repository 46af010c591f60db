/*
 * Asks for a program and its arguments and gives them back as one command, without starting
 * anything. The constructor fills the fields from a given command, browsing can replace the
 * program, and OK accepts only when a program is entered. The caller reads command() once the
 * dialog has been accepted.
 */
#include "ui/launch_dialog.h"

#include "process/prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tobimaru::ui {

namespace {
const QString kTitle = QStringLiteral("エミュレータを起動");
const QString kNoProgram = QStringLiteral("起動するプログラムを指定してください。");
// Programs have no common extension on Linux.
const QString kProgramFilter = QStringLiteral("すべてのファイル(*)|*|");
} // namespace

LaunchDialog::LaunchDialog(Prompter& prompter, const LaunchCommand& initial, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName(QStringLiteral("LaunchDialog"));
    setWindowTitle(kTitle);

    lbl_Program = new QLabel(QStringLiteral("プログラム"), this);
    lbl_Program->setObjectName(QStringLiteral("lbl_Program"));
    txt_Program = new QLineEdit(initial.program, this);
    txt_Program->setObjectName(QStringLiteral("txt_Program"));
    txt_Program->setMinimumWidth(320);
    lbl_Program->setBuddy(txt_Program);
    btn_Browse = new QPushButton(QStringLiteral("参照..."), this);
    btn_Browse->setObjectName(QStringLiteral("btn_Browse"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus
    // would take Enter away from OK.
    btn_Browse->setAutoDefault(false);
    lbl_Arguments = new QLabel(QStringLiteral("引数（ゲームのファイルなど）"), this);
    lbl_Arguments->setObjectName(QStringLiteral("lbl_Arguments"));
    txt_Arguments = new QLineEdit(initial.arguments, this);
    txt_Arguments->setObjectName(QStringLiteral("txt_Arguments"));
    lbl_Arguments->setBuddy(txt_Arguments);
    btn_OK = new QPushButton(QStringLiteral("起動"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lbl_Program, 0, 0);
    grid->addWidget(txt_Program, 0, 1);
    grid->addWidget(btn_Browse, 0, 2);
    grid->addWidget(lbl_Arguments, 1, 0);
    // Spans two columns, so the field reaches under the browse button.
    grid->addWidget(txt_Arguments, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_OK, &QPushButton::clicked, this, &LaunchDialog::btn_OK_Click);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Browse, &QPushButton::clicked, this, &LaunchDialog::btn_Browse_Click);
}

// Trims the outer spaces only; the arguments stay one string with their inner spacing and are not
// split here.
LaunchCommand LaunchDialog::command() const {
    return {txt_Program->text().trimmed(), txt_Arguments->text().trimmed()};
}

// Tests the same trimmed text that command() returns, so an accepted dialog has a non-empty
// program. Whether the file exists is not checked, and the arguments may be empty.
void LaunchDialog::btn_OK_Click() {
    if (txt_Program->text().trimmed().isEmpty()) {
        prompter_.message(kNoProgram, kTitle);
        return;
    }
    accept();
}

// Without a chosen file the field keeps its text.
void LaunchDialog::btn_Browse_Click() {
    if (const auto chosen = prompter_.openFile(kProgramFilter, kTitle))
        txt_Program->setText(*chosen);
}

} // namespace tobimaru::ui
