#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>

#include "System/DeviceFactory.hpp"
#include "core/MenuStartup.hpp"
#include "core/MenuWiring.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Manager.hpp"
#include "core/UidEepromAccess.hpp"
#include "core/VariantManager.hpp"

int main(int argc, char* argv[])
{
    installDeviceFactory();
    QApplication application(argc, argv);
    initPropertyCatalogue();
    VariantManager::instance();
    UidEepromAccess::instance();
    disableFramebufferGlobalAlpha();

    FrontLayoutSearch search;
    search.wait = [](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); };
    // The button panel's layout id; the search has logged it.
    const int layout = findFrontLayout(UidEepromAccess::instance(), search);
    static_cast<void>(layout);

    application.setStyleSheet(QStringLiteral("*{ background-color: black}"));
    for (const char* font : {"qt-base/font/Roboto-Bold-Velmo.ttf", "qt-base/font/Roboto-Medium-Velmo.ttf",
                             "qt-base/font/Roboto-Regular-Velmo.ttf", "qt-base/font/Roboto-Light-Velmo.ttf",
                             "qt-base/font/fontawesome-webfont.ttf"}) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    }
    Qx3Manager& qx3 = Qx3Manager::instance();
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    MenuObjects objects;
    objects.qx3 = &qx3;
    objects.variant = &VariantManager::instance();
    wireMenu(objects);
    qx3.connectToServer();
    return application.exec();
}
