/*
 * Builds the menu's signal graph in one fixed order. When none are given, it fills in the client
 * and variant singletons and creates any missing state manager on the heap. It connects each
 * receiver of the client's connection signal in turn, and calls the screen side's rows through the
 * screenRow callback in between, so those connections land at their place in that order. The
 * preset manager, key gate and button logic are optional: whatever is null is skipped, and without
 * the button logic the wiring stops after the key gate's rows.
 */
#include "core/MenuWiring.hpp"

#include "core/ControlLockFilter.hpp"
#include "core/CrosspointManager.hpp"
#include "core/FrontLogic.hpp"
#include "core/FrontPanelStateManager.hpp"
#include "core/OperationStateManager.hpp"
#include "core/PresetManager.hpp"
#include "core/Qx3Manager.hpp"
#include "core/UpgradeStateManager.hpp"
#include "core/VariantManager.hpp"

void wireMenu(MenuObjects& objects)
{
    // The chosen client is written back, so the caller and the screen callback see the same
    // instance.
    Qx3Manager* qx3 = objects.qx3 != nullptr ? objects.qx3 : &Qx3Manager::instance();
    objects.qx3 = qx3;
    if (objects.variant == nullptr) {
        objects.variant = &VariantManager::instance();
    }
    // The callback gets the whole MenuObjects, so a row run after a manager is made can reach that
    // manager; with no callback, every row is skipped.
    const auto screens = [&objects](int row) {
        if (objects.screenRow) {
            objects.screenRow(row, objects);
        }
    };
    ControlLockFilter* filter = objects.controlLockFilter;
    FrontLogic* logic = objects.frontLogic;
    PresetManager* presets = objects.presetManager;

    // 1 to 8: the connection's receivers in the order they must hear of it.
    QObject::connect(qx3, &Qx3Manager::connectionStateChanged, objects.variant,
                     &VariantManager::connectionStateChanged);
    // Rows 2 to 4 run between the variant's and the crosspoint's connections, so anything they
    // connect to the same signal is called at that place.
    screens(2);
    screens(3);
    screens(4);
    // Each state manager is made just before its first row; the connection is made once, since
    // a second one would send its OPEN and GET lines twice.
    if (objects.crosspoint == nullptr) {
        // Made with no Qt parent, so nothing deletes it.
        objects.crosspoint = new CrosspointManager(qx3);
    }
    QObject::connect(qx3, &Qx3Manager::connectionStateChanged, objects.crosspoint,
                     &CrosspointManager::connectionStateChanged);
    if (objects.frontPanelState == nullptr) {
        objects.frontPanelState = new FrontPanelStateManager(qx3);
    }
    QObject::connect(qx3, &Qx3Manager::connectionStateChanged, objects.frontPanelState,
                     &FrontPanelStateManager::connectionStateChanged);
    if (objects.operationState == nullptr) {
        objects.operationState = new OperationStateManager(qx3);
    }
    QObject::connect(qx3, &Qx3Manager::connectionStateChanged, objects.operationState,
                     &OperationStateManager::connectionStateChanged);
    if (objects.upgradeState == nullptr) {
        objects.upgradeState = new UpgradeStateManager(qx3);
    }
    QObject::connect(qx3, &Qx3Manager::connectionStateChanged, objects.upgradeState,
                     &UpgradeStateManager::connectionStateChanged);
    // Row 9 sits after the update state and before the presets.
    screens(9);
    if (presets != nullptr) {
        QObject::connect(qx3, &Qx3Manager::connectionStateChanged, presets,
                         &PresetManager::connectionStateChanged);
    }
    // With no key gate, row 11 and the gate's wake-up, update and connection connections are all
    // skipped.
    if (filter != nullptr) {
        screens(11);
        QObject::connect(filter, &ControlLockFilter::wakeUpAction, objects.operationState,
                         &OperationStateManager::wakeUp);
        QObject::connect(objects.upgradeState, &UpgradeStateManager::upgradeStateChanged, filter,
                         &ControlLockFilter::upgradeStateChanged);
        // The gate's connection receiver comes after the presets and before the button logic.
        QObject::connect(qx3, &Qx3Manager::connectionStateChanged, filter,
                         &ControlLockFilter::connectionStatusChanged);
    }
    if (logic != nullptr) {
        QObject::connect(qx3, &Qx3Manager::connectionStateChanged, logic,
                         &FrontLogic::connectionStatusChanged);
    }
    // These two connections are not on the connection signal, so their place after the button
    // logic's does not change the receiver order.
    if (filter != nullptr) {
        QObject::connect(objects.frontPanelState, &FrontPanelStateManager::controlLockStateChanged, filter,
                         &ControlLockFilter::lockedStatusChanged);
        QObject::connect(objects.operationState, &OperationStateManager::operationStateChanged, filter,
                         &ControlLockFilter::operationStatusChanged);
    }
    // Without the button logic nothing below is wired, rows 24 to 36 included.
    if (logic == nullptr) {
        return;
    }
    QObject::connect(objects.operationState, &OperationStateManager::operationStateChanged, logic,
                     &FrontLogic::operationStateChanged);
    QObject::connect(objects.crosspoint, &CrosspointManager::connectionChanged, logic,
                     &FrontLogic::crosspointStatusChanged);
    QObject::connect(objects.crosspoint, &CrosspointManager::lockStateChanged, logic,
                     &FrontLogic::destinationPortStatusChanged);
    // The logic's ready request texts go to the crosspoint, whose status texts come back through
    // the two connections above.
    QObject::connect(logic, &FrontLogic::connectCrosspoint, objects.crosspoint, &CrosspointManager::connect);
    QObject::connect(logic, &FrontLogic::lockDestination, objects.crosspoint,
                     &CrosspointManager::lockDestination);
    QObject::connect(logic, &FrontLogic::unlockDestination, objects.crosspoint,
                     &CrosspointManager::unlockDestination);
    // 24 to 36: the pool's panel dialogs and the preset lists.
    for (int row = 24; row <= 36; ++row) {
        // These rows run in ascending order, after the crosspoint wiring and before the preset and
        // panel-state connections.
        screens(row);
    }
    // Without a preset manager, the logic's preset numbers reach no receiver.
    if (presets != nullptr) {
        QObject::connect(logic, &FrontLogic::presetLoad, presets, &PresetManager::loadPresetByButtonNum);
        QObject::connect(logic, &FrontLogic::presetSave, presets, &PresetManager::createPresetByButtonNum);
    }
    QObject::connect(objects.frontPanelState, &FrontPanelStateManager::controlLockStateChanged, logic,
                     &FrontLogic::onControlLockStatusChange);
    QObject::connect(objects.frontPanelState, &FrontPanelStateManager::autotakeModeChanged, logic,
                     &FrontLogic::onAutotakeModeChange);
    QObject::connect(objects.upgradeState, &UpgradeStateManager::upgradeStateChanged, logic,
                     &FrontLogic::upgradeStateChanged);
    // The toggles go out as writes; the new value comes back through the two panel-state
    // connections above.
    QObject::connect(logic, &FrontLogic::controlLockStatusChanged, objects.frontPanelState,
                     &FrontPanelStateManager::setControlLock);
    QObject::connect(logic, &FrontLogic::autotakeModeChanged, objects.frontPanelState,
                     &FrontPanelStateManager::setAutotakeMode);
}
