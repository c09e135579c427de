#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include "screens/Collection.hpp"
#include "screens/MyWidget.hpp"

class ItemLabel;
class QBoxLayout;
class QHBoxLayout;
class QPropertyAnimation;
class QVBoxLayout;
class StyledLabel;

// One full-display page: title, content, and a bottom bar with Back and Save. Shown and removed
// through NavigationManager, sliding in from the right.
class Screen : public MyWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent);
    ~Screen() override;

    virtual void setTitle(const QString& title);
    virtual void refresh(bool active);
    void reactivate();

    void enableSave();
    void enableBack();
    void disableEscape();

    // The process-wide count of pages still waiting for their values.
    void addPendingScreen();
    void pendingScreenDone();
    static unsigned pendingEntries();

    void slideIn(Screen* previous);
    void slideOut(Screen* next);

    const QString& title() const { return title_; }
    StyledLabel* titleLabel() const { return titleLabel_; }
    CollectionList& items() { return items_; }
    QPropertyAnimation* slideAnimation() const { return animation_; }
    Collection* saveItem() const { return saveItem_; }
    Collection* backItem() const { return backItem_; }
    ItemLabel* saveText() const { return saveText_; }
    ItemLabel* backText() const { return backText_; }

    // The slide's length for screens made from now on (300 ms unless a test shortens it).
    static void setSlideDurationMs(int ms);
    static int slideDurationMs();

    static constexpr int Width = 320;
    static constexpr int Height = 240;

signals:
    void pendingEntriesFinished();

public slots:
    void showMe();
    void hideMe();
    virtual void savePressed();
    virtual void backPressed();
    void keyPressEvent(QKeyEvent* event) override;
    void animationFinished();

protected:
    QVBoxLayout* mainLayout_;
    QVBoxLayout* titleLayout_;
    QHBoxLayout* contentLayout_;
    QHBoxLayout* bottomLayout_;

private:
    void animateTo(const QRect& geometry);

    CollectionList items_;
    bool escapeBlocked_ = false;
    QString title_;
    StyledLabel* titleLabel_;
    QPropertyAnimation* animation_;
    QRect shownGeometry_{0, 0, Width, Height};
    QRect hiddenGeometry_{Width, 0, Width, Height};
    QPointer<QWidget> widgetToHide_;
    ItemLabel* saveIcon_;
    ItemLabel* saveText_;
    ItemLabel* backIcon_;
    ItemLabel* backText_;
    Collection* saveItem_;
    Collection* backItem_;
};
