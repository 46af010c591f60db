#pragma once
// The code-collection browser: pick a file of the collection folder, pick one of its sections,
// look at its lines and add them to the main window's normal code list.

#include "codes/code_collection.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

namespace tobimaru {
class Prompter;
}

namespace tobimaru::ui {

class FrmIni : public QDialog {
    Q_OBJECT
public:
    /// A browser over the collection files in `folders` that hands the lines "追加" adds to
    /// `addLines` (the main window's normal code list). Form_Load fills it; the caller shows it.
    FrmIni(QWidget* parent, Prompter& prompter, CollectionFolders folders,
           std::function<void(const QStringList&)> addLines);

    QListWidget* File1; // the collection's files (each item's Qt::UserRole holds its path)
    QListWidget* List3; // the chosen file's section names
    QListWidget* List1; // the chosen section's lines
    QPushButton* Command1;
    QPushButton* Command2;
    QListWidget* List2; // hidden: every line of the chosen file

    /// The folders File1 lists.
    const CollectionFolders& folders() const { return folders_; }

    void Form_Load();
    void File1_Click();
    void List3_Click();
    void Command2_Click();
    void Command1_Click();

private:
    std::function<void(const QStringList&)> addLines_;
    Prompter& prompter_;
    CollectionFolders folders_;
};

} // namespace tobimaru::ui
