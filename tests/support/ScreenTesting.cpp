/*
 * Makes one QApplication for screen tests on first need, with the application style sheet and
 * fonts, and offers helpers that flush posted events and save a widget grab as PNG. HostWindow is
 * a 320x240 frameless black top-level window made active so widgets inside it can take key focus.
 */
#include "ScreenTesting.hpp"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdlib>

#include "screens/Fonts.hpp"
#include "screens/Style.hpp"

namespace {
QList<int>& ids()
{
    // Holds the font ids app() registers; fontIds calls app() first so the list is filled before
    // it is read.
    static QList<int> list;
    return list;
}
} // namespace

QApplication& ScreenTesting::app()
{
    static QApplication* application = [] {
        // offscreen is set only when the variable is unset, so a platform chosen in the
        // environment wins.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        // A failed chdir is reported but not fatal; the application is still made.
        if (::chdir(ZR2S_MENU_RUN_DIR) != 0) {
            std::perror("chdir " ZR2S_MENU_RUN_DIR);
        }
        static int argc = 1;
        static char name[] = "screens-test";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        made->setStyleSheet(QString::fromLatin1(Style::Application));
        // Fonts are registered once, with the application that needs them.
        ids() = Fonts::registerApplicationFonts();
        return made;
    }();
    return *application;
}

const QList<int>& ScreenTesting::fontIds()
{
    app();
    return ids();
}

QString ScreenTesting::screenshotDir()
{
    return QStringLiteral(ZR2S_SCREENSHOT_DIR);
}

void ScreenTesting::settle()
{
    // Delivers events posted so far, such as deferred widget updates, without waiting for new
    // ones.
    QCoreApplication::sendPostedEvents();
}

QString ScreenTesting::grabPng(QWidget* widget, const QString& name)
{
    // An empty path means no widget or a directory that could not be made.
    if (widget == nullptr || !QDir().mkpath(screenshotDir())) {
        return {};
    }
    settle();
    const QString path = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

namespace {
// The application must exist before the window's QWidget part is made.
QWidget* noParentOnceTheApplicationExists()
{
    ScreenTesting::app();
    return nullptr;
}
} // namespace

// The helper runs before the QWidget base is built, so the application exists when it is.
HostWindow::HostWindow() : QWidget(noParentOnceTheApplicationExists(), Qt::FramelessWindowHint)
{
    setFixedSize(320, 240);
    setStyleSheet(QStringLiteral("background-color: black"));
    show();
    // Key focus needs an active window, which nothing activates on the offscreen platform.
    activateWindow();
    QApplication::setActiveWindow(this);
}
