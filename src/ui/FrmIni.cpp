#include "ui/FrmIni.h"

#include "codes/code_collection.h"
#include "codes/text_file.h"
#include "process/prompter.h"
#include "ui/form_support.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>

namespace tobimaru::ui {

namespace {
const QString kNoFolder = QStringLiteral("コード集のフォルダが見つかりません。\r%1\r"
                                         "コード集のファイルはこのフォルダに置いてください。");
} // namespace

FrmIni::FrmIni(QWidget* parent, Prompter& prompter, CollectionFolders folders,
               std::function<void(const QStringList&)> addLines)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      addLines_(std::move(addLines)), prompter_(prompter), folders_(std::move(folders)) {
    setObjectName(QStringLiteral("FrmIni"));
    setWindowTitle(kAppTitle);
    setFixedSize(twips(5355), twips(4875));

    File1 = makeControl<QListWidget>(this, QStringLiteral("File1"), {120, 120, 2895, 1710});
    List3 = makeControl<QListWidget>(this, QStringLiteral("List3"), {120, 1920, 2895, 2220});
    List1 = makeControl<QListWidget>(this, QStringLiteral("List1"), {3120, 120, 2055, 4560});
    Command1 = makeControl<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("閉じる"),
                                        {120, 4320, 1575, 495});
    Command2 = makeControl<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("追加"),
                                        {1680, 4320, 1335, 495});
    List2 = makeControl<QListWidget>(this, QStringLiteral("List2"), {});
    List2->hide();
    // Enter in a list must not press a button.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);

    setTabOrder(File1, List3);
    setTabOrder(List3, List1);
    setTabOrder(List1, Command1);
    setTabOrder(Command1, Command2);

    connect(File1, &QListWidget::currentRowChanged, this, &FrmIni::File1_Click);
    connect(List3, &QListWidget::currentRowChanged, this, &FrmIni::List3_Click);
    connect(Command1, &QPushButton::clicked, this, &FrmIni::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmIni::Command2_Click);
    fitCaptions(this);
}

void FrmIni::Form_Load() {
    // Right beside the main window (its parent), top edges level.
    if (const QWidget* owner = parentWidget()) {
        const QRect mainFrame = owner->frameGeometry();
        move(mainFrame.x() + mainFrame.width(), mainFrame.y());
    }

    const auto files = collectionFiles(folders_);
    File1->clear();
    for (const CollectionFile& file : files.value_or(std::vector<CollectionFile>{})) {
        auto* item = new QListWidgetItem(file.name, File1);
        item->setData(Qt::UserRole, file.path);
    }
    // No file is chosen until the user chooses one: a list view otherwise makes its first line
    // current when it first takes the focus, which would read that file unasked.
    File1->setCurrentIndex(QModelIndex());
    if (!files) {
        QStringList places;
        for (const QString& folder : folders_.all())
            places << QDir::toNativeSeparators(folder);
        prompter_.message(kNoFolder.arg(places.join(QChar('\r'))));
    }
}

void FrmIni::File1_Click() {
    List1->clear();
    List2->clear();
    List3->clear();
    const QListWidgetItem* item = File1->currentItem();
    if (!item)
        return;
    const TextFileLines file = readTextFileLines(item->data(Qt::UserRole).toString());
    if (file.problem != TextFileProblem::None) {
        prompter_.message(textFileMessage(file, item->text()));
        return;
    }
    List2->addItems(file.lines);
    List3->addItems(sectionNames(file.lines));
}

void FrmIni::List3_Click() {
    List1->clear();
    if (const QListWidgetItem* item = List3->currentItem())
        List1->addItems(sectionLines(listLines(List2), item->text()));
}

void FrmIni::Command2_Click() {
    addLines_(linesToAdd(listLines(List1)));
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
