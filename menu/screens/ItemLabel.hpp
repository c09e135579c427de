#pragma once

#include "screens/InterfaceItem.hpp"
#include "screens/StyledLabel.hpp"

// A label that is an item: hovered and selected through its group, optionally taking the keys
// while selected.
class ItemLabel : public StyledLabel, public InterfaceItem {
    Q_OBJECT
    Q_INTERFACES(InterfaceItem)
public:
    ItemLabel(QWidget* parent, bool showsSelection, bool takesFocus);

    void setNormal() override;
    void setHovered() override;
    void setSelected() override;
    // Leaves the selection: gives the keys back when it took them; chosen reports a choice.
    void deselect(bool chosen);

    bool showsSelection() const { return showsSelection_; }
    bool takesFocus() const { return takesFocus_; }

signals:
    void signalNormaled();
    void signalHovered();
    void signalSelected();
    void signalDeselected();
    void signalChosen();

private:
    bool showsSelection_;
    bool takesFocus_;
};
