/*
 * Makes the signal connections in the menu's connection table that involve the pool or a preset
 * screen, one row number at a time. attachScreenRows stores a closure in objects.screenRow. The
 * closure captures the pool's address and passes each row number, with the objects handed to it,
 * on to connectScreenRow, so the pool must outlive every call of that closure. Rows 2 to 11 link
 * the Qx3 manager, the upgrade state manager and the control-lock filter to the pool or the
 * navigation manager. Rows 24 to 36 link the front logic and the two static preset screens, and
 * are skipped when objects.frontLogic is null.
 */
#include "screens/ScreenWiring.hpp"

#include "core/ControlLockFilter.hpp"
#include "core/FrontLogic.hpp"
#include "core/MenuWiring.hpp"
#include "core/Qx3Manager.hpp"
#include "core/UpgradeStateManager.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/PresetScreens.hpp"

void connectScreenRow(int row, MenuObjects& objects, Pool& pool)
{
    Qx3Manager* qx3 = objects.qx3;
    FrontLogic* logic = objects.frontLogic;
    // Every row this switch handles returns, so only numbers it does not know reach the
    // front-logic check. For example, row 11 with no lock filter connects nothing and returns
    // before that check.
    switch (row) {
    case 2:
        QObject::connect(qx3, &Qx3Manager::connectionStateChanged, &pool, &Pool::connectionStateChanged);
        return;
    case 3:
        QObject::connect(qx3, &Qx3Manager::connectionTimeoutExpired, &pool, &Pool::connectionTimeoutExpired);
        return;
    case 4:
        QObject::connect(qx3, &Qx3Manager::connectionStateChanged, &NavigationManager::instance(),
                         &NavigationManager::connectionStateChanged);
        return;
    case 9:
        QObject::connect(objects.upgradeState, &UpgradeStateManager::upgradeStateChanged, &pool,
                         &Pool::upgradeStateChanged);
        return;
    case 11:
        if (objects.controlLockFilter != nullptr) {
            QObject::connect(objects.controlLockFilter, &ControlLockFilter::lockedWarningAction, &pool,
                             &Pool::lockedWarningAction);
        }
        return;
    default:
        break;
    }
    // Without front logic, rows 24 to 36 make no connection.
    if (logic == nullptr) {
        return;
    }
    switch (row) {
    case 24:
        QObject::connect(logic, &FrontLogic::preselectAction, &pool, &Pool::preselectAction);
        break;
    case 25:
        QObject::connect(logic, &FrontLogic::loadPresetButtonPushed, &pool, &Pool::loadPresetButtonPushed);
        break;
    case 26:
        QObject::connect(logic, &FrontLogic::savePresetButtonPushed, &pool, &Pool::savePresetButtonPushed);
        break;
    case 27:
        QObject::connect(logic, &FrontLogic::loadPresetNumberButtonPushed, &pool,
                         &Pool::loadPresetNumberButtonPushed);
        break;
    case 28:
        QObject::connect(logic, &FrontLogic::savePresetNumberButtonPushed, &pool,
                         &Pool::savePresetNumberButtonPushed);
        break;
    case 29:
        // Take events go to the pool's ...TakePressed slots. Rows 29 and 30 are the only rows here
        // whose slot name differs from the signal's.
        QObject::connect(logic, &FrontLogic::presetLoad, &pool, &Pool::loadPresetTakePressed);
        break;
    case 30:
        QObject::connect(logic, &FrontLogic::presetSave, &pool, &Pool::savePresetTakePressed);
        break;
    case 31:
        QObject::connect(logic, &FrontLogic::loadPresetTimeout, &pool, &Pool::loadPresetTimeout);
        break;
    case 32:
        QObject::connect(logic, &FrontLogic::savePresetTimeout, &pool, &Pool::savePresetTimeout);
        break;
    case 33:
        QObject::connect(logic, &FrontLogic::loadPresetLeaveMode, &pool, &Pool::loadPresetLeaveMode);
        break;
    case 34:
        QObject::connect(logic, &FrontLogic::savePresetLeaveMode, &pool, &Pool::savePresetLeaveMode);
        break;
    case 35:
        // Rows 35 and 36 run the other way, from a preset screen to the front logic. They depend
        // on the pool's static screen pointers being set before the row is wired; while a pointer
        // is still null, the row makes nothing.
        if (Pool::loadPresetScreen != nullptr) {
            QObject::connect(Pool::loadPresetScreen, &ScreenPresetCommon::onShowChange, logic,
                             &FrontLogic::loadPresetMenuShowChange);
        }
        break;
    case 36:
        if (Pool::savePresetScreen != nullptr) {
            QObject::connect(Pool::savePresetScreen, &ScreenPresetCommon::onShowChange, logic,
                             &FrontLogic::savePresetMenuShowChange);
        }
        break;
    default:
        break;
    }
}

void attachScreenRows(MenuObjects& objects, Pool& pool)
{
    Pool* target = &pool;
    // The closure holds a pointer to this pool. The MenuObjects it uses are the ones passed by
    // whoever calls the closure, not the ones passed here.
    objects.screenRow = [target](int row, MenuObjects& all) { connectScreenRow(row, all, *target); };
}
