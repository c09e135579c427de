/*
 * Builds the main menu as six entries in a fixed order. Each entry is a screen made here with the
 * same parent and core connection, and the variant manager goes to the screens that take one.
 */
#include "screens/ScreenRoot.hpp"

#include "screens/EdidPages.hpp"
#include "screens/HealthPages.hpp"
#include "screens/Pool.hpp"
#include "screens/PortPages.hpp"
#include "screens/PresetScreens.hpp"
#include "screens/SystemPages.hpp"

ScreenRoot::ScreenRoot(QWidget* parent, Qx3Manager* qx3, VariantManager* variant) : ScreenData(parent, qx3)
{
    // Escape is turned off because nothing lies below the root to return to.
    disableEscape();
    addEntry(QStringLiteral("System Settings"), new ScreenSystemSettings(parent, qx3, variant));
    // One class serves both directions: the flag is true for inputs and false for outputs.
    addEntry(QStringLiteral("Input Ports"), new ScreenInOutPorts(parent, true, qx3, variant));
    addEntry(QStringLiteral("Output Ports"), new ScreenInOutPorts(parent, false, qx3, variant));
    addEntry(QStringLiteral("EDID"), new ScreenEdid(parent, qx3));
    addEntry(QStringLiteral("Health"), new ScreenHealth(parent, qx3, variant));
    // The preset lists wait for the frame: their end of waiting reaches the pool through here.
    addEntry(QStringLiteral("Presets"),
             new ScreenPreset(parent, Pool::loadPresetScreen, Pool::savePresetScreen, qx3));
}
