#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <ostream>

class QApplication;

// The menu's screens in a test process: one QApplication (offscreen unless QT_QPA_PLATFORM
// names another platform), run in <build>/menu with the menu's fonts and application style.
namespace ScreenTesting {
// Makes the application on first use; later calls return it.
QApplication& app();
// The ids the five font registrations returned, in the menu's order.
const QList<int>& fontIds();
// <build>/screenshots
QString screenshotDir();
// Renders the widget (layouts settled first) to <build>/screenshots/<name>.png; the path, or
// an empty text when it could not be written.
QString grabPng(QWidget* widget, const QString& name);
// Delivers posted events (layout, polish) without waiting for anything.
void settle();
} // namespace ScreenTesting

// The display's stand-in: a frameless 320x240 window that screens are made in.
class HostWindow : public QWidget {
public:
    HostWindow();
};

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '[' << texts.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}
