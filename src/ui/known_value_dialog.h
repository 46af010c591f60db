#pragma once
// The dialog that sets the RAM base from a value the user knows: a console address and the value's
// bytes there. The search itself is the window's (it runs it as its long work and shows the base);
// the dialog reads the two fields, hands them over and tells the user how it went.

#include "session/known_value.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <span>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tobimaru {
class Prompter;
}

namespace tobimaru::ui {

class KnownValueDialog : public QDialog {
    Q_OBJECT
public:
    /// Runs the search for a value at a console offset.
    using Locate = std::function<KnownValueResult(std::uint32_t consoleOffset,
                                                  std::span<const std::uint8_t> value)>;

    KnownValueDialog(Prompter& prompter, Locate locate, QWidget* parent = nullptr);

    QLabel* lbl_Address;
    QLineEdit* txt_Address;
    QLabel* lbl_Value;
    QLineEdit* txt_Value;
    QPushButton* btn_OK;
    QPushButton* btn_Cancel;

    /// Reads the fields and runs the search; closes once the base is set, else stays open with
    /// the fields as typed.
    void btn_OK_Click();

private:
    void report(const KnownValueResult& result);

    Prompter& prompter_;
    Locate locate_;
};

} // namespace tobimaru::ui
