#include "ui/form_support.h"

#include <QLineEdit>
#include <QThread>
#include <QValidator>
#include <QWidget>

namespace tobimaru::ui {

namespace {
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

void setTypingLimit(QLineEdit* edit, int maxLength) {
    edit->setValidator(new TypingLimitValidator(edit, maxLength));
}

int typingLimit(const QLineEdit* edit) {
    const auto* validator = dynamic_cast<const TypingLimitValidator*>(edit->validator());
    return validator ? validator->limit() : 0;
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

int ReentryGuard::level() const {
    return yieldDepth_ + QThread::currentThread()->loopLevel();
}

bool ReentryGuard::inOwnYield() const {
    return !levels_.empty() && level() == levels_.back() + 1;
}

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
    tickWaiting_ = false;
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

void FormTimer::update() {
    if (enabled_ && interval_ > 0) {
        if (!timer_.isActive() || timer_.interval() != interval_)
            timer_.start(interval_);
    } else {
        timer_.stop();
    }
}

} // namespace tobimaru::ui
