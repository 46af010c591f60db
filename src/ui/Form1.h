#pragma once
// The address converter: a process address typed in hex becomes its console offset.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tobimaru {
class AttachmentModel;
class Prompter;
} // namespace tobimaru

namespace tobimaru::ui {

class Form1 : public QDialog {
    Q_OBJECT
public:
    /// Reads the base address afresh from `model` at each conversion.
    Form1(const AttachmentModel& model, Prompter& prompter, QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* Command1;

    void Command1_Click();

private:
    const AttachmentModel& model_;
    Prompter& prompter_;
};

} // namespace tobimaru::ui
