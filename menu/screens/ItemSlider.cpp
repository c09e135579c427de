/*
 * A bar gauge whose track and inner bar carry the same "state" style property. Selecting pushes it
 * onto the focus stack, so its keys reach keyPressEvent. Step keys only request a change through
 * signalChanged, and Return, Enter or Escape pop the focus again. Only setValue moves the bar,
 * placing it by the value's position between minimum and maximum.
 */
#include "screens/ItemSlider.hpp"

#include <QKeyEvent>
#include <cmath>
#include <limits>

#include "screens/NavigationManager.hpp"
#include "screens/ProgramExit.hpp"
#include "screens/Style.hpp"

namespace {
// Truncates towards zero, saturating where the number does not fit (a huge or non-numeric
// value must not make the conversion undefined).
int truncateToInt(double v)
{
    // NaN compares false with both bounds below, so it needs its own case.
    if (std::isnan(v)) {
        return 0;
    }
    // The int limits convert to double exactly, so these comparisons catch every value beyond
    // them.
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}
} // namespace

ItemSlider::ItemSlider(QWidget* parent, int minimum, int maximum, int step)
    : MyWidget(parent), value_(minimum), minimum_(minimum), maximum_(maximum), step_(step)
{
    setStyleSheet(QString::fromLatin1(Style::SliderTrack));
    bar_ = new MyWidget(this);
    bar_->setStyleSheet(QString::fromLatin1(Style::SliderBar));
    setNormal();
}

void ItemSlider::setState(const char* state)
{
    setStyleProperty("state", QString::fromLatin1(state));
    bar_->setStyleProperty("state", QString::fromLatin1(state));
}

void ItemSlider::setNormal()
{
    setState("normal");
}

void ItemSlider::setHovered()
{
    setState("hovered");
}

void ItemSlider::setSelected()
{
    NavigationManager::instance().pushFocus(this);
    setState("selected");
}

void ItemSlider::deselect()
{
    NavigationManager::instance().popFocus(this);
    emit signalDeselected();
}

void ItemSlider::setValue(const QString& text)
{
    // Single precision, as the gauge has always computed; a text that is no number reads 0.
    value_ = truncateToInt(static_cast<double>(text.toFloat()));
    const float w = static_cast<float>(width());
    int x = 0;
    int barWidth = 1;
    // Equal limits would divide by zero; the bar then stays 1 px wide at x 0.
    if (maximum_ != minimum_) {
        const float span = static_cast<float>(maximum_) - static_cast<float>(minimum_);
        const float v = (static_cast<float>(value_) - static_cast<float>(minimum_)) / span;
        if (!centred_) {
            // With minimum 0, maximum 100, width 200 and value 25, v is 0.25 and the bar is 50 px
            // wide from x 0.
            barWidth = truncateToInt(static_cast<double>(v * w));
        } else {
            // In centred mode the bar grows from the zero point. With limits -50 to 50 and width
            // 200, zx is 100. Value -25 gives vx 50, so the bar runs from x 50 for 50 px. Value 25
            // gives vx 150, so the bar runs from x 100 for 50 px.
            const float z = (0.0f - static_cast<float>(minimum_)) / span;
            const int zx = truncateToInt(static_cast<double>(z * w));
            const int vx = truncateToInt(static_cast<double>(v * w));
            if (value_ <= 0) {
                x = vx;
                barWidth = zx - vx;
            } else {
                x = zx;
                barWidth = vx - zx;
            }
        }
    }
    // A value at the start point would give width 0 or less; the bar keeps at least 1 px.
    if (barWidth <= 0) {
        barWidth = 1;
    }
    if (!centred_) {
        bar_->move(x, bar_->y());
        bar_->setFixedSize(barWidth, height());
    } else {
        bar_->move(x, bar_->y());
        // In centred mode only the width changes, so the bar keeps its own height.
        bar_->setFixedWidth(barWidth);
    }
}

void ItemSlider::stepUp()
{
    // The sum is taken in long long so a value near the int limit cannot overflow. A step is
    // requested only if all of it fits: at 95 with step 10 and maximum 100, no signal is emitted.
    if (minimum_ <= value_ && static_cast<long long>(value_) + step_ <= maximum_) {
        emit signalChanged(step_);
    }
}

void ItemSlider::stepDown()
{
    if (minimum_ <= static_cast<long long>(value_) - step_ && value_ <= maximum_) {
        emit signalChanged(-step_);
    }
}

void ItemSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_D:
    case Qt::Key_PageUp:
    case Qt::Key_E:
        stepUp();
        break;
    case Qt::Key_Down:
    case Qt::Key_A:
    case Qt::Key_PageDown:
    case Qt::Key_Q:
        stepDown();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        deselect();
        break;
    case Qt::Key_Alt:
        // After endProgramNow, control falls through to default, which only breaks.
        endProgramNow();
    default:
        break;
    }
}
