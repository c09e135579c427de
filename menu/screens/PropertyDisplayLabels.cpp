/*
 * Holds the value labels of data rows. Each subclass turns a property's raw text into the shown
 * text, then calls display, which sets QLabel's text directly. Numbers are rounded with clamping,
 * date-times split at "T", and measurements coloured through a "state" style property.
 * Power-supply states map to two words, and audio format lists cycle on a timer. The timer's
 * period is a file-wide setting read at construction and on each setText. The base paintEvent
 * elides text that its cell or scroll area would cut off.
 */
#include "screens/PropertyDisplayLabels.hpp"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <limits>

#include "screens/Style.hpp"

namespace {
// Shared by every audio label; existing labels pick up a new value on their next setText.
int audioPeriodMs = 750;

// A field read as a number, 0 when it does not read.
double number(const QString& text)
{
    return text.trimmed().toDouble();
}
} // namespace

PropertyDisplayLabel::PropertyDisplayLabel(QWidget* parent) : StyledLabel(parent)
{
    setStyleSheet(QString::fromLatin1(Style::ValueLabel));
    // Placeholder text until the first value arrives.
    QLabel::setText(QStringLiteral("TBD"));
}

void PropertyDisplayLabel::setText(const QString& text)
{
    display(text);
}

PropertyDisplayLabelNumericValue::PropertyDisplayLabelNumericValue(QWidget* parent, bool roundToInteger,
                                                                   const QString& unit)
    : PropertyDisplayLabel(parent), roundToInteger_(roundToInteger), unit_(unit)
{
}

void PropertyDisplayLabelNumericValue::setText(const QString& text)
{
    QString result = text;
    bool ok = false;
    // Example: "2.5" rounds to 3, "-2.5" to -3, and "3000000000" clamps to 2147483647.
    const double v = text.toDouble(&ok);
    // "nan" reads as a number but has no nearest integer: it is shown as received.
    if (roundToInteger_ && ok && !std::isnan(v)) {
        const double rounded = std::round(v);
        int whole;
        if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
            whole = std::numeric_limits<int>::max();
        } else if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) {
            whole = std::numeric_limits<int>::min();
        } else {
            whole = static_cast<int>(rounded);
        }
        result = QString::number(whole);
    }
    // The unit is appended even to unparsed text: "abc" with unit "V" shows "abc V".
    if (!unit_.isEmpty()) {
        result += QLatin1Char(' ') + unit_;
    }
    display(result);
}

PropertyDisplayLabelTimeAndDate::PropertyDisplayLabelTimeAndDate(QWidget* parent, bool showTime)
    : PropertyDisplayLabel(parent), showTime_(showTime)
{
}

void PropertyDisplayLabelTimeAndDate::setText(const QString& text)
{
    // A text without "T" has no time part: the time shows empty.
    const QStringList parts = text.split(QLatin1Char('T'));
    // Parts after the second are dropped; a missing part reads as an empty string.
    display(parts.value(showTime_ ? 1 : 0));
}

PropertyDisplayLabelVoltageAndTemperature::PropertyDisplayLabelVoltageAndTemperature(QWidget* parent)
    : PropertyDisplayLabel(parent)
{
    setStyleSheet(styleSheet() + QString::fromLatin1(Style::MeasurementStates));
}

void PropertyDisplayLabelVoltageAndTemperature::setText(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(';'));
    QString shown = fields.value(0).trimmed();
    // Drops the last two characters, a space and a one-character unit: "12.1 V" becomes "12.1".
    shown.chop(2);
    const double v = number(shown);
    const char* state = "normal";
    // A colour claims a crossed limit: without all four limits the number stays in the normal look.
    bool limitsPresent = fields.size() >= 5;
    for (int i = 1; limitsPresent && i <= 4; ++i) {
        limitsPresent = !fields[i].trimmed().isEmpty();
    }
    if (limitsPresent) {
        const double warnLow = number(fields[1]);
        const double warnHigh = number(fields[2]);
        const double errLow = number(fields[3]);
        const double errHigh = number(fields[4]);
        // The warn limits bound the normal band and the err limits the warning band. Example:
        // "12.6 V;11.5;12.5;11;13" gives 12.6, outside 11.5–12.5 but inside 11–13, so "warning".
        if (warnLow <= v && v <= warnHigh) {
            state = "normal";
        } else if (errLow <= v && v <= errHigh) {
            state = "warning";
        } else {
            state = "error";
        }
    }
    setStyleProperty("state", QString::fromLatin1(state));
    display(shown);
}

PropertyDisplayLabelPowerSupplyState::PropertyDisplayLabelPowerSupplyState(QWidget* parent)
    : PropertyDisplayLabel(parent)
{
    setStyleSheet(styleSheet() + QString::fromLatin1(Style::PowerSupplyStates));
}

void PropertyDisplayLabelPowerSupplyState::setText(const QString& text)
{
    // Only the exact, case-sensitive text "running" counts as running.
    const QString result =
        text == QLatin1String("running") ? QStringLiteral("running") : QStringLiteral("stopped");
    setStyleProperty("state", result);
    display(result);
}

void PropertyDisplayLabelAudioInfo::setPeriodMs(int ms)
{
    audioPeriodMs = ms;
}

int PropertyDisplayLabelAudioInfo::periodMs()
{
    return audioPeriodMs;
}

PropertyDisplayLabelAudioInfo::PropertyDisplayLabelAudioInfo(QWidget* parent)
    : PropertyDisplayLabel(parent), timer_(this)
{
    timer_.setInterval(audioPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &PropertyDisplayLabelAudioInfo::tick);
}

void PropertyDisplayLabelAudioInfo::setText(const QString& text)
{
    // Stopped, reset and shown at once, then restarted, so the first format gets a full period.
    timer_.stop();
    // Empty parts are skipped: "a,,b" cycles two formats, and an empty text shows nothing.
    texts_ = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    index_ = 0;
    tick();
    timer_.start(audioPeriodMs);
}

void PropertyDisplayLabelAudioInfo::tick()
{
    if (texts_.isEmpty()) {
        display(QString());
        return;
    }
    display(texts_[index_]);
    // Wraps round: with three formats the index runs 0, 1, 2, 0.
    index_ = static_cast<int>((index_ + 1) % texts_.size());
}

namespace {
// The width of the label's contents that its scroll area shows, from the left of its contents.
int visibleContentsWidth(const QLabel& label)
{
    const QRect area = label.contentsRect();
    // Climbs the parents until one is a scroll area's viewport. The visible width is the
    // viewport's width right of the label, less the contents margin, capped by the contents width.
    // Example: viewport 300, label at x 200, left margin 4 gives 96.
    for (const QWidget* widget = label.parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        if (scroll != nullptr && scroll->viewport() == widget) {
            const int right = widget->width() - label.mapTo(widget, QPoint(0, 0)).x();
            return std::min(area.width(), right - area.left());
        }
    }
    return area.width();
}
} // namespace

void PropertyDisplayLabel::paintEvent(QPaintEvent* event)
{
    QRect area = contentsRect();
    const QString full = text();
    const int visible = visibleContentsWidth(*this);
    // Multi-line text, or text that fits, is painted by QLabel as usual.
    if (full.contains(QLatin1Char('\n')) || fontMetrics().horizontalAdvance(full) <= visible) {
        QLabel::paintEvent(event);
        return;
    }
    // A label starting past the viewport's right edge gives a negative width, which is clamped to
    // 0.
    area.setWidth(std::max(visible, 0));
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // QLabel's painting is skipped here, so the style's widget background is drawn first.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    style()->drawItemText(
        &painter, area, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
        isEnabled(), fontMetrics().elidedText(full, Qt::ElideRight, area.width()), foregroundRole());
}
