/*
 * Paints a text on the status bar and moves a progress bar while sparing it needless repaints. The
 * progress bar keeps the true position apart from Qt's value, which lags behind until the
 * difference is worth drawing.
 */
#include "forms/StatusBarExtended.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

namespace tolvane::forms {

TStatusBarExtended::TStatusBarExtended(QWidget* parent) : QStatusBar(parent) {}

void TStatusBarExtended::SetPanelText(const QString& text) {
    panelText_ = text;
    update();
}

void TStatusBarExtended::paintEvent(QPaintEvent* event) {
    QStatusBar::paintEvent(event);
    // A temporary message takes the same place, so the panel text gives way while one is shown.
    if (panelText_.isEmpty() || !currentMessage().isEmpty()) return;
    QPainter painter(this);
    const QRect textRect = rect().adjusted(4, 0, -4, 0);
    style()->drawItemText(&painter, textRect, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          panelText_, QPalette::WindowText);
}

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    setValue(minimum());  // not the "reset" state, which shows no position
    position_ = value();
}

void TProgressBar::SetMaximum(int maximum) {
    setMaximum(maximum);
    // Qt resets a bar whose value falls outside the new range, so the position is clamped again
    // and set directly, without asking ChangeShows.
    position_ = std::clamp(position_, minimum(), this->maximum());
    setValue(position_);
}

// Steps from position_, not value(), or the steps not yet drawn would be lost.
void TProgressBar::StepIt() { SetPosition(position_ + step_); }

void TProgressBar::SetPosition(int position) {
    position_ = std::clamp(position, minimum(), maximum());
    if (ChangeShows(position_)) setValue(position_);
}

bool TProgressBar::ChangeShows(int position) const {
    if (position == value()) return false;
    if (position == minimum() || position == maximum() || value() < minimum()) return true;
    // One pixel of the bar stands for range / width positions.
    const long long range = static_cast<long long>(maximum()) - minimum();
    const long long moved = std::llabs(static_cast<long long>(position) - value());
    // Multiplied out to avoid rounding: with a range of 1000000 and a width of 200, a move of 4999
    // gives 999800 and is held back, while 5000 is drawn.
    return moved * std::max(width(), 1) >= range;
}

}  // namespace tolvane::forms
