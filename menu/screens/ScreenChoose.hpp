#pragma once

#include <QList>
#include <QMap>
#include <QObject>

#include "core/Qx3Sink.hpp"
#include "screens/Screen.hpp"

class ItemLabel;
class MyScroll;
class Qx3Manager;
class Qx3Property;

// One selectable line of ScreenChoose: a marker icon and the choice's text.
class ChooseLine : public QObject {
    Q_OBJECT
public:
    ChooseLine(QObject* parent, ItemLabel* icon, ItemLabel* text, Collection* lineGroup)
        : QObject(parent), iconLabel(icon), textLabel(text), group(lineGroup)
    {
    }

    ItemLabel* iconLabel;
    ItemLabel* textLabel;
    Collection* group;
};

// One value out of the property's list, written as soon as a line is selected; the current
// value's line is marked and follows the device's notifications.
class ScreenChoose : public Screen, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenChoose(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void assignProperty(Qx3Property* property);
    const QList<ChooseLine*>& lines() const { return lines_; }
    const QString& currentText() const { return currentText_; }
    MyScroll* scroll() const { return scroll_; }

    void refresh(bool active) override;
    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;
    virtual void updateValue(const QString& key, const QString& text);

public slots:
    void updateIconText();
    void selectedLabel();

private:
    void addLine();
    void markLine(const QString& text, bool set);
    static void refreshIcon(ItemLabel* icon);

    MyScroll* scroll_;
    Qx3Property* editedProperty_ = nullptr;
    QMap<QString, ChooseLine*> lineByText_;
    QList<ChooseLine*> lines_;
    QString currentText_;
};
