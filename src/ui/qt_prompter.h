#pragma once

#include "process/prompter.h"

class QWidget;

namespace tobimaru::ui {

/// Shows real modal dialogs: message boxes without icon, the text input box and the open-file and
/// save-file dialogs.
class QtPrompter : public Prompter {
public:
    Answer message(const QString& text, const QString& title, Buttons buttons) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& initial) override;
    std::optional<QString> openFile(const QString& filter, const QString& title) override;
    std::optional<QString> saveFile(const QString& filter, const QString& title) override;
};

/// A filter of description|pattern pairs ("Text Files(*.txt)|*.txt|...|") in the form Qt's file
/// dialog takes ("Text Files(*.txt) (*.txt);;..."), in the same order. A description that already
/// ends with its pattern in parentheses is kept as it is.
QString qtFileFilter(const QString& filter);

} // namespace tobimaru::ui
