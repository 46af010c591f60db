/*
 * Lets the user pick a file, then a code in it, and hands that code's lines to the addLines_
 * callback. Each choice feeds the next: the filter fills File1, the chosen file fills List3 with
 * names, and the chosen name fills List1. form_ tells the later steps where the lines come from:
 * the list widgets for a collection file, cheats_ for the other forms. The constructor only builds
 * the controls, so File1 stays empty until Form_Load has run.
 */
#include "ui/FrmIni.h"

#include "codes/code_collection.h"
#include "codes/text_file.h"
#include "process/prompter.h"
#include "ui/form_support.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tobimaru::ui {

namespace {
const QString kNoFolder = QStringLiteral("コード集のフォルダが見つかりません。\r%1\r"
                                         "コード集のファイルはこのフォルダに置いてください。");
const QString kCartridgeOnly =
    QStringLiteral("このファイルのコードは暗号化または分割されているため、使えません。\r%1");
const QString kRefusedLine =
    QStringLiteral("次の行は使えないため、このコードは追加しません。\r%1\r%2");
const QString kAskHex = QStringLiteral("値を16進数で入力してください。\r%1");
const QString kAskOption = QStringLiteral("値を番号で選んでください。\r%1");
const QString kBadValue = QStringLiteral("値が正しくありません。\r%1");

/// Files with an extension are the emulators' own; the collection's files have none.
bool isEmulatorFile(const QString& name) {
    // A dot anywhere decides: "a.b" is an emulator's file, "ab" a collection file.
    return name.contains(QChar('.'));
}
} // namespace

// CustomizeWindowHint drops the default title-bar hints, so the title and the close button have to
// be asked for by name.
FrmIni::FrmIni(QWidget* parent, Prompter& prompter, CollectionFolders folders,
               std::function<void(const QStringList&)> addLines, QStringList cheatFolders)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      addLines_(std::move(addLines)), prompter_(prompter), folders_(std::move(folders)),
      cheatFolders_(std::move(cheatFolders)) {
    setObjectName(QStringLiteral("FrmIni"));
    setWindowTitle(kAppTitle);
    setFixedSize(twips(5355), twips(4875));

    txt_Filter = makeControl<QLineEdit>(this, QStringLiteral("txt_Filter"), {120, 120, 2895, 300});
    txt_Filter->setPlaceholderText(QStringLiteral("ファイル名で絞り込み"));
    File1 = makeControl<QListWidget>(this, QStringLiteral("File1"), {120, 480, 2895, 1350});
    List3 = makeControl<QListWidget>(this, QStringLiteral("List3"), {120, 1920, 2895, 2220});
    List1 = makeControl<QListWidget>(this, QStringLiteral("List1"), {3120, 120, 2055, 4560});
    Command1 = makeControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("閉じる"),
                                        {120, 4320, 1575, 495});
    Command2 = makeControl<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("追加"),
                                        {1680, 4320, 1335, 495});
    // Stays hidden: it stores the lines of the file last read, from which List3_Click cuts a
    // section without reading the file again.
    List2 = makeControl<QListWidget>(this, QStringLiteral("List2"), {});
    List2->hide();
    // Enter in a list must not press a button.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);

    setTabOrder(txt_Filter, File1);
    setTabOrder(File1, List3);
    setTabOrder(List3, List1);
    setTabOrder(List1, Command1);
    setTabOrder(Command1, Command2);

    connect(txt_Filter, &QLineEdit::textChanged, this, &FrmIni::txt_Filter_Change);
    // Also fires on keyboard moves, and with no current row when a list is cleared, so the
    // handlers must cope with that.
    connect(File1, &QListWidget::currentRowChanged, this, &FrmIni::File1_Click);
    connect(List3, &QListWidget::currentRowChanged, this, &FrmIni::List3_Click);
    connect(Command1, &QPushButton::clicked, this, &FrmIni::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmIni::Command2_Click);
    fitCaptions(this);
}

void FrmIni::Form_Load() {
    // Right beside the main window (its parent), top edges level.
    if (const QWidget* owner = parentWidget()) {
        // The frame includes the borders, and move() places the frame too: a main window at x 100
        // and 400 wide puts this one at x 500.
        const QRect mainFrame = owner->frameGeometry();
        move(mainFrame.x() + mainFrame.width(), mainFrame.y());
    }

    const auto files = collectionFiles(folders_);
    files_ = files.value_or(std::vector<CollectionFile>{});
    const std::vector<CollectionFile> cheats = cheatFiles(cheatFolders_, folders_.inUse());
    files_.insert(files_.end(), cheats.begin(), cheats.end());
    txt_Filter_Change();
    // Cheat files alone are enough to stay silent, and so is a collection result that is present
    // but empty.
    if (!files && cheats.empty()) {
        QStringList places;
        for (const QString& folder : folders_.all())
            places << QDir::toNativeSeparators(folder);
        prompter_.message(kNoFolder.arg(places.join(QChar('\r'))));
    }
}

void FrmIni::txt_Filter_Change() {
    // Remembered by path, because the row shifts as the filter changes.
    const QString chosen =
        File1->currentItem() ? File1->currentItem()->data(Qt::UserRole).toString() : QString();
    int chosenRow = -1;
    {
        // Refilled without announcing each change; the chosen file stays chosen when kept.
        const QSignalBlocker quiet(File1);
        File1->clear();
        for (const qsizetype i : filterFiles(files_, txt_Filter->text())) {
            const CollectionFile& file = files_[size_t(i)];
            auto* item = new QListWidgetItem(file.name, File1);
            item->setData(Qt::UserRole, file.path);
            // The new item is already in the list, so its row is the count less one: the third
            // item gives row 2.
            if (!chosen.isEmpty() && file.path == chosen)
                chosenRow = File1->count() - 1;
        }
        // No file is chosen until the user chooses one: a list view otherwise makes its first
        // line current when it first takes the focus, which would read that file unasked.
        if (chosenRow >= 0)
            File1->setCurrentRow(chosenRow);
        else
            File1->setCurrentIndex(QModelIndex());
    }
    // The blocked signals hid the loss of the chosen file, so the handler is called by hand; it
    // finds no current item and empties the other lists. A file that is kept is not read again.
    if (!chosen.isEmpty() && chosenRow < 0)
        File1_Click();
}

void FrmIni::File1_Click() {
    // Everything of the previous file goes first, so that each early return below leaves empty
    // lists rather than old names.
    List1->clear();
    List2->clear();
    List3->clear();
    cheats_.clear();
    form_ = CheatFileForm::Collection;
    const QListWidgetItem* item = File1->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    const bool emulatorFile = isEmulatorFile(name);
    if (emulatorFile && isCartridgeOnlyCheatFile(name)) {
        prompter_.message(kCartridgeOnly.arg(name));
        return;
    }
    const TextFileLines file =
        readTextFileLines(item->data(Qt::UserRole).toString(), kMaxTextFileBytes,
                          emulatorFile ? TextEncoding::Utf8OrAnsi : TextEncoding::Ansi);
    if (file.problem != TextFileProblem::None) {
        prompter_.message(textFileMessage(file, name));
        return;
    }
    List2->addItems(file.lines);
    form_ = emulatorFile ? cheatFileForm(name, file.lines) : CheatFileForm::Collection;
    if (form_ == CheatFileForm::Collection) {
        List3->addItems(sectionNames(file.lines));
        return;
    }
    // List3 gets the names in the order of cheats_, and its row is later used as the index into
    // cheats_. Sorting or filtering List3 alone would pick the wrong cheat.
    cheats_ = parseCheats(form_, file.lines);
    for (const Cheat& cheat : cheats_)
        List3->addItem(cheat.name);
}

void FrmIni::List3_Click() {
    List1->clear();
    const int row = List3->currentRow();
    if (row < 0)
        return;
    if (form_ == CheatFileForm::Collection) {
        List1->addItems(sectionLines(listLines(List2), List3->item(row)->text()));
        return;
    }
    const Cheat& cheat = cheats_[size_t(row)];
    // Options are shown for reading only, as 'label = value; Command2_Click takes the lines from
    // cheats_, not from here.
    for (const CheatOption& option : cheat.options)
        List1->addItem(QChar('\'') + option.label + QStringLiteral(" = ") + option.value);
    List1->addItems(cheat.lines);
}

// Free hex input when the cheat has no options, otherwise a choice by number. A nullopt needs no
// further message from the caller: bad input has been reported here, and a missing answer is
// passed over silently.
std::optional<quint32> FrmIni::askValue(const Cheat& cheat) {
    if (cheat.options.empty()) {
        const auto typed = prompter_.input(kAskHex.arg(cheat.name), cheat.name, QString());
        if (!typed)
            return std::nullopt;
        bool ok = false;
        // "1F" gives 31; empty text, other characters or a number over 32 bits clear `ok`.
        const quint32 value = typed->trimmed().toUInt(&ok, 16);
        if (!ok) {
            prompter_.message(kBadValue.arg(*typed));
            return std::nullopt;
        }
        return value;
    }
    QStringList choices;
    for (size_t i = 0; i < cheat.options.size(); ++i)
        choices << QStringLiteral("%1: %2").arg(i + 1).arg(cheat.options[i].label);
    const auto typed =
        prompter_.input(kAskOption.arg(choices.join(QChar('\r'))), cheat.name, QString());
    if (!typed)
        return std::nullopt;
    bool ok = false;
    const uint number = typed->trimmed().toUInt(&ok);
    // The range is checked before indexing, as the choices count from 1: with three options, 3
    // reads options[2], while 0 and 4 are refused. An option whose own value cannot be read ends
    // in the same message.
    const auto value = ok && number >= 1 && number <= cheat.options.size()
                           ? optionValue(cheat.options[number - 1].value)
                           : std::nullopt;
    if (!value)
        prompter_.message(kBadValue.arg(*typed));
    return value;
}

void FrmIni::Command2_Click() {
    if (form_ == CheatFileForm::Collection) {
        addLines_(linesToAdd(listLines(List1)));
        return;
    }
    const int row = List3->currentRow();
    if (row < 0)
        return;
    const Cheat& cheat = cheats_[size_t(row)];
    // A copy, so that filling in a value leaves cheats_ as parsed and the cheat can be added again
    // with another value.
    QStringList lines = cheat.lines;
    if (needsValue(cheat)) {
        const auto value = askValue(cheat);
        if (!value)
            return;
        const auto filled = fillValue(lines, *value);
        if (!filled) {
            // Shown in hex even when the value was chosen by option number: 31 appears as 1F.
            prompter_.message(kBadValue.arg(QString::number(*value, 16).toUpper()));
            return;
        }
        lines = *filled;
    }
    // Checked after the value is filled in and before anything is added, so a cheat goes in whole
    // or not at all: a refused third line also keeps back the first two.
    for (const QString& line : lines)
        if (!isApplicableCodeLine(line)) {
            prompter_.message(kRefusedLine.arg(cheat.name, line));
            return;
        }
    addLines_(lines);
}

void FrmIni::Command1_Click() {
    close();
    if (QWidget* owner = parentWidget()) {
        owner->show();
        owner->raise();
        owner->activateWindow();
    }
}

} // namespace tobimaru::ui
