#pragma once
// Small pieces every form uses: placing controls by twips, the Windows font names, the
// window-placement call that keeps a window above others, and a timer that behaves like the
// forms' timers (an interval of 0 stops it).

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace tobimaru {
class AttachmentModel;
}

namespace tobimaru::ui {

/// Twips per pixel at 96 dpi; Qt scales pixels for high-dpi screens.
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int twips(int value) {
    return value / kTwipsPerPixel;
}

/// Places a control at a position and size given in twips.
void placeTwips(QWidget* widget, int left, int top, int width, int height);

/// Every line of a list box, in order.
QStringList listLines(const QListWidget* list);

/// Appends the addresses (Hex8) to a match list in one list update and shows the new count: a
/// scan hands each chunk's matches this way, so a pattern on a common byte does not stall the
/// window with one update per match.
void appendAddressLines(QListWidget* list, QLabel* count, std::span<const std::int64_t> addresses);

/// A scan's progress label: shows the chunk address at most every 16 ms, since the screen cannot
/// show more and a repaint per 64 KiB chunk would cost as much as the read itself. The text is
/// set only when it is repainted too.
class ProgressLabel {
public:
    explicit ProgressLabel(QLabel* label) : label_(label) {}
    /// The next chunk address is shown at once.
    void restart() { sinceRepaint_.invalidate(); }
    void show(std::int64_t chunkAddress);

private:
    QLabel* label_;
    QElapsedTimer sinceRepaint_;
};

/// A control's place on its form, in twips.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// Creates a control of type W on `parent` under the form's name for it (its objectName; an
/// indexed control is named "Command(0)"), at its place in twips.
template <class W> W* makeControl(QWidget* parent, const QString& name, TwipsRect place) {
    auto* control = new W(parent);
    control->setObjectName(name);
    placeTwips(control, place.left, place.top, place.width, place.height);
    return control;
}

/// The same for a control that shows a caption or holds a text (labels, buttons, check boxes,
/// option buttons, text boxes).
template <class W>
W* makeControl(QWidget* parent, const QString& name, const QString& caption, TwipsRect place) {
    W* control = makeControl<W>(parent, name, place);
    control->setText(caption);
    return control;
}

/// The fonts the windows name, with their point sizes.
QFont msGothic(double pointSize = 9);
QFont msPGothic(double pointSize);
/// Maps "ＭＳ ゴシック" and "ＭＳ Ｐゴシック" to fonts installed here (IPA Gothic on Linux).
void installFontSubstitutions();

/// The width in pixels a control has for its caption: a label's contents, a check box's or
/// option button's text beside the indicator, a button's face inside its margins.
int captionWidth(const QWidget* control);
/// Narrows the control's font by a condensed stretch (down to 85 %) just enough that every line
/// of `text` fits the control's caption width. The forms' fixed texts were placed for the
/// Windows fonts; the fonts standing in for them here run a little wider, and a caption that
/// loses its last character reads wrong. Text that fits already leaves the font as it is.
void condenseToFit(QWidget* control, const QString& text);
/// condenseToFit for the caption of every label, check box, option button and button on a form.
void fitCaptions(QWidget* form);

/// Limits what the user can type into a text box to `maxLength` characters. Unlike
/// QLineEdit::setMaxLength it leaves texts set by the program whole (the base field's
/// "User Define", the code box's "Type 80,30 code"), as the forms' text boxes do.
void setTypingLimit(QLineEdit* edit, int maxLength);
/// How many hex digits an address box takes: 8 for a 32-bit target, 16 for a 64-bit one.
int addressDigitLimit(const AttachmentModel& model);
/// The typing limit set on a text box, or 0 when it has none.
int typingLimit(const QLineEdit* edit);

/// Puts a window above all non-topmost windows (flag true) or back among them (false) without
/// moving or sizing it.
void SetTopMost(QWidget* window, bool topMost);

/// Keeps a handler that yields to the event loop (a timer tick) from piling up inside its own
/// yields, without letting a loop or a modal dialog started inside one of them starve it. A new
/// run is refused only while the innermost yield in progress is an earlier run's own yield. Inside
/// anything started from that yield that processes events in turn (the fast update loop, a scan,
/// a modal dialog's event loop) the handler runs again; each such loop allows one run more, so
/// the nesting stays bounded by the loops the user started.
class ReentryGuard {
public:
    /// `yieldDepth`: the count of yields in progress (EventPump::depth).
    explicit ReentryGuard(const int& yieldDepth) : yieldDepth_(yieldDepth) {}

    /// A run in progress; false when the run was refused. Ends when it goes out of scope.
    class Run {
    public:
        explicit Run(ReentryGuard* guard) : guard_(guard) {}
        Run(Run&& other) noexcept : guard_(std::exchange(other.guard_, nullptr)) {}
        Run& operator=(Run&&) = delete;
        ~Run() {
            if (guard_)
                guard_->levels_.pop_back();
        }
        explicit operator bool() const { return guard_ != nullptr; }

    private:
        ReentryGuard* guard_;
    };

    /// Starts a run unless it would sit directly in an earlier run's yield.
    [[nodiscard]] Run tryRun();
    /// True while the innermost yield in progress is a run's own: a run now would be refused.
    bool inOwnYield() const;

private:
    /// Yields in progress plus event loops running (a modal dialog runs one).
    int level() const;
    const int& yieldDepth_;
    std::vector<int> levels_; // the level each active run started at, innermost last
};

/// A timer with the forms' rules: it ticks while enabled and its interval is above 0; setting
/// the interval to 0 stops the ticks until a new interval is set.
///
/// Each tick is handed to its handler from a posted call, not from inside Qt's timer activation:
/// Qt does not activate a timer again while an earlier activation of it is still running, so a
/// handler suspended in a nested loop (a modal dialog or the fast update loop started from its
/// yield) would otherwise stop its own timer until that loop ends. At most one tick waits at a
/// time; one that waits while the timer is stopped is dropped.
class FormTimer : public QObject {
    Q_OBJECT
public:
    explicit FormTimer(QObject* parent = nullptr);
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setInterval(int milliseconds);
    int interval() const { return interval_; }
    /// True while the timer is enabled and has an interval, i.e. ticks arrive.
    bool isTicking() const { return timer_.isActive(); }
    /// Delivers one tick now, as the clock would (nothing while the timer is stopped): lets a
    /// test step the timer exactly instead of waiting on the wall clock.
    void tick();

signals:
    void Timer();

private:
    void update();
    void post();
    void deliver();
    QTimer timer_;
    bool enabled_ = true;
    int interval_ = 0;
    bool tickWaiting_ = false;
};

} // namespace tobimaru::ui
