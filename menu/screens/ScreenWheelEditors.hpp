#pragma once

#include <array>

#include "core/Qx3Sink.hpp"
#include "screens/Screen.hpp"

class ItemWheelListLabel;
class ItemWheelRangeLabel;
class Qx3Manager;
class Qx3Property;

// The editor of an IPv4 address: one wheel per octet, written with Save.
class ScreenSetIp : public Screen, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenSetIp(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void assignProperty(Qx3Property* property) { editedProperty_ = property; }
    Qx3Property* editedProperty() const { return editedProperty_; }
    // Octet 0 is the address's first.
    ItemWheelRangeLabel* octetWheel(int octet) const { return octetWheels_[static_cast<size_t>(3 - octet)]; }

    void refresh(bool active) override;
    void onValue(const QString& key, const QString& value) override;

public slots:
    void savePressed() override;

private:
    Qx3Property* editedProperty_ = nullptr;
    // From the fourth octet to the first.
    std::array<ItemWheelRangeLabel*, 4> octetWheels_{};
};

// One value out of the property's list on a single wheel; choosing writes and stays.
class ScreenWheel : public Screen, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenWheel(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void assignProperty(Qx3Property* property);
    ItemWheelListLabel* wheel() const { return wheel_; }

    void refresh(bool active) override;
    void onValue(const QString& key, const QString& value) override;

public slots:
    void chosen();

private:
    Qx3Property* editedProperty_ = nullptr;
    ItemWheelListLabel* wheel_;
};

// The device clock's time of day. The clock's own notifications (every second) only keep the
// date half current, so the user's edit is never overwritten.
class ScreenSetTime : public Screen, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenSetTime(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void assignProperty(Qx3Property* property) { editedProperty_ = property; }
    ItemWheelRangeLabel* hourWheel() const { return hourWheel_; }
    ItemWheelRangeLabel* minuteWheel() const { return minuteWheel_; }
    ItemWheelRangeLabel* secondWheel() const { return secondWheel_; }
    const QString& datePart() const { return datePart_; }

    void refresh(bool active) override;
    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;

public slots:
    void savePressed() override;

private:
    Qx3Property* editedProperty_ = nullptr;
    ItemWheelRangeLabel* hourWheel_;
    ItemWheelRangeLabel* minuteWheel_;
    ItemWheelRangeLabel* secondWheel_;
    QString datePart_;
};

// The device clock's date; the twin of ScreenSetTime.
class ScreenSetDate : public Screen, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenSetDate(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void assignProperty(Qx3Property* property) { editedProperty_ = property; }
    ItemWheelRangeLabel* yearWheel() const { return yearWheel_; }
    ItemWheelRangeLabel* monthWheel() const { return monthWheel_; }
    ItemWheelRangeLabel* dayWheel() const { return dayWheel_; }
    const QString& timePart() const { return timePart_; }

    void refresh(bool active) override;
    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;

public slots:
    void savePressed() override;

private:
    Qx3Property* editedProperty_ = nullptr;
    ItemWheelRangeLabel* yearWheel_;
    ItemWheelRangeLabel* monthWheel_;
    ItemWheelRangeLabel* dayWheel_;
    QString timePart_;
};
