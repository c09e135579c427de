#include "screens/ScreenWheelEditors.hpp"

#include <QBoxLayout>
#include <QDate>
#include <QGridLayout>

#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemWheelLabels.hpp"
#include "screens/Style.hpp"

namespace {
ItemLabel* arrow(QWidget* parent, char32_t glyph)
{
    auto* label = new ItemLabel(parent, true, false);
    label->setText(Glyph::text(glyph));
    label->setStyleSheet(QString::fromLatin1(Style::WheelArrow));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Up arrow, wheel and down arrow in one grid column, one cursor position before Save; leaving
// the wheel puts the cursor back on it.
void addWheelGroup(Screen* screen, QGridLayout* grid, int column, ItemLabel* wheel)
{
    ItemLabel* up = arrow(screen, Glyph::ChevronUp);
    ItemLabel* down = arrow(screen, Glyph::ChevronDown);
    wheel->setStyleSheet(QString::fromLatin1(Style::WheelBox));
    wheel->setAlignment(Qt::AlignCenter);
    grid->addWidget(up, 0, column, Qt::AlignCenter);
    grid->addWidget(wheel, 1, column, Qt::AlignCenter);
    grid->addWidget(down, 2, column, Qt::AlignCenter);
    auto* group = new Collection(screen);
    group->addWidget(up);
    group->addWidget(wheel);
    group->addWidget(down);
    QObject::connect(wheel, &ItemLabel::signalDeselected, group, &Collection::hover);
    screen->items().insertItem(screen->saveItem(), group);
}

ItemWheelRangeLabel* rangeWheel(QWidget* parent, int minimum, int maximum, bool zeroFill, int width)
{
    auto* wheel = new ItemWheelRangeLabel(parent, minimum, maximum, zeroFill);
    wheel->setFixedSize(width, 35);
    return wheel;
}

void addSeparator(QWidget* parent, QGridLayout* grid, int column, const QString& text)
{
    auto* label = new StyledLabel(parent);
    label->setText(text);
    label->setStyleSheet(QString::fromLatin1(Style::WheelFixedText));
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 1, column, Qt::AlignCenter);
}

QGridLayout* wheelGrid()
{
    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(3);
    return grid;
}

// Title, the centred middle row, the bottom row.
void layOut(QVBoxLayout* page, QVBoxLayout* title, QHBoxLayout* middle, QHBoxLayout* bottom, QLayout* content)
{
    middle->addStretch(1);
    middle->addLayout(content);
    middle->addStretch(1);
    page->addLayout(title);
    page->addStretch(1);
    page->addLayout(middle);
    page->addStretch(1);
    page->addLayout(bottom);
}

// The parts of a text split at the separator when there are exactly three, each a whole number
// within its wheel's range; empty otherwise.
QStringList threeNumbers(const QString& text, QChar separator, const int (&minimum)[3],
                         const int (&maximum)[3])
{
    const QStringList parts = text.split(separator);
    if (parts.size() != 3) {
        return {};
    }
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int n = parts[i].toInt(&ok);
        if (!ok || n < minimum[i] || n > maximum[i]) {
            return {};
        }
    }
    return parts;
}

bool isEditedKey(const Qx3Property* property, const QString& key)
{
    return property != nullptr && key == property->path();
}
} // namespace

// ---------------------------------------------------------------------------------------------

ScreenSetIp::ScreenSetIp(QWidget* parent, Qx3Manager* qx3) : Screen(parent), Qx3Sink(qx3)
{
    QGridLayout* grid = wheelGrid();
    for (int octet = 0; octet < 4; ++octet) {
        ItemWheelRangeLabel* wheel = rangeWheel(this, 0, 255, false, 55);
        octetWheels_[static_cast<size_t>(3 - octet)] = wheel;
        addWheelGroup(this, grid, octet * 2, wheel);
        if (octet < 3) {
            addSeparator(this, grid, octet * 2 + 1, QStringLiteral("."));
        }
    }
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_, grid);
    enableSave();
    enableBack();
}

void ScreenSetIp::refresh(bool active)
{
    if (active && editedProperty_ != nullptr) {
        answered_ = false;
        get(editedProperty_->path());
    }
}

void ScreenSetIp::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    if (!isEditedKey(editedProperty_, key)) {
        return;
    }
    answered_ = true;
    // Only a dotted quad moves the wheels; "TBD" and the like leave them as they are.
    const QStringList parts = value.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return;
    }
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255) {
            return;
        }
    }
    for (int octet = 0; octet < 4; ++octet) {
        octetWheel(octet)->setValue(parts[octet]);
    }
}

void ScreenSetIp::savePressed()
{
    if (editedProperty_ != nullptr) {
        if (!answered_) {
            return; // the wheels would write another property's address
        }
        QStringList parts;
        for (int octet = 0; octet < 4; ++octet) {
            parts.append(octetWheel(octet)->text());
        }
        writeProperty(*editedProperty_, parts.join(QLatin1Char('.')));
    }
    hideMe();
}

// ---------------------------------------------------------------------------------------------

ScreenWheel::ScreenWheel(QWidget* parent, Qx3Manager* qx3) : Screen(parent), Qx3Sink(qx3)
{
    auto* box = new QVBoxLayout();
    box->setSpacing(8);
    ItemLabel* up = arrow(this, Glyph::ChevronUp);
    wheel_ = new ItemWheelListLabel(this, false);
    wheel_->setFixedSize(280, 35);
    wheel_->setStyleSheet(QString::fromLatin1(Style::WheelBox));
    wheel_->setAlignment(Qt::AlignCenter);
    ItemLabel* down = arrow(this, Glyph::ChevronDown);
    box->addWidget(up, 0, Qt::AlignCenter);
    box->addWidget(wheel_, 0, Qt::AlignCenter);
    box->addWidget(down, 0, Qt::AlignCenter);
    auto* group = new Collection(this);
    group->addWidget(up);
    group->addWidget(wheel_);
    group->addWidget(down);
    connect(wheel_, &ItemLabel::signalDeselected, group, &Collection::hover);
    connect(wheel_, &ItemLabel::signalChosen, this, &ScreenWheel::chosen);
    items().insertItem(saveItem(), group);
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_, box);
    enableBack();
}

void ScreenWheel::assignProperty(Qx3Property* property)
{
    editedProperty_ = property;
    wheel_->setOptions(property != nullptr ? property->choices() : QStringList());
}

void ScreenWheel::refresh(bool active)
{
    if (active && editedProperty_ != nullptr) {
        get(editedProperty_->path());
    }
}

void ScreenWheel::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    if (isEditedKey(editedProperty_, key)) {
        wheel_->setValue(value);
    }
}

void ScreenWheel::chosen()
{
    if (editedProperty_ != nullptr) {
        writeProperty(*editedProperty_, wheel_->text());
    }
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr int TimeMinimum[3] = {0, 0, 0};
constexpr int TimeMaximum[3] = {23, 59, 59};
constexpr int DateMinimum[3] = {1970, 1, 1};
constexpr int DateMaximum[3] = {2100, 12, 31};

// The clock editors read the value once and follow its node while on top, so the half they do
// not edit stays current for the save.
void followClock(Qx3Sink& sink, const Qx3Property* property, bool active)
{
    if (property == nullptr) {
        return;
    }
    const QString node = Qx3Manager::nodePathOf(property->path());
    if (active) {
        sink.get(property->path());
        sink.sendOpen(node);
    } else {
        sink.close(node);
    }
}
} // namespace

ScreenSetTime::ScreenSetTime(QWidget* parent, Qx3Manager* qx3) : Screen(parent), Qx3Sink(qx3)
{
    QGridLayout* grid = wheelGrid();
    hourWheel_ = rangeWheel(this, 0, 23, true, 40);
    minuteWheel_ = rangeWheel(this, 0, 59, true, 40);
    secondWheel_ = rangeWheel(this, 0, 59, true, 40);
    addWheelGroup(this, grid, 0, hourWheel_);
    addSeparator(this, grid, 1, QStringLiteral(":"));
    addWheelGroup(this, grid, 2, minuteWheel_);
    addSeparator(this, grid, 3, QStringLiteral(":"));
    addWheelGroup(this, grid, 4, secondWheel_);
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_, grid);
    enableSave();
    enableBack();
}

void ScreenSetTime::refresh(bool active)
{
    followClock(*this, editedProperty_, active);
}

void ScreenSetTime::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    if (!isEditedKey(editedProperty_, key)) {
        return;
    }
    const qsizetype t = value.indexOf(QLatin1Char('T'));
    if (t < 0) {
        return;
    }
    // The date half of the answer too, so a save before the clock's first notification is whole.
    datePart_ = value.left(t);
    const QStringList parts = threeNumbers(value.mid(t + 1), QLatin1Char(':'), TimeMinimum, TimeMaximum);
    if (parts.isEmpty()) {
        return;
    }
    hourWheel_->setValue(parts[0]);
    minuteWheel_->setValue(parts[1]);
    secondWheel_->setValue(parts[2]);
}

void ScreenSetTime::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    if (!isEditedKey(editedProperty_, key)) {
        return;
    }
    const qsizetype t = value.indexOf(QLatin1Char('T'));
    if (t >= 0) {
        datePart_ = value.left(t);
    }
}

void ScreenSetTime::savePressed()
{
    // Without a date half the clock would refuse the text: nothing is sent and the editor stays.
    if (editedProperty_ == nullptr || datePart_.isEmpty()) {
        return;
    }
    writeProperty(*editedProperty_, datePart_ + QLatin1Char('T') + hourWheel_->text() + QLatin1Char(':') +
                                        minuteWheel_->text() + QLatin1Char(':') + secondWheel_->text());
    hideMe();
}

// ---------------------------------------------------------------------------------------------

ScreenSetDate::ScreenSetDate(QWidget* parent, Qx3Manager* qx3) : Screen(parent), Qx3Sink(qx3)
{
    QGridLayout* grid = wheelGrid();
    yearWheel_ = rangeWheel(this, 1970, 2100, false, 70);
    monthWheel_ = rangeWheel(this, 1, 12, true, 40);
    dayWheel_ = rangeWheel(this, 1, 31, true, 40);
    addWheelGroup(this, grid, 0, yearWheel_);
    addSeparator(this, grid, 1, QStringLiteral("-"));
    addWheelGroup(this, grid, 2, monthWheel_);
    addSeparator(this, grid, 3, QStringLiteral("-"));
    addWheelGroup(this, grid, 4, dayWheel_);
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_, grid);
    enableSave();
    enableBack();
}

void ScreenSetDate::refresh(bool active)
{
    followClock(*this, editedProperty_, active);
}

void ScreenSetDate::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    if (!isEditedKey(editedProperty_, key)) {
        return;
    }
    const qsizetype t = value.indexOf(QLatin1Char('T'));
    if (t < 0) {
        return;
    }
    timePart_ = value.mid(t + 1);
    const QStringList parts = threeNumbers(value.left(t), QLatin1Char('-'), DateMinimum, DateMaximum);
    if (parts.isEmpty()) {
        return;
    }
    yearWheel_->setValue(parts[0]);
    monthWheel_->setValue(parts[1]);
    dayWheel_->setValue(parts[2]);
}

void ScreenSetDate::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    if (!isEditedKey(editedProperty_, key)) {
        return;
    }
    const qsizetype t = value.indexOf(QLatin1Char('T'));
    if (t >= 0) {
        timePart_ = value.mid(t + 1);
    }
}

void ScreenSetDate::savePressed()
{
    if (editedProperty_ == nullptr || timePart_.isEmpty()) {
        return;
    }
    if (!QDate(yearWheel_->value(), monthWheel_->value(), dayWheel_->value()).isValid()) {
        return;
    }
    writeProperty(*editedProperty_, yearWheel_->text() + QLatin1Char('-') + monthWheel_->text() +
                                        QLatin1Char('-') + dayWheel_->text() + QLatin1Char('T') + timePart_);
    hideMe();
}
