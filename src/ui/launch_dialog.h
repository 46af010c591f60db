#pragma once
// The dialog that chooses an emulator to start from the picker: its program and the arguments
// (the game's file, options). The picker starts it and remembers the choice.

#include "process/launch_list.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tobimaru {
class Prompter;
}

namespace tobimaru::ui {

class LaunchDialog : public QDialog {
    Q_OBJECT
public:
    /// The fields start as `initial` has them (the picker's selected emulator, or empty).
    LaunchDialog(Prompter& prompter, const LaunchCommand& initial, QWidget* parent = nullptr);

    QLabel* lbl_Program;
    QLineEdit* txt_Program;
    QPushButton* btn_Browse;
    QLabel* lbl_Arguments;
    QLineEdit* txt_Arguments;
    QPushButton* btn_OK;
    QPushButton* btn_Cancel;

    /// Accepts when a program is given, else says so and stays open.
    void btn_OK_Click();
    /// Picks the program with the open-file dialog.
    void btn_Browse_Click();

    /// The fields as a command.
    LaunchCommand command() const;

private:
    Prompter& prompter_;
};

} // namespace tobimaru::ui
