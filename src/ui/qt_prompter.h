#pragma once

#include "process/prompter.h"

class QWidget;

namespace tobimaru::ui {

/// Shows real modal dialogs: message boxes without icon, and the text input box.
class QtPrompter : public Prompter {
public:
    Answer message(const QString& text, const QString& title, Buttons buttons) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& initial) override;
};

} // namespace tobimaru::ui
