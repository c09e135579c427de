#pragma once

#include <QString>

// ZR2S-menu-sim's control socket (<root>/sim/menu-control) from a test. The test's Qt event
// loop keeps running while an answer is awaited, so relays and servers of the test go on.
// The answer line without its line end; "ERR connect", "ERR timeout" or "ERR no answer" from
// here.
QString menuControl(const QString& root, const QString& line, int timeoutMs = 5000);

// The answer of "top", taken apart.
struct MenuTop {
    bool valid = false;
    QString className;
    QString title;
    QString hovered;
    QString text;
    QString message;
};
MenuTop menuTop(const QString& root);
// Renders the menu's window to <root>/screenshots/<name>.png and copies it to
// <build>/screenshots; whether both were written.
bool menuGrab(const QString& root, const QString& name);
// Presses and releases a key (a Qt key name or number); whether the menu took it.
bool menuKey(const QString& root, const QString& key);
