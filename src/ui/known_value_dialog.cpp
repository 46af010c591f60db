/*
 * Turns a typed console address and hex bytes into a search and tells the user how it ended.
 * btn_OK_Click checks the address, parses the value, disables the dialog and runs the locate_
 * callback, whose result report turns into a message. Of the outcomes, only a located base and a
 * stopped search close the dialog; after the others the user can correct the fields and try again.
 */
#include "ui/known_value_dialog.h"

#include "locate/search_data.h"
#include "process/process_messages.h"
#include "process/prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace tobimaru::ui {

namespace {
// The menu item's caption without its "...".
const QString kTitle = QStringLiteral("既知の値からRAM位置を指定");
const QString kLocated = QStringLiteral("RAMの位置を指定しました。");
const QString kNotFound = QStringLiteral("指定した値が見つかりませんでした。");
// %1 is replaced with the number of places found, in report.
const QString kAmbiguous =
    QStringLiteral("指定した値が%1か所で見つかったため、RAMの位置を決められません。\r"
                   "もっと長い値（4バイトなど）か、別のアドレスの値を指定してください。");
const QString kNoEmulator = QStringLiteral("エミュレータのプロセスが見つかりません。\r"
                                           "プロセスを選択してから指定してください。");
const QString kTooShort = QStringLiteral("値は2バイト以上を指定してください。");
const QString kBadAddress = QStringLiteral("アドレスが正しくありません。");
} // namespace

// The widgets and layouts belong to the dialog through Qt's parent links, so the raw pointers need
// no delete.
KnownValueDialog::KnownValueDialog(Prompter& prompter, Locate locate, QWidget* parent)
    : QDialog(parent), prompter_(prompter), locate_(std::move(locate)) {
    setObjectName(QStringLiteral("KnownValueDialog"));
    setWindowTitle(kTitle);

    lbl_Address = new QLabel(QStringLiteral("コンソールのアドレス（例: 800C0100）"), this);
    lbl_Address->setObjectName(QStringLiteral("lbl_Address"));
    txt_Address = new QLineEdit(this);
    txt_Address->setObjectName(QStringLiteral("txt_Address"));
    lbl_Address->setBuddy(txt_Address);
    lbl_Value = new QLabel(QStringLiteral("値（16進のバイト列、例: E7 03）"), this);
    lbl_Value->setObjectName(QStringLiteral("lbl_Value"));
    txt_Value = new QLineEdit(this);
    txt_Value->setObjectName(QStringLiteral("txt_Value"));
    lbl_Value->setBuddy(txt_Value);
    btn_OK = new QPushButton(QStringLiteral("OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    // Enter in either field presses OK.
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(lbl_Address, 0, 0);
    grid->addWidget(txt_Address, 0, 1);
    grid->addWidget(lbl_Value, 1, 0);
    grid->addWidget(txt_Value, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // Holds the dialog at the size its layout asks for; the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_OK, &QPushButton::clicked, this, &KnownValueDialog::btn_OK_Click);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void KnownValueDialog::btn_OK_Click() {
    const std::optional<std::uint32_t> offset = parseConsoleAddress(txt_Address->text());
    if (!offset) {
        prompter_.message(kBadAddress, kTitle);
        return;
    }
    // Kept because a length of 0 has two meanings below: with text typed the parse refused it and
    // the click ends, while a blank field goes on to locate_ as an empty value.
    const QString valueText = txt_Value->text();
    const SearchPattern pattern = parseSearchData(valueText, false, prompter_);
    // A value that is not hex, or too long, was refused with a message of its own.
    if (pattern.SearchLen == 0 && !valueText.trimmed().isEmpty())
        return;
    // The span points into the local pattern, so it is valid during the locate_ call but not after
    // this method returns.
    const std::span<const std::uint8_t> value(pattern.SearchData.data(),
                                              static_cast<std::size_t>(pattern.SearchLen));
    // The search yields to the event loop: no second OK meanwhile, and the dialog may be gone
    // when it returns (its window closed).
    QPointer<KnownValueDialog> alive(this);
    setEnabled(false);
    const KnownValueResult result = locate_(*offset, value);
    // With the dialog gone, its members are gone too, so nothing but locals may be touched from
    // here on.
    if (!alive)
        return;
    // Enabled before report, since most outcomes leave the dialog open for another try.
    setEnabled(true);
    report(result);
}

// There is no default case: an outcome added to the enum without a case here would leave the
// dialog open without a message.
void KnownValueDialog::report(const KnownValueResult& result) {
    switch (result.outcome) {
    case KnownValueOutcome::Located:
        prompter_.message(kLocated + QStringLiteral("\r") + HexAdrs(result.baseAddress), kTitle);
        accept();
        return;
    case KnownValueOutcome::NotFound:
        prompter_.message(kNotFound, kTitle);
        return;
    case KnownValueOutcome::Ambiguous:
        prompter_.message(kAmbiguous.arg(result.places), kTitle);
        return;
    case KnownValueOutcome::ValueTooShort:
        prompter_.message(kTooShort, kTitle);
        return;
    // Uses the shared search data text and its own title instead of kTitle.
    case KnownValueOutcome::ValueTooLong:
        prompter_.message(msg::kSearchDataTooLong, msg::kHexTooLongTitle);
        return;
    // An address that parsed but lies outside the RAM gets the same message as one that could not
    // be parsed.
    case KnownValueOutcome::OutsideRam:
        prompter_.message(kBadAddress, kTitle);
        return;
    case KnownValueOutcome::NoEmulator:
        prompter_.message(kNoEmulator, kTitle);
        return;
    case KnownValueOutcome::Stopped:
        // The window is closing: the dialog goes with it.
        reject();
        return;
    }
}

} // namespace tobimaru::ui
