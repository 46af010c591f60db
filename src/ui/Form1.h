#pragma once
// The address converter: a process address typed in hex becomes its console offset.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tobimaru {
class Prompter;
}

namespace tobimaru::ui {

class Form1 : public QDialog {
    Q_OBJECT
public:
    /// `baseField` is the main window's base field, read afresh at each conversion.
    Form1(const QLineEdit* baseField, Prompter& prompter, QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* Command1;

    void Command1_Click();

private:
    const QLineEdit* baseField_;
    Prompter& prompter_;
};

} // namespace tobimaru::ui
