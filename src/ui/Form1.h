#pragma once
// The address converter: a process address typed in hex becomes its console offset.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tobimaru {
struct AppState;
}

namespace tobimaru::ui {

class Form1 : public QDialog {
    Q_OBJECT
public:
    /// Reads the main window's base field afresh at each conversion, through `state`.
    explicit Form1(AppState& state, QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* Command1;

    void Command1_Click();

private:
    AppState& state_;
};

} // namespace tobimaru::ui
