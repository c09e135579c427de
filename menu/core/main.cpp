#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>
#include <array>

#include "System/DeviceFactory.hpp"
#include "core/ControlLockFilter.hpp"
#include "core/FrontLogic.hpp"
#include "core/MenuStartup.hpp"
#include "core/MenuWiring.hpp"
#include "core/PanelDevices.hpp"
#include "core/PresetManager.hpp"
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
    RotaryEncoderHandler encoder(QStringLiteral("/dev/input/event0"));
    // Never deleted: the layouts hold them until the process ends.
    const std::array<ControlPanelHandler*, 3> panels{
        new ControlPanelHandler(QStringLiteral("/dev/input/event2"), 0),
        new ControlPanelHandler(QStringLiteral("/dev/input/event3"), 40),
        new ControlPanelHandler(QStringLiteral("/dev/input/event4"), 80),
    };
    UidEepromAccess::instance();
    FrontLogic frontLogic({panels[0], panels[1], panels[2]});
    disableFramebufferGlobalAlpha();

    FrontLayoutSearch search;
    search.wait = [](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); };
    // The button panel's layout id; the search has logged it.
    frontLogic.setLayout(findFrontLayout(UidEepromAccess::instance(), search));
    ControlLockFilter controlLockFilter(&frontLogic);
    application.installEventFilter(&controlLockFilter);

    application.setStyleSheet(QStringLiteral("*{ background-color: black}"));
    for (const char* font : {"qt-base/font/Roboto-Bold-Velmo.ttf", "qt-base/font/Roboto-Medium-Velmo.ttf",
                             "qt-base/font/Roboto-Regular-Velmo.ttf", "qt-base/font/Roboto-Light-Velmo.ttf",
                             "qt-base/font/fontawesome-webfont.ttf"}) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    }
    Qx3Manager& qx3 = Qx3Manager::instance();
    // Until the screens exist: a black display that holds the focus, so posted keys have a receiver.
    QWidget placeholder;
    placeholder.resize(320, 240);
    placeholder.setFocusPolicy(Qt::StrongFocus);
    placeholder.show();
    placeholder.setFocus();
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    MenuObjects objects;
    objects.qx3 = &qx3;
    objects.variant = &VariantManager::instance();
    objects.presetManager = &PresetManager::instance();
    objects.controlLockFilter = &controlLockFilter;
    objects.frontLogic = &frontLogic;
    wireMenu(objects);
    qx3.connectToServer();
    const int result = application.exec();
    PresetManager::destroy();
    application.removeEventFilter(&controlLockFilter);
    return result;
}
