#pragma once

#include <functional>

class ControlLockFilter;
class CrosspointManager;
class FrontLogic;
class PresetManager;
class FrontPanelStateManager;
class OperationStateManager;
class Qx3Manager;
class UpgradeStateManager;
class VariantManager;

// The menu's long-lived objects that talk through signals. The program and the tests fill in
// what they made; wireMenu makes what is missing of the rest.
struct MenuObjects {
    Qx3Manager* qx3 = nullptr;
    VariantManager* variant = nullptr;
    // Made by wireMenu (heap, never deleted) when null, each just before its first connection.
    CrosspointManager* crosspoint = nullptr;
    FrontPanelStateManager* frontPanelState = nullptr;
    OperationStateManager* operationState = nullptr;
    UpgradeStateManager* upgradeState = nullptr;
    // The button panel: wired when given (the program gives all three; tests of the managers
    // alone leave them out).
    PresetManager* presetManager = nullptr;
    ControlLockFilter* controlLockFilter = nullptr;
    FrontLogic* frontLogic = nullptr;
    // The rows whose sender or receiver is a screen (the pool, the preset lists), made by the
    // screens' side when it reaches them in the table's order; left out when empty.
    std::function<void(int row, MenuObjects& objects)> screenRow;
};

// Connects the objects in the one order the program relies on: receivers of one signal are
// called in the order of their connections, so after a connection the variant is asked first,
// then the crosspoint, the panel state, the operation state, the update state, the presets, the
// key gate and last the button logic. Made once,
// before the client starts connecting, so the first connection reaches every receiver.
void wireMenu(MenuObjects& objects);
