#pragma once
// A small window that shows the game's values, so that a person sees a cheat take hold.

#include <QLabel>
#include <QWidget>

namespace standin {

class Game;

class GameWindow : public QWidget {
public:
    GameWindow(const Game& game, const QString& imageName, std::uint64_t ramAddress);
    /// Shows the current values; called after each tick.
    void refresh();

private:
    const Game& game_;
    QLabel* hitPoints_;
    QLabel* money_;
    QLabel* timer_;
    QLabel* name_;
};

} // namespace standin
