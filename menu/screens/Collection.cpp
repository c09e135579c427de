/*
 * Groups widgets into cursor positions and walks a cursor over a page's groups. A Collection
 * shows, hides and styles its widgets together. CollectionList keeps the groups in order, with an
 * index equal to the list size when nothing is hovered; every move sets the old group back to
 * normal before hovering the new one.
 */
#include "screens/Collection.hpp"

#include <QWidget>

#include "screens/InterfaceItem.hpp"

Collection::Collection(QObject* parent) : QObject(parent)
{
}

void Collection::addWidget(QWidget* widget)
{
    // Null and repeated widgets are ignored. Only InterfaceItem widgets also join items_ and get
    // the normal, hover and select looks; any other widget is only shown and hidden.
    if (widget == nullptr || widgets_.contains(widget)) {
        return;
    }
    widgets_.append(widget);
    if (auto* item = qobject_cast<InterfaceItem*>(widget)) {
        items_.append(item);
    }
}

// A group shown with disabled true is visible but skipped by the cursor; enableItem uses this for
// display-only rows.
void Collection::showItems(bool disabled)
{
    for (QWidget* widget : widgets_) {
        widget->setVisible(true);
    }
    disabled_ = disabled;
}

void Collection::hideItems()
{
    for (QWidget* widget : widgets_) {
        widget->setVisible(false);
    }
    disabled_ = true;
}

void Collection::normal()
{
    for (InterfaceItem* item : items_) {
        item->setNormal();
    }
}

void Collection::hover()
{
    for (InterfaceItem* item : items_) {
        item->setHovered();
    }
}

void Collection::select()
{
    // A member's selection may end in a handler that changes the group: walk a copy.
    const QList<InterfaceItem*> items = items_;
    for (InterfaceItem* item : items) {
        item->setSelected();
    }
}

Collection* CollectionList::current() const
{
    return cursor_ < items_.size() ? items_[cursor_] : nullptr;
}

bool CollectionList::contains(Collection* group) const
{
    return group != nullptr && items_.lastIndexOf(group) >= 0;
}

void CollectionList::addItem(Collection* group)
{
    if (group == nullptr) {
        return;
    }
    if (Collection* now = current()) {
        now->normal();
    }
    items_.append(group);
    // Parking the cursor past the end makes reset hover the first enabled group, wherever the
    // cursor was before.
    cursor_ = items_.size();
    reset();
}

void CollectionList::insertItem(Collection* before, Collection* group)
{
    if (group == nullptr) {
        return;
    }
    if (Collection* now = current()) {
        now->normal();
    }
    // A before group that is not in the list, null included, turns this into an append.
    const qsizetype at = items_.indexOf(before);
    if (at < 0) {
        items_.append(group);
    } else {
        items_.insert(at, group);
    }
    cursor_ = items_.size();
    reset();
}

void CollectionList::reset()
{
    if (Collection* now = current()) {
        now->normal();
    }
    cursor_ = items_.size();
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (!items_[i]->isDisabled()) {
            cursor_ = i;
            items_[i]->hover();
            return;
        }
    }
}

void CollectionList::next()
{
    Collection* now = current();
    if (now == nullptr) {
        return;
    }
    now->normal();
    // If no enabled group follows, the cursor stays put and the same group is hovered again, so
    // the walk stops at the end instead of wrapping.
    for (qsizetype i = cursor_ + 1; i < items_.size(); ++i) {
        if (!items_[i]->isDisabled()) {
            cursor_ = i;
            break;
        }
    }
    items_[cursor_]->hover();
}

void CollectionList::previous()
{
    Collection* now = current();
    if (now == nullptr) {
        return;
    }
    now->normal();
    for (qsizetype i = cursor_ - 1; i >= 0; --i) {
        if (!items_[i]->isDisabled()) {
            cursor_ = i;
            break;
        }
    }
    items_[cursor_]->hover();
}

void CollectionList::select()
{
    if (Collection* now = current()) {
        now->select();
    }
}

void CollectionList::enableItem(Collection* group, bool displayOnly)
{
    if (!contains(group)) {
        return;
    }
    group->showItems(displayOnly);
    // Enabling a group while nothing is hovered, for example after every group was disabled, puts
    // the cursor on the first enabled group.
    if (current() == nullptr) {
        reset();
    }
}

void CollectionList::disableItem(Collection* group)
{
    if (!contains(group)) {
        return;
    }
    // The cursor leaves the group first: forward if an enabled group follows, otherwise back. If
    // neither exists, the hidden group is still current, and reset then finds no enabled group and
    // clears the cursor.
    if (current() == group) {
        next();
        if (current() == group) {
            previous();
        }
    }
    group->hideItems();
    if (current() == group) {
        reset();
    }
}

void CollectionList::remove(Collection* group)
{
    if (group == nullptr) {
        return;
    }
    if (current() == group) {
        previous();
    }
    items_.removeAll(group);
}
