#pragma once

#include <QString>

#include "screens/ScreenData.hpp"

class ItemWheelListLabel;

// The pool's shared EDID screens: browsing the slots of a group, emulating an EDID on inputs,
// copying a display's EDID into a user slot. The slot shown is chosen with a wheel; the three
// slot rows are the catalogue's own slot properties, re-targeted at the slot's node, so every
// EDID screen moves them whenever it shows a slot.
class ScreenEdidSlots : public ScreenData {
    Q_OBJECT
public:
    void refresh(bool active) override;
    void onNode(const QString& nodeLine) override;

    const QString& currentSlot() const { return currentSlot_; }
    ItemWheelListLabel* slotWheel() const { return slotWheel_; }
    ItemWheelListLabel* destinationWheel() const { return destinationWheel_; }

public slots:
    // The slot (or source) wheel moved.
    virtual void scrolled() = 0;

protected:
    // withDestination: a second wheel in a row "Destination" below the slot rows.
    ScreenEdidSlots(QWidget* parent, Qx3Manager* qx3, bool withDestination);

    // Shows the slot of the node path: its rows read it and follow its node.
    void selectSlot(const QString& path);
    void clearWheels();
    // What a node line of the answers does; id is its last non-empty part.
    virtual void nodeArrived(const QString& path, const QString& id) = 0;

private:
    ItemWheelListLabel* addWheelRow(const QString& caption);

    QString currentSlot_;
    ItemWheelListLabel* slotWheel_ = nullptr;
    ItemWheelListLabel* destinationWheel_ = nullptr;
};

// Lists the slots of the group the opening row names.
class ScreenEdidViewer : public ScreenEdidSlots {
    Q_OBJECT
public:
    explicit ScreenEdidViewer(QWidget* parent, Qx3Manager* qx3 = nullptr);

    // The row's property names the group: its node path (/EDID/F and the like).
    void assignProperty(Qx3Property* property);
    void refresh(bool active) override;
    const QString& groupPath() const { return groupPath_; }

public slots:
    void scrolled() override;

protected:
    void nodeArrived(const QString& path, const QString& id) override;

private:
    QString groupPath_;
};

// Emulates a factory, user or dynamic EDID on one emulated slot, or on all of them.
class ScreenEdidSwitcher : public ScreenEdidSlots {
    Q_OBJECT
public:
    explicit ScreenEdidSwitcher(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void refresh(bool active) override;

public slots:
    void scrolled() override;
    void savePressed() override;

protected:
    void nodeArrived(const QString& path, const QString& id) override;
};

// Copies a dynamic slot (a display's EDID) into a user slot.
class ScreenEdidSaver : public ScreenEdidSlots {
    Q_OBJECT
public:
    explicit ScreenEdidSaver(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void refresh(bool active) override;

public slots:
    void scrolled() override;
    void savePressed() override;

protected:
    void nodeArrived(const QString& path, const QString& id) override;
};
