// The stand-in's window with Qt.

#include "window_host.h"

#include "game.h"
#include "game_window.h"
#include "standin_os.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

namespace standin {

// Runs the game on Qt's event loop: one timer ticks the game and then refreshes the window, a
// second polls for a stop request and quits the loop. Both callbacks run between other window
// events, so a slow tick delays everything else.
bool canShowWindow() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset.
        if (value && *value)
            return true;
    }
    return false;
}

int runWithWindow(int argc, char** argv, Game& game, const std::string& imageName,
                  std::uint64_t ramAddress, int tickMs) {
    QApplication app(argc, argv);
    GameWindow window(game, QString::fromStdString(imageName), ramAddress);
    window.show();

    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(tickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        game.tick();
        window.refresh();
    });
    ticker.start();
    // Stop requests arrive outside Qt (signals, the parent's end): look for them often.
    QTimer stopWatch;
    stopWatch.setInterval(20);
    QObject::connect(&stopWatch, &QTimer::timeout, [&] {
        // Zero makes this a check that returns at once, since waiting here would freeze the
        // window.
        if (os::waitForStop(0))
            app.quit();
    });
    stopWatch.start();
    return app.exec();
}

} // namespace standin
