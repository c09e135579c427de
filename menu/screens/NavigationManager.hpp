#pragma once

#include <QList>
#include <QObject>

class QWidget;
class Screen;

// The stack of shown screens (top last) and of keyboard-focus owners.
class NavigationManager : public QObject {
    Q_OBJECT
public:
    static NavigationManager& instance();

    void show(Screen* screen);
    void hide(Screen* screen);
    void pushFocus(QWidget* widget);
    void popFocus(QWidget* widget);

    // Drops a screen or widget that is being destroyed from both stacks.
    void forget(QObject* object);

    Screen* top() const;
    const QList<Screen*>& screens() const { return screens_; }
    const QList<QWidget*>& focusOwners() const { return focus_; }
    // Empties both stacks (a test's fresh start).
    void clear();

public slots:
    void connectionStateChanged(bool connected);

private:
    NavigationManager() = default;

    QList<Screen*> screens_;
    QList<QWidget*> focus_;
};
