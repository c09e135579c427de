#pragma once

#include <QList>
#include <QObject>

class InterfaceItem;
class QWidget;

// The widgets of one cursor position (a row's icon and caption, say), hovered and selected
// together. Owns none of them.
class Collection : public QObject {
    Q_OBJECT
public:
    explicit Collection(QObject* parent = nullptr);

    void addWidget(QWidget* widget);
    void showItems(bool disabled);
    void hideItems();
    bool isDisabled() const { return disabled_; }
    const QList<QWidget*>& widgets() const { return widgets_; }

public slots:
    void normal();
    void hover();
    void select();

private:
    QList<InterfaceItem*> items_;
    QList<QWidget*> widgets_;
    bool disabled_ = false;
};

// The cursor over a page's groups, skipping disabled ones and stopping at both ends.
class CollectionList {
public:
    void addItem(Collection* group);
    void insertItem(Collection* before, Collection* group);
    void reset();
    void previous();
    void next();
    void select();
    void enableItem(Collection* group, bool displayOnly);
    void disableItem(Collection* group);
    void remove(Collection* group);

    // The hovered group, or null.
    Collection* current() const;
    const QList<Collection*>& items() const { return items_; }

private:
    bool contains(Collection* group) const;

    QList<Collection*> items_;
    qsizetype cursor_ = 0;
};
