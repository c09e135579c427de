/*
 * Builds wheel editors for an IPv4 address, for one choice from a list, and for the time and date
 * halves of the device clock. Each reads its property with get on becoming active and fills its
 * wheels in onValue. Save, or choosing for the list, writes the string assembled from the wheel
 * texts. The clock editors also follow the property's node while on top and keep the half they do
 * not edit from onChange. Shared helpers build arrow, wheel and arrow columns and make each one a
 * cursor stop before Save.
 */
#include "screens/ScreenWheelEditors.hpp"

#include <QBoxLayout>
#include <QGridLayout>

#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemWheelLabels.hpp"
#include "screens/Style.hpp"

namespace {
// An arrow label above or below a wheel, centred with its own style.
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
    // Each group is inserted ahead of Save; the constructors here call this left to right.
    screen->items().insertItem(screen->saveItem(), group);
}

// Width is fixed per wheel and height is always 35. zeroFill is passed on: it is set for the time,
// month and day wheels and not for the octet and year wheels.
ItemWheelRangeLabel* rangeWheel(QWidget* parent, int minimum, int maximum, bool zeroFill, int width)
{
    auto* wheel = new ItemWheelRangeLabel(parent, minimum, maximum, zeroFill);
    wheel->setFixedSize(width, 35);
    return wheel;
}

// Separators go in the wheels' middle row, in the odd columns between wheel columns.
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

// Returns false for a null property, so the handlers need no separate check.
bool isEditedKey(const Qx3Property* property, const QString& key)
{
    return property != nullptr && key == property->path();
}
} // namespace

// ---------------------------------------------------------------------------------------------

ScreenSetIp::ScreenSetIp(QWidget* parent, Qx3Manager* qx3) : Screen(parent), Qx3Sink(qx3)
{
    // Wheels take the even columns 0, 2, 4, 6 and dots the odd ones. Octet 0 is stored at index 3
    // and read back through octetWheel(0), so it is the leftmost wheel.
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
    // The read is requested each time the screen becomes active; its reply fills the wheels
    // through onValue.
    if (active && editedProperty_ != nullptr) {
        get(editedProperty_->path());
    }
}

void ScreenSetIp::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    if (!isEditedKey(editedProperty_, key)) {
        return;
    }
    // Four parts move the wheels ("TBD" and the like leave them as they are); a part outside a
    // wheel's range is reported by the wheel itself.
    const QStringList parts = value.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return;
    }
    for (int octet = 0; octet < 4; ++octet) {
        octetWheel(octet)->setValue(parts[octet]);
    }
}

void ScreenSetIp::savePressed()
{
    if (editedProperty_ != nullptr) {
        QStringList parts;
        for (int octet = 0; octet < 4; ++octet) {
            // The wheels' texts are joined with dots in address order, octet 0 first.
            parts.append(octetWheel(octet)->text());
        }
        writeProperty(*editedProperty_, parts.join(QLatin1Char('.')));
    }
    // The screen hides even when no property is assigned.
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
    // Choosing writes at once; the screen has no Save, only Back.
    connect(wheel_, &ItemLabel::signalChosen, this, &ScreenWheel::chosen);
    items().insertItem(saveItem(), group);
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_, box);
    enableBack();
}

void ScreenWheel::assignProperty(Qx3Property* property)
{
    editedProperty_ = property;
    // Options are replaced on each assignment; a null property leaves the wheel with none.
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
        // The wheel's current text is written, and the screen stays up for further choices.
        writeProperty(*editedProperty_, wheel_->text());
    }
}

// ---------------------------------------------------------------------------------------------

namespace {
// The clock editors read the value once and follow its node while on top, so the half they do
// not edit stays current for the save.
void followClock(Qx3Sink& sink, const Qx3Property* property, bool active)
{
    if (property == nullptr) {
        return;
    }
    const QString node = Qx3Manager::nodePathOf(property->path());
    if (active) {
        // The value is requested before the node is opened. Deactivation closes the same node, so
        // the subscription lasts only while the screen is on top.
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
    // Hours run 0 to 23 and minutes and seconds 0 to 59, each on a 40 px wheel.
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
    // The value has the form date, T, hours:minutes:seconds; the wheels take the time half's three
    // parts.
    const QStringList halves = value.split(QLatin1Char('T'));
    // Without a T, or without three time parts, the wheels keep what they show.
    if (halves.size() < 2) {
        return;
    }
    const QStringList parts = halves[1].split(QLatin1Char(':'));
    if (parts.size() != 3) {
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
    // Only the date half is kept and the wheels are not touched. A value with no T is kept whole,
    // since split then returns it as the only part.
    datePart_ = value.split(QLatin1Char('T')).first();
}

void ScreenSetTime::savePressed()
{
    // Before the clock's first notification the date half is empty; the daemon refuses that.
    if (editedProperty_ != nullptr) {
        // The kept date half, a T, then the three wheel texts joined by colons.
        writeProperty(*editedProperty_, datePart_ + QLatin1Char('T') + hourWheel_->text() + QLatin1Char(':') +
                                            minuteWheel_->text() + QLatin1Char(':') + secondWheel_->text());
    }
    hideMe();
}

// ---------------------------------------------------------------------------------------------

ScreenSetDate::ScreenSetDate(QWidget* parent, Qx3Manager* qx3) : Screen(parent), Qx3Sink(qx3)
{
    QGridLayout* grid = wheelGrid();
    // Years run 1970 to 2100 on a wider 70 px wheel, months 1 to 12 and days 1 to 31.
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
    const QStringList halves = value.split(QLatin1Char('T'));
    if (halves.size() < 2) {
        return;
    }
    // The date half's three dash-separated parts go to year, month and day; any other count leaves
    // the wheels as they are.
    const QStringList parts = halves[0].split(QLatin1Char('-'));
    if (parts.size() != 3) {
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
    const QStringList halves = value.split(QLatin1Char('T'));
    // Unlike the time editor, a value without a T leaves the kept time half as it was.
    if (halves.size() >= 2) {
        timePart_ = halves[1];
    }
}

void ScreenSetDate::savePressed()
{
    // Before the clock's first notification nothing follows the T; the daemon refuses that.
    if (editedProperty_ != nullptr) {
        // The three wheel texts joined by dashes, a T, then the kept time half.
        writeProperty(*editedProperty_, yearWheel_->text() + QLatin1Char('-') + monthWheel_->text() +
                                            QLatin1Char('-') + dayWheel_->text() + QLatin1Char('T') +
                                            timePart_);
    }
    hideMe();
}
