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

namespace {

void wirePanel(const MenuObjects& objects)
{
    Qx3Manager* qx3 = objects.qx3;
    ControlLockFilter* filter = objects.controlLockFilter;
    FrontLogic* logic = objects.frontLogic;
    if (filter != nullptr) {
        QObject::connect(filter, &ControlLockFilter::wakeUpAction, objects.operationState,
                         &OperationStateManager::wakeUp);
        QObject::connect(objects.upgradeState, &UpgradeStateManager::upgradeStateChanged, filter,
                         &ControlLockFilter::upgradeStateChanged);
        QObject::connect(qx3, &Qx3Manager::connectionStateChanged, filter,
                         &ControlLockFilter::connectionStatusChanged);
    }
    if (logic != nullptr) {
        QObject::connect(qx3, &Qx3Manager::connectionStateChanged, logic,
                         &FrontLogic::connectionStatusChanged);
    }
    if (filter != nullptr) {
        QObject::connect(objects.frontPanelState, &FrontPanelStateManager::controlLockStateChanged, filter,
                         &ControlLockFilter::lockedStatusChanged);
        QObject::connect(objects.operationState, &OperationStateManager::operationStateChanged, filter,
                         &ControlLockFilter::operationStatusChanged);
    }
    if (logic == nullptr) {
        return;
    }
    QObject::connect(objects.operationState, &OperationStateManager::operationStateChanged, logic,
                     &FrontLogic::operationStateChanged);
    QObject::connect(objects.crosspoint, &CrosspointManager::connectionChanged, logic,
                     &FrontLogic::crosspointStatusChanged);
    QObject::connect(objects.crosspoint, &CrosspointManager::lockStateChanged, logic,
                     &FrontLogic::destinationPortStatusChanged);
    QObject::connect(logic, &FrontLogic::connectCrosspoint, objects.crosspoint, &CrosspointManager::connect);
    QObject::connect(logic, &FrontLogic::lockDestination, objects.crosspoint,
                     &CrosspointManager::lockDestination);
    QObject::connect(logic, &FrontLogic::unlockDestination, objects.crosspoint,
                     &CrosspointManager::unlockDestination);
    // The screens' rows (the pool, the preset screens) come between here and the preset manager's.
    if (objects.presetManager != nullptr) {
        QObject::connect(logic, &FrontLogic::presetLoad, objects.presetManager,
                         &PresetManager::loadPresetByButtonNum);
        QObject::connect(logic, &FrontLogic::presetSave, objects.presetManager,
                         &PresetManager::createPresetByButtonNum);
    }
    QObject::connect(objects.frontPanelState, &FrontPanelStateManager::controlLockStateChanged, logic,
                     &FrontLogic::onControlLockStatusChange);
    QObject::connect(objects.frontPanelState, &FrontPanelStateManager::autotakeModeChanged, logic,
                     &FrontLogic::onAutotakeModeChange);
    QObject::connect(objects.upgradeState, &UpgradeStateManager::upgradeStateChanged, logic,
                     &FrontLogic::upgradeStateChanged);
    QObject::connect(logic, &FrontLogic::controlLockStatusChanged, objects.frontPanelState,
                     &FrontPanelStateManager::setControlLock);
    QObject::connect(logic, &FrontLogic::autotakeModeChanged, objects.frontPanelState,
                     &FrontPanelStateManager::setAutotakeMode);
}

} // namespace

void wireMenu(MenuObjects& objects)
{
    Qx3Manager* qx3 = objects.qx3 != nullptr ? objects.qx3 : &Qx3Manager::instance();
    objects.qx3 = qx3;
    if (objects.variant == nullptr) {
        objects.variant = &VariantManager::instance();
    }
    QObject::connect(qx3, &Qx3Manager::connectionStateChanged, objects.variant,
                     &VariantManager::connectionStateChanged);

    if (objects.crosspoint == nullptr) {
        objects.crosspoint = new CrosspointManager(qx3);
    }
    QObject::connect(qx3, &Qx3Manager::connectionStateChanged, objects.crosspoint,
                     &CrosspointManager::connectionStateChanged);

    // Once only: a second connection would send its OPEN and GET lines twice.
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

    if (objects.presetManager != nullptr) {
        QObject::connect(qx3, &Qx3Manager::connectionStateChanged, objects.presetManager,
                         &PresetManager::connectionStateChanged);
    }
    wirePanel(objects);
}
