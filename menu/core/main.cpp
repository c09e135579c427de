#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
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
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/ScreenWiring.hpp"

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
    NavigationManager::instance();
    Qx3Manager& qx3 = Qx3Manager::instance();
    // The start-up text is on the display while the screens are built.
    Pool& pool = Pool::instance();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    pool.buildScreens();

    MenuObjects objects;
    objects.qx3 = &qx3;
    objects.variant = &VariantManager::instance();
    objects.presetManager = &PresetManager::instance();
    objects.controlLockFilter = &controlLockFilter;
    objects.frontLogic = &frontLogic;
    attachScreenRows(objects, pool);
    wireMenu(objects);
    qx3.connectToServer();
    const int result = application.exec();
    // The window and its screens go while the application exists; the preset lists hold the
    // preset manager, so they go first. Then, by the order of the locals: the key filter, the
    // button logic, the encoder and the application.
    Pool::destroy();
    PresetManager::destroy();
    application.removeEventFilter(&controlLockFilter);
    return result;
}
