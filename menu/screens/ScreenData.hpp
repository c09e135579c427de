#pragma once

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include "core/Qx3Sink.hpp"
#include "screens/Screen.hpp"

class ItemLabel;
class MyScroll;
class PropertyDisplayLabel;
class Qx3Manager;
class Qx3Property;
class QHBoxLayout;

// One row of a data page: caption, optional target screen, optional property and value widgets.
class DataLine : public QObject {
    Q_OBJECT
public:
    explicit DataLine(QObject* parent);

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption) { caption_ = caption; }
    void setCaptionText(const QString& text);
    void setPortId(const QString& portId, bool fixed);
    const QString& portId() const { return portId_; }
    bool hasFixedPortId() const { return fixedPortId_; }
    void addDisplayLabel(PropertyDisplayLabel* label);
    void addValueWidget(QWidget* widget);
    // The text reaches the first value label unconverted, once per change.
    void setValue(const QString& text);
    const QString& value() const { return value_; }
    QMap<QString, QString>& config() { return config_; }
    void setConfig(const QString& key, const QString& value) { config_.insert(key, value); }

    // Not "property": that would hide QObject::property.
    Qx3Property* boundProperty() const { return property_; }
    void setBoundProperty(Qx3Property* property) { property_ = property; }
    Screen* target() const { return target_; }
    ItemLabel* captionLabel() const { return captionLabel_; }
    ItemLabel* iconLabel() const { return iconLabel_; }
    Collection* group() const { return group_; }
    QHBoxLayout* valueBox() const { return valueBox_; }
    const QList<PropertyDisplayLabel*>& displayLabels() const { return displayLabels_; }

    // The last protocol value, kept by pages that need it.
    QString rawValue;

private:
    friend class ScreenData;

    Screen* target_ = nullptr;
    Qx3Property* property_ = nullptr;
    QString portId_;
    QString value_;
    bool fixedPortId_ = false;
    ItemLabel* captionLabel_ = nullptr;
    ItemLabel* iconLabel_ = nullptr;
    Collection* group_ = nullptr;
    QHBoxLayout* valueBox_ = nullptr;
    QList<PropertyDisplayLabel*> displayLabels_;
    QMap<QString, QString> config_;
    QString caption_;
};

// A page of rows bound to catalogue properties: while on top it reads every distinct path once
// and subscribes to every distinct node, and routes the values that arrive to the labels.
class ScreenData : public Screen, public Qx3Sink {
    Q_OBJECT
public:
    // qx3: the client to use; the process's own when null.
    explicit ScreenData(QWidget* parent, Qx3Manager* qx3 = nullptr);

    DataLine* addEntry(const QString& caption, Screen* target);
    DataLine* addPropertyEntry(const QString& caption, Qx3Property* property, Screen* target,
                               PropertyDisplayLabel* label);
    DataLine* addHeadingEntry(const QString& caption);
    DataLine* appendLine(DataLine* row, const QString& caption, Screen* target, int span);
    // Moves the value of the last row appended onto a line of its own under its caption, across
    // the caption and value columns, for a value too long to sit beside a long caption.
    void putValueBelowCaption(DataLine* row);
    void addWatchedProperty(Qx3Property* property);
    void removeEntry(const QString& caption);
    void clearEntries();
    void rebuildIndex();
    void getAll();
    void openAll();
    void closeAll();

    void refresh(bool active) override;
    // The encoder scrolls the rows when the cursor cannot move, so rows that cannot be hovered
    // (display-only ones, or all of a page's rows) can still be brought into view.
    void keyPressEvent(QKeyEvent* event) override;
    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;
    virtual void setPortId(const QString& portId);
    virtual void noteAbsentItem(const QString& key, const QString& value);
    virtual void updateValue(const QString& key, const QString& value);

    const QList<DataLine*>& entries() const { return entries_; }
    const QVector<int>& absentItems() const { return absentItems_; }
    MyScroll* scroll() const { return scroll_; }
    // The labels a value for the path reaches.
    QList<PropertyDisplayLabel*> labelsFor(const QString& path) const { return labelsByPath_.values(path); }
    qsizetype indexedLabelCount() const { return labelsByPath_.size(); }

public slots:
    void clicked(QObject* row);
    void childFinished();

private:
    void requestOnce(char kind, QSet<QString>& done, Qx3Property* property);
    void detachRow(DataLine* row);
    void deleteRow(DataLine* row);

    QList<DataLine*> entries_;
    QVector<int> absentItems_;
    MyScroll* scroll_;
    QList<Qx3Property*> watchedProperties_;
    QMultiMap<QString, PropertyDisplayLabel*> labelsByPath_;
};
