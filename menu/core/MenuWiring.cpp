#include "core/MenuWiring.hpp"

#include "core/CrosspointManager.hpp"
#include "core/FrontPanelStateManager.hpp"
#include "core/OperationStateManager.hpp"
#include "core/Qx3Manager.hpp"
#include "core/UpgradeStateManager.hpp"
#include "core/VariantManager.hpp"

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
}
