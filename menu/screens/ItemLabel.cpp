/*
 * Each item state sets the label's "state" style property and emits the matching signal. Selecting
 * pushes the label onto the navigation focus stack only when it both shows selection and takes
 * focus. Deselecting pops it under the same condition, so every push has its pop.
 */
#include "screens/ItemLabel.hpp"

#include "screens/NavigationManager.hpp"

ItemLabel::ItemLabel(QWidget* parent, bool showsSelection, bool takesFocus)
    : StyledLabel(parent), showsSelection_(showsSelection), takesFocus_(takesFocus)
{
    // A new label starts in the normal state and announces it, as setNormal does.
    setStyleProperty("state", QStringLiteral("normal"));
    emit signalNormaled();
}

void ItemLabel::setNormal()
{
    setStyleProperty("state", QStringLiteral("normal"));
    emit signalNormaled();
}

void ItemLabel::setHovered()
{
    setStyleProperty("state", QStringLiteral("hovered"));
    emit signalHovered();
}

void ItemLabel::setSelected()
{
    if (showsSelection_) {
        setStyleProperty("state", QStringLiteral("selected"));
        if (takesFocus_) {
            NavigationManager::instance().pushFocus(this);
        }
    }
    emit signalSelected();
}

void ItemLabel::deselect(bool chosen)
{
    if (showsSelection_ && takesFocus_) {
        NavigationManager::instance().popFocus(this);
    }
    if (chosen) {
        emit signalChosen();
    }
    emit signalDeselected();
}
