#pragma once
// What tests of the windows do and read as a user would: a click on a check box or a list's line,
// a choice in the dump window's picker, the lines of a list.

#include "ui/form_support.h"
#include "ui/frm_Dump.h"
#include "ui/frm_Process.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

namespace tobimaru::ui::testing {

/// A press and release on a check box's indicator, as a user clicks it.
inline void clickBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

/// A click on the line of a list that reads `text` (scrolled into view first); false when the list
/// does not hold exactly one such line.
inline bool clickLine(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    if (items.size() != 1)
        return false;
    list->scrollToItem(items.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items.front()).center());
    return true;
}

/// Chooses the line `text` in the dump window's own picker, opened from its menu, and OK, as the
/// user does; true when the line was there and the window is active again.
inline bool chooseInDumpPicker(frm_Dump& window, const QString& text) {
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<frm_Process2*>(QApplication::activeModalWidget());
        if (!picker)
            return;
        chosen = clickLine(picker->lst_Process, text);
        QTest::mouseClick(picker->btn_OK, Qt::LeftButton);
    });
    window.Menu_SelectProcess->trigger();
    window.activateWindow();
    return chosen && QTest::qWaitForWindowActive(&window);
}

/// The texts of a list's lines, top to bottom.
inline QStringList lines(const QListWidget* list) {
    return listLines(list);
}

} // namespace tobimaru::ui::testing
