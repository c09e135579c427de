/*
 * Shows one numeric property as a bar, with a header row of two icons, the value and an optional
 * second value, and an axis of eleven marks beneath. setConfig sets range, step, captions, icon
 * sizes and the second value's path, then refits the axis. refresh reads both values and opens a
 * subscription on the property's node. Replies and notifications both pass through route to the
 * bar and labels, while each step on the bar reaches changed, which writes the property.
 * assignProperty has to come before setConfig for the second value to be found.
 */
#include "screens/ScreenSlider.hpp"

#include <QBoxLayout>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <algorithm>
#include <cmath>

#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemSlider.hpp"
#include "screens/KeptSubscriptions.hpp"
#include "screens/Style.hpp"
#include "screens/StyledLabel.hpp"

namespace {
// Stylesheet for one axis label at the given pixel size; setConfig rebuilds it with the fitted
// size.
QString axisStyle(int fontSize)
{
    return QStringLiteral("*{ font-family: RobotoMedium; font-size: ") + QString::number(fontSize) +
           QStringLiteral("px; color: #FFFFFF}");
}

// A number rounded half away from zero, else the text as received; then the caption.
QString withCaption(const QString& value, const QString& caption)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // For example, "2.5" shows as 3 and "-2.5" as -3. Empty or non-numeric text, and infinite or
    // NaN results, pass through unchanged, so an empty value shows only a space and the caption.
    const QString shown = ok && std::isfinite(number) ? QString::number(std::llround(number)) : value;
    return shown + QLatin1Char(' ') + caption;
}

// Each axis label has a cell of its own this wide; a wider text would run into its neighbours'.
constexpr int axisCellWidth = 27;
// The space kept between two neighbouring labels' texts.
constexpr int axisGap = 2;
// Lower bound of the search below; it is returned even when some mark is still too wide at it.
constexpr int smallestAxisFont = 8;

// The configured size, or the largest smaller one at which every mark fits its cell.
int axisFontFitting(const QStringList& marks, int configured)
{
    // Sizes are tried downward and the loop stops before measuring 8, so a configured size of 8 or
    // less gives 8. Each text must fit within 25 px, the cell width less the gap.
    for (int size = configured; size > smallestAxisFont; --size) {
        QFont font(QStringLiteral("RobotoMedium"));
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(marks.begin(), marks.end(), [&](const QString& mark) {
            return metrics.horizontalAdvance(mark) <= axisCellWidth - axisGap;
        });
        if (fits) {
            return size;
        }
    }
    return smallestAxisFont;
}

// Keeps the fallback when the text is not an integer, so a malformed configuration value leaves
// the current setting unchanged.
int toInt(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : fallback;
}
} // namespace

ScreenSlider::ScreenSlider(QWidget* parent, Qx3Manager* qx3)
    : Screen(parent), Qx3Sink(qx3), subscriptions_(new KeptSubscriptions(*this, this))
{
    // Starting bar before any configuration; the axis labels built below start as 0 to 10 until
    // setConfig recomputes them.
    slider_ = new ItemSlider(this, 0, 10, 1);
    slider_->setFixedSize(270, 10);
    slider_->setValue(QStringLiteral("3"));
    auto* group = new Collection(this);
    group->addWidget(slider_);
    items().insertItem(saveItem(), group);
    // Deselecting the bar both returns the cursor to its group and hides the screen, so leaving
    // the bar leaves the screen.
    connect(slider_, &ItemSlider::signalDeselected, group, &Collection::hover);
    connect(slider_, &ItemSlider::signalDeselected, this, &Screen::hideMe);
    connect(slider_, &ItemSlider::signalChanged, this, &ScreenSlider::changed);

    smallIcon_ = new StyledLabel(this);
    bigIcon_ = new StyledLabel(this);
    valueLabel_ = new StyledLabel(this);
    secondaryLabel_ = new StyledLabel(this);
    smallIcon_->setText(Glyph::text(Glyph::SunOutline));
    bigIcon_->setText(Glyph::text(Glyph::SunOutline));
    smallIcon_->setStyleSheet(QString::fromLatin1(Style::SliderSmallIcon));
    for (StyledLabel* label : {bigIcon_, valueLabel_, secondaryLabel_}) {
        label->setStyleSheet(QString::fromLatin1(Style::SliderBigIcon));
    }
    smallIcon_->setAlignment(Qt::AlignBottom);
    bigIcon_->setAlignment(Qt::AlignBottom);
    valueLabel_->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    secondaryLabel_->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);

    headerRow_ = new QHBoxLayout();
    headerRow_->setContentsMargins(0, 0, 0, 0);
    headerRow_->addSpacing(10);
    headerRow_->addWidget(smallIcon_);
    headerRow_->addSpacing(10);
    headerRow_->addWidget(valueLabel_, 1, Qt::AlignCenter);
    headerRow_->addWidget(secondaryLabel_, 1, Qt::AlignCenter);
    headerRow_->addSpacing(10);
    headerRow_->addWidget(bigIcon_);
    headerRow_->addSpacing(5);

    auto* sliderRow = new QHBoxLayout();
    sliderRow->setContentsMargins(0, 0, 0, 0);
    sliderRow->setSpacing(8);
    sliderRow->addWidget(slider_);

    auto* axis = new QGridLayout();
    axis->setContentsMargins(0, 0, 0, 0);
    axis->setHorizontalSpacing(0);
    axis->setVerticalSpacing(8);
    // Eleven ticks sit over eleven labels in grid columns 1 to 11; columns 0 and 12 stretch
    // equally so the axis stays centred.
    for (int i = 0; i <= 10; ++i) {
        auto* tick = new MyWidget(this);
        tick->setFixedSize(1, 10);
        tick->setStyleSheet(QString::fromLatin1(Style::SliderTrack));
        auto* label = new StyledLabel(this);
        label->setFixedWidth(axisCellWidth);
        label->setAlignment(Qt::AlignCenter);
        label->setText(QString::number(i));
        label->setStyleSheet(axisStyle(17));
        axisLabels_[static_cast<size_t>(i)] = label;
        axis->addWidget(tick, 0, i + 1, Qt::AlignCenter);
        axis->addWidget(label, 1, i + 1, Qt::AlignCenter);
    }
    axis->setColumnStretch(0, 1);
    axis->setColumnStretch(12, 1);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(headerRow_);
    column->addLayout(sliderRow);
    column->addLayout(axis);
    contentLayout_->addStretch(1);
    contentLayout_->addLayout(column);
    contentLayout_->addStretch(1);
    mainLayout_->addLayout(titleLayout_);
    mainLayout_->addStretch(1);
    mainLayout_->addLayout(contentLayout_);
    mainLayout_->addStretch(1);
    mainLayout_->addLayout(bottomLayout_);
}

void ScreenSlider::setConfig(const QMap<QString, QString>& config)
{
    if (config.contains(QStringLiteral("SmallIcon"))) {
        smallIcon_->setText(config.value(QStringLiteral("SmallIcon")));
    }
    if (config.contains(QStringLiteral("BigIcon"))) {
        bigIcon_->setText(config.value(QStringLiteral("BigIcon")));
    }
    // Minimum, maximum and step are set in that order; text that is not an integer keeps the
    // current value.
    if (config.contains(QStringLiteral("MinValue"))) {
        slider_->setMinimum(toInt(config.value(QStringLiteral("MinValue")), slider_->minimum()));
    }
    if (config.contains(QStringLiteral("MaxValue"))) {
        slider_->setMaximum(toInt(config.value(QStringLiteral("MaxValue")), slider_->maximum()));
    }
    if (config.contains(QStringLiteral("StepSize"))) {
        slider_->setStep(toInt(config.value(QStringLiteral("StepSize")), slider_->step()));
    }
    // GrowFromZero and IconSizeSame count by presence alone. Without GrowFromZero, centring is
    // switched off again, so each call restates it.
    slider_->setCentred(config.contains(QStringLiteral("GrowFromZero")));
    middleCaption_ = config.value(QStringLiteral("MiddleCaption"));
    if (config.contains(QStringLiteral("IconSizeSame"))) {
        smallIcon_->setStyleSheet(QString::fromLatin1(Style::SliderBigIcon));
    } else {
        smallIcon_->setStyleSheet(QString::fromLatin1(Style::SliderSmallIcon));
    }
    bigIcon_->setStyleSheet(QString::fromLatin1(Style::SliderBigIcon));
    // Falls back to 17 when the key is absent or not an integer.
    const int axisFont = config.contains(QStringLiteral("AxisFontSize"))
                             ? toInt(config.value(QStringLiteral("AxisFontSize")), 17)
                             : 17;
    // The second value is a sibling on the edited property's node: the node path, a dot, then the
    // configured name. Without an assigned property the path stays empty, and refresh blanks the
    // secondary label instead.
    if (config.contains(QStringLiteral("SecondaryPropName")) && editedProperty_ != nullptr) {
        secondaryPath_ = Qx3Manager::nodePathOf(editedProperty_->path()) + QLatin1Char('.') +
                         config.value(QStringLiteral("SecondaryPropName"));
    } else {
        secondaryPath_.clear();
    }
    if (config.contains(QStringLiteral("SecondaryPropCaption"))) {
        secondaryCaption_ = config.value(QStringLiteral("SecondaryPropCaption"));
        // secondaryShown_ tracks whether the label was last shown, starting true, so show and hide
        // are called only when that state flips.
        if (!secondaryShown_) {
            secondaryLabel_->show();
            secondaryShown_ = true;
        }
    } else {
        secondaryCaption_.clear();
        if (secondaryShown_) {
            secondaryLabel_->hide();
            secondaryShown_ = false;
        }
    }

    // Marks sit at tenths of the range, rounded half away from zero. Minimum 0 and maximum 255
    // give 0, 26, 51, 77, 102, 128, 153, 179, 204, 230, 255.
    const float minimum = static_cast<float>(slider_->minimum());
    const float span = static_cast<float>(slider_->maximum()) - minimum;
    QStringList marks;
    for (int i = 0; i <= 10; ++i) {
        const float mark = span * static_cast<float>(i) / 10.0f + minimum;
        marks << QString::number(std::lround(mark));
    }
    const int fontSize = axisFontFitting(marks, axisFont);
    for (int i = 0; i <= 10; ++i) {
        StyledLabel* label = axisLabels_[static_cast<size_t>(i)];
        label->setText(marks[i]);
        label->setStyleSheet(axisStyle(fontSize));
    }
}

void ScreenSlider::refresh(bool active)
{
    if (!active || editedProperty_ == nullptr) {
        return;
    }
    get(editedProperty_->path());
    // Without a second value the label is blanked to just its caption, which clears any text left
    // from an earlier property.
    if (!secondaryPath_.isEmpty()) {
        get(secondaryPath_);
    } else {
        showSecondary(QString());
    }
    // The node subscription brings the notifications that onChange routes while the screen is up.
    subscriptions_->open(Qx3Manager::nodePathOf(editedProperty_->path()));
    items().select();
}

void ScreenSlider::route(const QString& key, const QString& value)
{
    // The main key is checked first, so if the second path equals the main one, only the main
    // display updates.
    if (editedProperty_ != nullptr && key == editedProperty_->path()) {
        showValue(value);
    } else if (!secondaryPath_.isEmpty() && key == secondaryPath_) {
        showSecondary(value);
    }
}

void ScreenSlider::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    route(key, value);
}

void ScreenSlider::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    route(key, value);
}

void ScreenSlider::showValue(const QString& value)
{
    slider_->setValue(value);
    valueLabel_->setText(withCaption(value, middleCaption_));
}

void ScreenSlider::showSecondary(const QString& value)
{
    secondaryLabel_->setText(withCaption(value, secondaryCaption_));
}

void ScreenSlider::changed(int delta)
{
    if (editedProperty_ == nullptr) {
        return;
    }
    // A plain property gets the new absolute value: with the bar at 7, delta -1 writes "6". With a
    // method or write path only the delta is written, here "-1".
    if (!editedProperty_->hasMethod() && !editedProperty_->hasWritePath()) {
        // The sum is taken in long long so it cannot overflow int.
        writeProperty(*editedProperty_, QString::number(static_cast<long long>(slider_->value()) + delta));
    } else {
        writeProperty(*editedProperty_, QString::number(delta));
    }
}
