#pragma once
// What tests of the windows do and read as a user would: a click on a check box, the lines of a
// list.

#include "ui/form_support.h"

#include <QCheckBox>
#include <QListWidget>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace tobimaru::ui::testing {

/// A press and release on a check box's indicator, as a user clicks it.
inline void clickBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

/// The texts of a list's lines, top to bottom.
inline QStringList lines(const QListWidget* list) {
    return listLines(list);
}

} // namespace tobimaru::ui::testing
