/*
 * Keeps one process-wide stack of shown screens, top last, and a separate stack of keyboard-focus
 * owners. show pushes a screen and lets it slide in over the previous top. hide pops only the top
 * and slides it out toward the screen below. forget removes a dying object from both stacks
 * wherever it sits. popFocus hands focus back to the owner below the one popped.
 */
#include "screens/NavigationManager.hpp"

#include <algorithm>

#include "screens/Screen.hpp"

NavigationManager& NavigationManager::instance()
{
    static NavigationManager manager;
    return manager;
}

Screen* NavigationManager::top() const
{
    return screens_.isEmpty() ? nullptr : screens_.last();
}

void NavigationManager::show(Screen* screen)
{
    // Showing the current top again does nothing, so the same screen is never pushed twice in a
    // row.
    if (screen == nullptr || top() == screen) {
        return;
    }
    Screen* previous = top();
    screens_.append(screen);
    screen->slideIn(previous);
}

void NavigationManager::hide(Screen* screen)
{
    // The only screen stays: there is nothing below it to uncover.
    if (screen == nullptr || top() != screen || screens_.size() < 2) {
        return;
    }
    screens_.removeLast();
    screen->slideOut(screens_.last());
}

void NavigationManager::pushFocus(QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    widget->setFocus(Qt::OtherFocusReason);
    focus_.append(widget);
}

void NavigationManager::popFocus(QWidget* widget)
{
    // Only the current focus owner can pop; a pop by any other widget is ignored.
    if (focus_.isEmpty() || focus_.last() != widget) {
        return;
    }
    focus_.removeLast();
    if (!focus_.isEmpty()) {
        focus_.last()->setFocus(Qt::OtherFocusReason);
    }
}

void NavigationManager::forget(QObject* object)
{
    screens_.erase(std::remove_if(screens_.begin(), screens_.end(),
                                  [object](Screen* s) { return static_cast<QObject*>(s) == object; }),
                   screens_.end());
    focus_.erase(std::remove_if(focus_.begin(), focus_.end(),
                                [object](QWidget* w) { return static_cast<QObject*>(w) == object; }),
                 focus_.end());
}

void NavigationManager::clear()
{
    screens_.clear();
    focus_.clear();
}

void NavigationManager::connectionStateChanged(bool connected)
{
    if (connected && !screens_.isEmpty()) {
        screens_.last()->reactivate();
    }
}
