#pragma once
// The stand-in's window, where the build has one: a small window with the game's values, ticking
// the game from the window system's event loop.

#include <cstdint>
#include <string>

namespace standin {

class Game;

/// True when a window can be shown here (a display is set, and the build has a window).
bool canShowWindow();
/// Shows the window and runs the game in it until a stop is requested or the window closes;
/// returns the exit status.
int runWithWindow(int argc, char** argv, Game& game, const std::string& imageName,
                  std::uint64_t ramAddress, int tickMs);

} // namespace standin
