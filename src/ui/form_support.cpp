/*
 * Gives the windows their shared widget helpers: typing limits, address lists, control placement,
 * fonts, captions that fit, and the stay-on-top flag. fitCaptions hands each label and button to
 * condenseToFit, which measures the text against captionWidth and narrows the font. FormTimer
 * turns a QTimer timeout into a queued tick, at most one waiting at a time, and drops it if the
 * timer has stopped meanwhile. ReentryGuard records the event loop level at which each run began,
 * to tell whether a new call comes from inside that run's own yield.
 */
#include "ui/form_support.h"

#include "process/conversions.h"
#include "session/attachment_model.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QThread>
#include <QValidator>
#include <QWidget>

#include <QRegularExpression>

#include <algorithm>

namespace tobimaru::ui {

namespace {
// A validator is used because QLineEdit's maxLength would also cut text set by the program. With a
// limit of 8, typing a ninth character is Invalid, while a 12-character text set by the program
// can still go to 11.
class TypingLimitValidator : public QValidator {
public:
    TypingLimitValidator(QLineEdit* edit, int limit)
        : QValidator(edit), limit_(limit), accepted_(edit->text().size()) {
        // Validation runs before the change is announced, so this holds the length before the
        // edit being validated, whether the last change came from the user or the program.
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { accepted_ = text.size(); });
    }
    State validate(QString& input, int&) const override {
        // Refuse only growth past the limit, so a longer text set by the program can still be
        // shortened by the user.
        if (input.size() > limit_ && input.size() > accepted_)
            return Invalid;
        return Acceptable;
    }
    int limit() const { return limit_; }

private:
    int limit_;
    qsizetype accepted_;
};
} // namespace

// One hex digit holds four bits: 16 digits for a 64-bit address, 8 for a 32-bit one.
int addressDigitLimit(const AttachmentModel& model) {
    return model.wideTarget() ? 16 : 8;
}

// The edit is the validator's parent and frees it. Text already in the edit is not shortened.
void setTypingLimit(QLineEdit* edit, int maxLength) {
    edit->setValidator(new TypingLimitValidator(edit, maxLength));
}

// Returns 0 when no limit was set. The validator class has no Q_OBJECT, so qobject_cast could not
// identify it.
int typingLimit(const QLineEdit* edit) {
    const auto* validator = dynamic_cast<const TypingLimitValidator*>(edit->validator());
    return validator ? validator->limit() : 0;
}

QStringList listLines(const QListWidget* list) {
    QStringList lines;
    lines.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Adds to the lines already there, and the label shows the whole list's count: 3 lines plus 2
// addresses gives 5. An empty batch leaves the label as it was.
void appendAddressLines(QListWidget* list, QLabel* count, std::span<const std::int64_t> addresses) {
    if (addresses.empty())
        return;
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(addresses.size()));
    for (std::int64_t address : addresses)
        lines.append(HexAdrs(address));
    list->addItems(lines);
    count->setText(QString::number(list->count()));
}

void ProgressLabel::show(std::int64_t chunkAddress) {
    constexpr qint64 kRepaintMilliseconds = 16;
    // An unstarted timer is not valid, so the first address is shown at once. Later ones within 16
    // ms are dropped, so the label can trail the scan.
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kRepaintMilliseconds) {
        label_->setText(HexAdrs(chunkAddress));
        // Paints immediately, without waiting for the event loop, which a running scan may be
        // holding up.
        label_->repaint();
        sinceRepaint_.start();
    }
}

void placeTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

QFont msGothic(double pointSize) {
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPointSizeF(pointSize);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QFont msPGothic(double pointSize) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSizeF(pointSize);
    return font;
}

void installFontSubstitutions() {
    QFont::insertSubstitutions(
        QStringLiteral("ＭＳ ゴシック"),
        {QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                QStringLiteral("IPA Pゴシック")});
}

// Width left for the text alone: the style subtracts check marks and button frames. A label 100
// wide inside with margin 2 leaves 96.
int captionWidth(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->contentsRect().width() - 2 * label->margin();
    QStyleOptionButton option;
    option.initFrom(control);
    if (qobject_cast<const QCheckBox*>(control))
        return control->style()
            ->subElementRect(QStyle::SE_CheckBoxContents, &option, control)
            .width();
    if (qobject_cast<const QRadioButton*>(control))
        return control->style()
            ->subElementRect(QStyle::SE_RadioButtonContents, &option, control)
            .width();
    if (qobject_cast<const QPushButton*>(control))
        return control->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, control)
            .width();
    return control->width();
}

void condenseToFit(QWidget* control, const QString& text) {
    constexpr int kNarrowest = 85; // percent; narrower than this reads cramped
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);
    const int width = captionWidth(control);
    const auto widest = [&](const QFont& font) {
        const QFontMetrics metrics(font);
        int most = 0;
        for (const QString& line : lines)
            most = std::max(most, metrics.horizontalAdvance(line));
        return most;
    };
    QFont font = control->font();
    if (width <= 0 || widest(font) <= width)
        return;
    // An unset stretch is 0 and counts as 100 percent. Starting from the current stretch means a
    // font already condensed is never widened again.
    const int from = font.stretch() > 0 ? font.stretch() : 100;
    // From 100 this tries 99 down to 85. If even 85 is too wide, the font stays at 85 and the text
    // still overflows.
    for (int stretch = from - 1; stretch >= kNarrowest; --stretch) {
        font.setStretch(stretch);
        if (widest(font) <= width)
            break;
    }
    control->setFont(font);
}

// Call after the controls have their sizes and texts, since both are measured here.
void fitCaptions(QWidget* form) {
    for (QWidget* control : form->findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<QLabel*>(control))
            condenseToFit(control, label->text());
        else if (const auto* button = qobject_cast<QAbstractButton*>(control))
            condenseToFit(control, button->text());
    }
}

void SetTopMost(QWidget* window, bool topMost) {
    if (window->testAttribute(Qt::WA_WState_Created) &&
        window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topMost)
        return;
    // Changing a top-level window's flags re-creates it hidden: keep its place and visibility.
    const QRect geometry = window->geometry();
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    window->setGeometry(geometry);
    if (visible)
        window->show();
}

// loopLevel counts only event loops entered through exec, hence the separate yield depth.
int ReentryGuard::level() const {
    return yieldDepth_ + QThread::currentThread()->loopLevel();
}

// A run begun at level 1 yields at level 2, which matches. A dialog opened during that yield runs
// at level 3, which does not.
bool ReentryGuard::inOwnYield() const {
    return !levels_.empty() && level() == levels_.back() + 1;
}

// Refused only inside the innermost run's own yield, with a Run holding null. A run allowed in a
// deeper loop becomes the innermost one.
ReentryGuard::Run ReentryGuard::tryRun() {
    if (inOwnYield())
        return Run(nullptr);
    levels_.push_back(level());
    return Run(this);
}

FormTimer::FormTimer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::post);
}

void FormTimer::post() {
    if (tickWaiting_)
        return;
    tickWaiting_ = true;
    QMetaObject::invokeMethod(this, &FormTimer::deliver, Qt::QueuedConnection);
}

void FormTimer::deliver() {
    // Cleared before the signal, so a handler that runs an event loop can still have the next tick
    // queued.
    tickWaiting_ = false;
    if (timer_.isActive())
        emit Timer();
}

// Delivers a tick synchronously, bypassing the queue and leaving any waiting tick in place.
void FormTimer::tick() {
    if (timer_.isActive())
        emit Timer();
}

void FormTimer::setEnabled(bool enabled) {
    enabled_ = enabled;
    update();
}

void FormTimer::setInterval(int milliseconds) {
    interval_ = milliseconds;
    update();
}

// Runs only when enabled with an interval above 0. Setting the same interval again keeps the
// current countdown; a different one restarts it.
void FormTimer::update() {
    if (enabled_ && interval_ > 0) {
        if (!timer_.isActive() || timer_.interval() != interval_)
            timer_.start(interval_);
    } else {
        timer_.stop();
    }
}

} // namespace tobimaru::ui
