/*
 * Shows the game's values as text in a form, each row labelled with the console address a cheat
 * would use. The constructor builds the rows and calls refresh() once, and later calls read the
 * values again through the Game reference, which must stay valid as long as the window.
 */
#include "game_window.h"

#include "game.h"
#include "standin_layout.h"

#include <QFormLayout>
#include <QStringDecoder>

namespace standin {

namespace {

/// At least 8 hex digits, more for an address above 4 GiB.
QString hex8(std::uint64_t value) {
    return QStringLiteral("%1").arg(qulonglong{value}, 8, 16, QLatin1Char('0')).toUpper();
}

QString consoleAddress(std::uint32_t offset) {
    // Offset 0x0C0104 becomes "800C0104".
    return hex8(0x80000000U + offset);
}

QLabel* valueLabel() {
    auto* label = new QLabel;
    label->setMinimumWidth(120);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

GameWindow::GameWindow(const Game& game, const QString& imageName, std::uint64_t ramAddress)
    : game_(game), hitPoints_(valueLabel()), money_(valueLabel()), timer_(valueLabel()),
      name_(valueLabel()) {
    setWindowTitle(imageName);
    // Installing the layout on this window makes the window the parent of the labels added to it,
    // so it deletes them.
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("RAM"), new QLabel(QStringLiteral("0x") + hex8(ramAddress)));
    form->addRow(QStringLiteral("HP (%1)").arg(consoleAddress(kHitPointsOffset)), hitPoints_);
    form->addRow(QStringLiteral("Money (%1)").arg(consoleAddress(kMoneyOffset)), money_);
    form->addRow(QStringLiteral("Timer (%1)").arg(consoleAddress(kTimerOffset)), timer_);
    form->addRow(QStringLiteral("Name (%1)").arg(consoleAddress(kNameOffset)), name_);
    refresh();
}

void GameWindow::refresh() {
    hitPoints_->setNum(game_.hitPoints());
    money_->setText(QString::number(game_.money()));
    timer_->setNum(game_.timer());
    const std::string bytes = game_.nameBytes();
    QStringDecoder decoder("windows-31j");
    QString name =
        decoder.isValid() ? decoder.decode(QByteArrayView(bytes.data(), bytes.size())) : QString();
    // Without a Shift-JIS codec, or with bytes that do not decode, the name appears as spaced hex.
    // The error flag is meaningful only after decode() has run.
    if (!decoder.isValid() || decoder.hasError())
        name = QString::fromLatin1(QByteArray(bytes.data(), bytes.size()).toHex(' '));
    name_->setText(name);
}

} // namespace standin
