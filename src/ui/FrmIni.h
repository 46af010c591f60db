#pragma once
// The code-collection browser: pick a file of the collection folder or one of the emulators' own
// cheat files, pick one of its sections (a cheat), look at its lines and add them to the main
// window's normal code list.

#include "codes/code_collection.h"
#include "codes/emulator_cheats.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tobimaru {
class Prompter;
}

namespace tobimaru::ui {

class FrmIni : public QDialog {
    Q_OBJECT
public:
    /// A browser over the collection files in `folders` and the emulators' cheat files in
    /// `cheatFolders` that hands the lines "追加" adds to `addLines` (the main window's normal code
    /// list). Form_Load fills it; the caller shows it.
    FrmIni(QWidget* parent, Prompter& prompter, CollectionFolders folders,
           std::function<void(const QStringList&)> addLines, QStringList cheatFolders = {});

    QLineEdit* txt_Filter; // keeps the files whose name holds its text
    QListWidget* File1;    // the files the filter keeps (each item's Qt::UserRole holds its path)
    QListWidget* List3;    // the chosen file's section names
    QListWidget* List1;    // the chosen section's lines
    QPushButton* Command1;
    QPushButton* Command2;
    QListWidget* List2; // hidden: every line of the chosen file

    /// The folders File1 lists.
    const CollectionFolders& folders() const { return folders_; }

    void Form_Load();
    void txt_Filter_Change();
    void File1_Click();
    void List3_Click();
    void Command2_Click();
    void Command1_Click();

private:
    /// The value for the "?" digits of `cheat`: typed in hexadecimal, or picked from its options by
    /// number. nullopt when cancelled or not understood (after saying so).
    std::optional<quint32> askValue(const Cheat& cheat);

    std::function<void(const QStringList&)> addLines_;
    Prompter& prompter_;
    CollectionFolders folders_;
    QStringList cheatFolders_;
    /// Every file listed, before the filter.
    std::vector<CollectionFile> files_;
    /// The chosen file's form and, for an emulator's file, its cheats in List3's order.
    CheatFileForm form_ = CheatFileForm::Collection;
    std::vector<Cheat> cheats_;
};

} // namespace tobimaru::ui
