/*
 * Puts the program's questions to the user through Qt's modal dialogs, each parented to the active
 * window, and reduces the outcome to a plain value. A message box gives an Answer; text input and
 * the file choices give nullopt when the user backs out, so a caller can tell that from a result.
 * Both file dialogs pass their filter through qtFileFilter first, which turns pipe-separated pairs
 * into Qt's form.
 */
#include "ui/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tobimaru::ui {

namespace {
// Message texts separate their lines with a carriage return, as the program's texts are written;
// Qt breaks lines only at line feeds.
QString displayText(QString text) {
    // Pairs go first: replacing lone carriage returns before them would turn one CR LF into two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}
} // namespace

Answer QtPrompter::message(const QString& text, const QString& title, Buttons buttons) {
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? kAppTitle : title, displayText(text),
                    buttons == Buttons::Ok ? QMessageBox::Ok : (QMessageBox::Yes | QMessageBox::No),
                    QApplication::activeWindow());
    const int result = box.exec();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtPrompter::input(const QString& prompt, const QString& title,
                                         const QString& initial) {
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                         QLineEdit::Normal, initial, &ok);
    // An accepted empty text is a valid answer; only the flag tells it from a cancel.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtPrompter::openFile(const QString& filter, const QString& title) {
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), title,
                                                      QString(), qtFileFilter(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtPrompter::saveFile(const QString& filter, const QString& title) {
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                      QString(), qtFileFilter(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QChar('|'));
    QStringList choices;
    // Takes two parts at a time, so a last description without a pattern is dropped and an empty
    // filter gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString& patterns = parts[i + 1];
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        // Qt separates patterns with blanks, the filter text with semicolons.
        const QString spelled = QStringLiteral("(%1)").arg(patterns);
        // The pattern is taken off the description so that it can be added back once with blanks:
        // Pics(*.bmp;*.png) becomes Pics(*.bmp *.png), while a plain Pics becomes Pics (*.bmp
        // *.png).
        if (description.endsWith(spelled))
            description.chop(spelled.size());
        else
            description += QChar(' ');
        choices << description + QStringLiteral("(%1)").arg(
                                     QString(patterns).replace(QChar(';'), QChar(' ')));
    }
    return choices.join(QStringLiteral(";;"));
}

} // namespace tobimaru::ui
