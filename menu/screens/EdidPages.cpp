/*
 * Builds the EDID menu page and its View page; each row of the View page opens the pool's EDID
 * viewer on one slot group.
 */
#include "screens/EdidPages.hpp"

#include "core/PropertyCatalogue.hpp"
#include "screens/EdidScreens.hpp"
#include "screens/Pool.hpp"

ScreenEdid::ScreenEdid(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    addEntry(QStringLiteral("View"), new ScreenEdidView(parent, qx3));
    addEntry(QStringLiteral("Switch"), Pool::edidSwitcherScreen);
    addEntry(QStringLiteral("Save"), Pool::edidSaverScreen);
    enableBack();
}

ScreenEdidView::ScreenEdidView(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    const struct {
        const char* caption;
        Qx3Property* property;
        const QString* prefix;
    } kinds[] = {
        {"Factory EDIDs", &factorySlots_, &edidFactoryPrefix},
        {"Last Attached EDIDs", &dynamicSlots_, &edidDynamicPrefix},
        {"User EDIDs", &userSlots_, &edidUserPrefix},
        {"Emulated EDIDs", &emulatedSlots_, &edidEmulatedPrefix},
    };
    // Each row gets its own copy of the slot root property and binds it with the group's fixed
    // prefix as port id. The viewer reads the group from that row property.
    for (const auto& kind : kinds) {
        *kind.property = propEdidSlot;
        DataLine* row = addEntry(QString::fromLatin1(kind.caption), Pool::edidViewerScreen);
        row->setBoundProperty(kind.property);
        row->setPortId(*kind.prefix, true);
    }
    enableBack();
}
