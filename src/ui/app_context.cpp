/*
 * Builds a new converter for each call and blocks in its modal loop until it closes.
 */
#include "ui/app_context.h"

#include "ui/Form1.h"
#include "ui/form_support.h"

namespace tobimaru::ui {

void AppContext::openAddressConverter(QWidget* parent) {
    Form1 converter(model, prompter, parent);
    SetTopMost(&converter, TopMostFlag);
    converter.exec();
}

} // namespace tobimaru::ui
