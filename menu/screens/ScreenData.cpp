/*
 * Builds data pages as grids of rows, each a DataLine holding an icon, a caption, an optional
 * target page, an optional property and a box of value widgets. Rows are appended to the scroll
 * area's grid and their groups join the cursor list; selecting a caption runs clicked, which
 * prepares the row's target and shows it. Values reach labels only through labelsByPath_, which
 * rebuildIndex fills from the rows' bound properties and setPortId rebuilds after paths change.
 * refresh(true) reads each distinct path and opens each distinct node once, and refresh(false)
 * closes them. Removing rows detaches them from grid, cursor and index before their widgets are
 * deleted.
 */
#include "screens/ScreenData.hpp"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRegularExpression>
#include <algorithm>

#include "core/PresetManager.hpp"
#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "screens/EdidScreens.hpp"
#include "screens/Games.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/MyScroll.hpp"
#include "screens/PresetDialogs.hpp"
#include "screens/PresetScreens.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenSlider.hpp"
#include "screens/ScreenWheelEditors.hpp"
#include "screens/Style.hpp"

DataLine::DataLine(QObject* parent) : QObject(parent)
{
}

// Changes only the shown text; caption() keeps the text used for lookups, titles and removal.
void DataLine::setCaptionText(const QString& text)
{
    if (captionLabel_ != nullptr) {
        captionLabel_->setText(text);
    }
}

// Stored on the row and, when a property is bound, passed on to it; ScreenData::setPortId leaves
// rows marked fixed alone.
void DataLine::setPortId(const QString& portId, bool fixed)
{
    portId_ = portId;
    fixedPortId_ = fixed;
    if (property_ != nullptr) {
        property_->setPortId(portId, fixed);
    }
}

void DataLine::addDisplayLabel(PropertyDisplayLabel* label)
{
    displayLabels_.append(label);
    addValueWidget(label);
}

void DataLine::addValueWidget(QWidget* widget)
{
    // A row without a value box, or a null widget, adds nothing.
    if (valueBox_ == nullptr || widget == nullptr) {
        return;
    }
    // An empty box takes the widget directly; otherwise it goes before the box's last item. A
    // stretch is then appended, and the widget also joins the row's group.
    if (valueBox_->count() == 0) {
        valueBox_->addWidget(widget);
    } else {
        valueBox_->insertWidget(valueBox_->count() - 1, widget);
    }
    valueBox_->addStretch(1);
    group_->addWidget(widget);
}

void DataLine::setValue(const QString& text)
{
    // Unchanged text is ignored; a row without display labels only records it.
    if (text == value_) {
        return;
    }
    value_ = text;
    if (!displayLabels_.isEmpty()) {
        displayLabels_.first()->setText(text);
    }
}

ScreenData::ScreenData(QWidget* parent, Qx3Manager* qx3) : Screen(parent), Qx3Sink(qx3)
{
    scroll_ = new MyScroll(this);
    // Column 0 holds the icons at natural width; columns 1 to 3 share the rest evenly.
    for (int column = 1; column <= 3; ++column) {
        scroll_->grid()->setColumnStretch(column, 1);
    }
    contentLayout_->addWidget(scroll_);
    contentLayout_->setContentsMargins(10, 0, 3, 0);
    mainLayout_->addLayout(titleLayout_);
    mainLayout_->addLayout(contentLayout_);
    mainLayout_->addLayout(bottomLayout_);
}

DataLine* ScreenData::addEntry(const QString& caption, Screen* target)
{
    auto* row = new DataLine(this);
    if (target != nullptr) {
        // This page re-emits the target's pendingEntriesFinished, so the signal climbs through
        // each parent page.
        connect(target, &Screen::pendingEntriesFinished, this, &ScreenData::childFinished);
    }
    return appendLine(row, caption, target, 1);
}

DataLine* ScreenData::addPropertyEntry(const QString& caption, Qx3Property* property, Screen* target,
                                       PropertyDisplayLabel* label)
{
    DataLine* row = addEntry(caption, target);
    row->property_ = property;
    // A plain PropertyDisplayLabel is made when the caller supplies none. The label enters
    // labelsByPath_ only at the next rebuildIndex, so values for its path are not shown before
    // then.
    if (label == nullptr) {
        label = new PropertyDisplayLabel(this);
    }
    label->setBoundProperty(property);
    row->addDisplayLabel(label);
    return row;
}

DataLine* ScreenData::addHeadingEntry(const QString& caption)
{
    // Headings have no target, so they get the circle icon, and their caption spans two columns.
    DataLine* row = appendLine(new DataLine(this), caption, nullptr, 2);
    row->captionLabel_->setStyleSheet(QString::fromLatin1(Style::HeadingCaption));
    row->captionLabel_->setFixedWidth(270);
    return row;
}

DataLine* ScreenData::appendLine(DataLine* row, const QString& caption, Screen* target, int span)
{
    auto* icon = new ItemLabel(this, false, false);
    auto* captionLabel = new ItemLabel(this, false, false);
    auto* group = new Collection(this);
    auto* valueBox = new QHBoxLayout();
    // A row with a target page shows a chevron; one without shows a circle.
    if (target == nullptr) {
        icon->setText(Glyph::text(Glyph::Circle));
        icon->setStyleSheet(QString::fromLatin1(Style::ValueRowIcon));
    } else {
        icon->setText(Glyph::text(Glyph::ChevronRight));
        icon->setStyleSheet(QString::fromLatin1(Style::MenuRowIcon));
    }
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    captionLabel->setText(caption);
    captionLabel->setStyleSheet(QString::fromLatin1(Style::RowCaption));

    row->target_ = target;
    row->captionLabel_ = captionLabel;
    row->iconLabel_ = icon;
    row->group_ = group;
    row->valueBox_ = valueBox;
    row->setCaption(caption);
    entries_.append(row);

    // The row's group enters the cursor list through insertItem with the Save item as reference;
    // icon and caption are its members.
    items().insertItem(saveItem(), group);
    group->addWidget(icon);
    group->addWidget(captionLabel);

    QGridLayout* grid = scroll_->grid();
    // The last grid row is the spare stretching one: the row takes it and the stretch moves down.
    // With rowCount 5 the row goes to row 4 and row 5 stretches; max keeps an empty grid at row 0.
    const int r = std::max(0, grid->rowCount() - 1);
    grid->setRowStretch(r, 0);
    grid->addWidget(icon, r, 0, Qt::Alignment());
    grid->addWidget(captionLabel, r, 1, 1, span, Qt::Alignment());
    grid->addLayout(valueBox, r, 2, Qt::Alignment());
    grid->setRowStretch(r + 1, 1);

    connect(captionLabel, &ItemLabel::signalHovered, scroll_, &MyScroll::hoverEvent);
    // One connection per row stands in for a signal mapper.
    connect(captionLabel, &ItemLabel::signalSelected, this, [this, row] { clicked(row); });
    scroll_->inner()->adjustSize();
    return row;
}

void ScreenData::addWatchedProperty(Qx3Property* property)
{
    watchedProperties_.append(property);
}

void ScreenData::detachRow(DataLine* row)
{
    // Its labels go with it: no later value may reach them through the index.
    for (PropertyDisplayLabel* label : row->displayLabels_) {
        // Every index entry pointing at the label is erased; erase returns the following iterator,
        // so the walk continues from there.
        for (auto it = labelsByPath_.begin(); it != labelsByPath_.end();) {
            it = it.value() == label ? labelsByPath_.erase(it) : std::next(it);
        }
    }
    // Dropping the caption's connections stops clicks and hovers from reaching this page or the
    // scroll area for a row that is going away.
    disconnect(row->captionLabel_, nullptr, this, nullptr);
    disconnect(row->captionLabel_, nullptr, scroll_, nullptr);
    QGridLayout* grid = scroll_->grid();
    grid->removeWidget(row->iconLabel_);
    grid->removeWidget(row->captionLabel_);
    grid->removeItem(row->valueBox_);
    // Detaching only unlinks the row; deleteRow frees it.
    items().remove(row->group_);
}

void ScreenData::putValueBelowCaption(DataLine* row)
{
    QGridLayout* grid = scroll_->grid();
    // A null row, or one whose value box is not in this grid, leaves the layout as it is.
    const int index = row == nullptr ? -1 : grid->indexOf(row->valueBox_);
    if (index < 0) {
        return;
    }
    int line = 0;
    int column = 0;
    int lines = 0;
    int columns = 0;
    grid->getItemPosition(index, &line, &column, &lines, &columns);
    // The last row sits at rowCount - 2 because the spare stretching row follows it. With the last
    // row at 4, the value moves to row 5 across columns 1 to 3, and row 6 becomes the stretch.
    if (line != grid->rowCount() - 2) {
        return; // only the last row has a free grid line below it
    }
    grid->removeItem(row->valueBox_);
    grid->addLayout(row->valueBox_, line + 1, 1, 1, 3, Qt::Alignment());
    grid->setRowStretch(line + 1, 0);
    grid->setRowStretch(line + 2, 1);
    scroll_->inner()->adjustSize();
}

void ScreenData::deleteRow(DataLine* row)
{
    // Deletes every widget in the value box, display labels included, along with the layout items;
    // a stretch item has no widget, so only the item goes.
    while (QLayoutItem* item = row->valueBox_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    delete row->iconLabel_;
    delete row->captionLabel_;
    delete row->group_;
    delete row->valueBox_;
    delete row;
}

void ScreenData::removeEntry(const QString& caption)
{
    // Only the first row with that caption is removed; no match does nothing.
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&caption](DataLine* row) { return row->caption() == caption; });
    if (found == entries_.end()) {
        return;
    }
    DataLine* row = *found;
    // Detached and dropped from entries_ before its widgets are deleted.
    detachRow(row);
    entries_.erase(found);
    deleteRow(row);
    scroll_->inner()->adjustSize();
}

void ScreenData::clearEntries()
{
    // Works from a copy, and entries_ is emptied before any row is deleted.
    const QList<DataLine*> rows = entries_;
    entries_.clear();
    for (DataLine* row : rows) {
        detachRow(row);
        deleteRow(row);
    }
    scroll_->inner()->adjustSize();
}

void ScreenData::rebuildIndex()
{
    labelsByPath_.clear();
    for (DataLine* row : std::as_const(entries_)) {
        for (PropertyDisplayLabel* label : std::as_const(row->displayLabels_)) {
            // Labels without a property are left out; one path can map to several labels.
            if (label->boundProperty() != nullptr) {
                labelsByPath_.insert(label->boundProperty()->path(), label);
            }
        }
    }
}

void ScreenData::requestOnce(char kind, QSet<QString>& done, Qx3Property* property)
{
    // Null properties and ones without a path are skipped, which covers labels with no bound
    // property.
    if (property == nullptr || !property->hasPath()) {
        return;
    }
    const QString path = property->path();
    // Gets are deduplicated by full path, and opens and closes by node path. done lasts for one
    // pass, so two different paths under one node give two gets but one open.
    const QString key = kind == 'g' ? path : Qx3Manager::nodePathOf(path);
    if (done.contains(key)) {
        return;
    }
    done.insert(key);
    // Any kind other than 'g' or 'o' closes.
    switch (kind) {
    case 'g':
        get(key);
        break;
    case 'o':
        sendOpen(key);
        break;
    default:
        Qx3Sink::close(key);
        break;
    }
}

namespace {
// Visits every display label's property, null ones included, then each watched property.
template <typename Each>
void forEachProperty(const QList<DataLine*>& rows, const QList<Qx3Property*>& watched, Each each)
{
    for (DataLine* row : rows) {
        for (PropertyDisplayLabel* label : row->displayLabels()) {
            each(label->boundProperty());
        }
    }
    for (Qx3Property* property : watched) {
        each(property);
    }
}
} // namespace

void ScreenData::getAll()
{
    QSet<QString> done;
    forEachProperty(entries_, watchedProperties_, [&](Qx3Property* p) { requestOnce('g', done, p); });
}

void ScreenData::openAll()
{
    QSet<QString> done;
    forEachProperty(entries_, watchedProperties_, [&](Qx3Property* p) { requestOnce('o', done, p); });
}

void ScreenData::closeAll()
{
    QSet<QString> done;
    forEachProperty(entries_, watchedProperties_, [&](Qx3Property* p) { requestOnce('c', done, p); });
}

void ScreenData::refresh(bool active)
{
    // Activation reads current values before opening subscriptions; deactivation only closes them.
    if (active) {
        getAll();
        openAll();
    } else {
        closeAll();
    }
}

void ScreenData::onValue(const QString& key, const QString& value)
{
    // Only initial reads are checked for an absent item; change notifications just update labels.
    updateValue(key, value);
    noteAbsentItem(key, value);
}

void ScreenData::onChange(const QString& key, const QString& value)
{
    updateValue(key, value);
}

void ScreenData::updateValue(const QString& key, const QString& value)
{
    // A label's handler may remove rows: walk a copy and skip labels that left the index.
    const QList<PropertyDisplayLabel*> labels = labelsByPath_.values(key);
    for (PropertyDisplayLabel* label : labels) {
        // A label that an earlier handler removed from the index, or one not visible, is skipped.
        if (!labelsByPath_.contains(key, label) || !label->isVisible()) {
            continue;
        }
        Qx3Property* property = label->boundProperty();
        // The property's path may have changed since indexing, so a label whose path no longer
        // equals the key is skipped.
        if (property == nullptr || property->path() != key) {
            continue;
        }
        label->setText(property->valueToText(value));
    }
}

void ScreenData::noteAbsentItem(const QString& key, const QString& value)
{
    // Only that exact value triggers the check. The first run of digits in the key is taken as the
    // item number, so a key containing 12 records 12.
    if (value != QLatin1String("0.0.0b0")) {
        return;
    }
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch match = digits.match(key);
    if (!match.hasMatch()) {
        return;
    }
    const int n = match.captured(1).toInt();
    // Each number is handled once; the first sighting clears the port id of every non-fixed row
    // and property.
    if (absentItems_.contains(n)) {
        return;
    }
    absentItems_.append(n);
    setPortId(QString());
}

void ScreenData::setPortId(const QString& portId)
{
    // Rows and properties marked fixed keep their port id.
    for (DataLine* row : std::as_const(entries_)) {
        if (!row->fixedPortId_) {
            row->setPortId(portId, false);
        }
    }
    for (DataLine* row : std::as_const(entries_)) {
        for (PropertyDisplayLabel* label : std::as_const(row->displayLabels_)) {
            Qx3Property* property = label->boundProperty();
            if (property != nullptr && !property->hasFixedPortId()) {
                property->setPortId(portId, false);
            }
        }
    }
    // Port ids change property paths, so the index is rebuilt to match them.
    rebuildIndex();
}

void ScreenData::clicked(QObject* object)
{
    auto* row = qobject_cast<DataLine*>(object);
    // Rows without a target page ignore selection.
    if (row == nullptr || row->target_ == nullptr) {
        return;
    }
    Screen* target = row->target_;
    // The target takes the row's caption as its title, then whichever setup its type supports;
    // each matching cast below is applied.
    target->setTitle(row->caption());
    Qx3Property* property = row->property_;
    if (auto* choose = qobject_cast<ScreenChoose*>(target)) {
        choose->assignProperty(property);
    }
    if (auto* slider = qobject_cast<ScreenSlider*>(target)) {
        slider->assignProperty(property);
        slider->setConfig(row->config_);
    }
    if (auto* date = qobject_cast<ScreenSetDate*>(target)) {
        date->assignProperty(property);
    }
    if (auto* ip = qobject_cast<ScreenSetIp*>(target)) {
        ip->assignProperty(property);
    }
    if (auto* time = qobject_cast<ScreenSetTime*>(target)) {
        time->assignProperty(property);
    }
    if (auto* wheel = qobject_cast<ScreenWheel*>(target)) {
        wheel->assignProperty(property);
    }
    // A data page target inherits the row's port id.
    if (auto* page = qobject_cast<ScreenData*>(target)) {
        page->setPortId(row->portId());
    }
    if (auto* viewer = qobject_cast<ScreenEdidViewer*>(target)) {
        viewer->assignProperty(property);
    }
    if (auto* load = qobject_cast<ScreenConfirmLoadPreset*>(target)) {
        load->setPreset(row->caption());
    }
    if (auto* save = qobject_cast<ScreenConfirmSavePreset*>(target)) {
        // Only a DataLinePreset row configures the save dialog, passing whether a preset with that
        // caption exists and the row's button number.
        if (auto* preset = qobject_cast<DataLinePreset*>(row)) {
            save->setPreset(row->caption(), save->presets().hasPreset(row->caption()),
                            preset->buttonNumber());
        }
    }
    if (auto* game = qobject_cast<Game2*>(target)) {
        game->reset();
    }
    target->showMe();
}

void ScreenData::childFinished()
{
    emit pendingEntriesFinished();
}

void ScreenData::keyPressEvent(QKeyEvent* event)
{
    // If the base handler moved the cursor, nothing more happens; otherwise the direction keys
    // scroll the content by one row.
    const Collection* before = items().current();
    Screen::keyPressEvent(event);
    if (items().current() != before) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_A:
    case Qt::Key_Q:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        scroll_->scrollRow(-1);
        break;
    case Qt::Key_D:
    case Qt::Key_E:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        scroll_->scrollRow(1);
        break;
    default:
        break;
    }
}
