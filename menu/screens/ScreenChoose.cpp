/*
 * Shows one line per choice of a bound property, marks the line matching the device's current
 * value, and writes a choice as soon as its line is selected. assignProperty prepares the lines,
 * reusing those made for an earlier property and creating more only when the new list is longer.
 * refresh then subscribes to the property's node and reads its value. onValue and onChange convert
 * the raw value to text, and updateValue moves the mark from the previous text's line to the new
 * one.
 */
#include "screens/ScreenChoose.hpp"

#include <QBoxLayout>
#include <QGridLayout>

#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/MyScroll.hpp"
#include "screens/Style.hpp"

ScreenChoose::ScreenChoose(QWidget* parent, Qx3Manager* qx3) : Screen(parent), Qx3Sink(qx3)
{
    scroll_ = new MyScroll(this);
    contentLayout_->addWidget(scroll_);
    contentLayout_->setContentsMargins(10, 0, 3, 0);
    // The page stacks title, scrollable choices and bottom bar; of the two bottom items only Back
    // is enabled.
    mainLayout_->addLayout(titleLayout_);
    mainLayout_->addLayout(contentLayout_);
    mainLayout_->addLayout(bottomLayout_);
    enableBack();
}

void ScreenChoose::addLine()
{
    auto* icon = new ItemLabel(scroll_->inner(), false, false);
    icon->setStyleSheet(QString::fromLatin1(Style::ChoiceMarker));
    icon->setFixedWidth(13);
    icon->setAlignment(Qt::AlignCenter);
    auto* text = new ItemLabel(scroll_->inner(), false, false);
    text->setStyleSheet(QString::fromLatin1(Style::ChoiceCaption));
    auto* group = new Collection(this);
    group->addWidget(icon);
    group->addWidget(text);
    lines_.append(new ChooseLine(this, icon, text, group));
    items().insertItem(saveItem(), group);

    QGridLayout* grid = scroll_->grid();
    // The grid's last row is the stretching one: the new line takes it and the stretch moves one
    // row down. With the stretch on row 3, the line goes to row 3 and row 4 stretches, keeping the
    // lines packed at the top.
    const int row = grid->rowCount() - 1;
    grid->addWidget(icon, row, 0);
    grid->addWidget(text, row, 1);
    grid->setRowStretch(row, 0);
    grid->setRowStretch(row + 1, 1);
    refreshIcon(icon);

    // The icon's glyph is derived again from its "set" property whenever the icon returns to
    // normal or is hovered.
    connect(icon, &ItemLabel::signalNormaled, this, &ScreenChoose::updateIconText);
    connect(icon, &ItemLabel::signalHovered, this, &ScreenChoose::updateIconText);
    connect(text, &ItemLabel::signalSelected, this, &ScreenChoose::selectedLabel);
    connect(text, &ItemLabel::signalHovered, scroll_, &MyScroll::hoverEvent);
}

void ScreenChoose::assignProperty(Qx3Property* property)
{
    editedProperty_ = property;
    for (ChooseLine* line : lines_) {
        // Every existing line is first disabled and unmarked, so lines beyond the new list's
        // length stay out of the cursor's reach.
        items().disableItem(line->group);
        line->iconLabel->setStyleProperty("set", false);
        line->textLabel->setStyleProperty("set", false);
        refreshIcon(line->iconLabel);
    }
    lineByText_.clear();
    const QStringList choices = property != nullptr ? property->choices() : QStringList();
    while (lines_.size() < choices.size()) {
        addLine();
    }
    for (qsizetype i = 0; i < choices.size(); ++i) {
        ChooseLine* line = lines_[i];
        // With duplicate choices the later line replaces the earlier one in lineByText_, so only
        // that line can be marked.
        lineByText_.insert(choices[i], line);
        line->textLabel->setText(choices[i]);
        items().enableItem(line->group, false);
    }
    scroll_->inner()->adjustSize();
}

void ScreenChoose::refresh(bool active)
{
    if (editedProperty_ == nullptr) {
        return;
    }
    const QString node = Qx3Manager::nodePathOf(editedProperty_->path());
    // When active, subscribes to the property's node and reads its path; when inactive, closes the
    // node subscription.
    if (active) {
        sendOpen(node);
        get(editedProperty_->path());
    } else {
        Qx3Sink::close(node);
    }
}

void ScreenChoose::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    if (editedProperty_ != nullptr) {
        updateValue(key, editedProperty_->valueToText(value));
    }
}

void ScreenChoose::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    if (editedProperty_ != nullptr) {
        updateValue(key, editedProperty_->valueToText(value));
    }
}

void ScreenChoose::markLine(const QString& text, bool set)
{
    // Empty text, or text with no line, marks nothing.
    if (text.isEmpty()) {
        return;
    }
    ChooseLine* line = lineByText_.value(text);
    if (line == nullptr) {
        return;
    }
    line->iconLabel->setStyleProperty("set", set);
    line->textLabel->setStyleProperty("set", set);
    refreshIcon(line->iconLabel);
}

void ScreenChoose::updateValue(const QString& key, const QString& text)
{
    // Only a value for the edited property's exact path moves the mark.
    if (editedProperty_ == nullptr || key != editedProperty_->path()) {
        return;
    }
    markLine(currentText_, false);
    currentText_ = text;
    markLine(currentText_, true);
}

void ScreenChoose::refreshIcon(ItemLabel* icon)
{
    const bool set = icon->property("set").toBool();
    icon->setText(Glyph::text(set ? Glyph::CheckCircle : Glyph::CircleOutline));
}

void ScreenChoose::updateIconText()
{
    if (auto* icon = qobject_cast<ItemLabel*>(sender())) {
        refreshIcon(icon);
    }
}

void ScreenChoose::selectedLabel()
{
    auto* text = qobject_cast<ItemLabel*>(sender());
    if (text != nullptr && editedProperty_ != nullptr) {
        writeProperty(*editedProperty_, text->text());
    }
}
