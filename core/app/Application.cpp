/*
 * Boots, runs and stops the daemon as one process-wide Application. init runs a hardware phase and
 * then a software phase of member steps that each return 0 on success; the first failure ends the
 * boot with -1. After that it starts the threads and the bootloader, turns notifications on and
 * prints the ready lines. run polls firmware updates, standby, a reset request and console keys
 * every 100 ms until 'q' or a reset request. shutdown takes the pieces apart in a fixed order:
 * threads first, clients before the thread that serves them, readers before what they read,
 * database models before their connection.
 */
#include "app/Application.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Bus/I2cDevice.hpp"
#include "Bus/LinuxSpiBus.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "Thread/ThreadRegistry.hpp"
#include "TimerService/TimerService.hpp"
#include "app/BootClock.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/ConsoleKeys.hpp"
#include "app/CoreCompileTime.hpp"
#include "app/EzrNetworkConfiguratorInterface.hpp"
#include "app/EzrNvram.hpp"
#include "app/EzrStandbyNode.hpp"
#include "app/EzrUsbHidSetupInterface.hpp"
#include "app/ProductIdentity.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "app/UidRecordIdentity.hpp"
#include "app/firmware/EzrFirmwareUpdater.hpp"
#include "crosspoint/CpuRedundancyHandlerInterface.hpp"
#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "crosspoint/adapters/EzrCrosspoint.hpp"
#include "edid/EdidDatabaseModels.hpp"
#include "hardware/Eeprom24xx.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/EzrUidNode.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/Max7314.hpp"
#include "hardware/Pca9673.hpp"
#include "hardware/SocDetection.hpp"
#include "hardware/health/EzrBuzzerNode.hpp"
#include "hardware/health/EzrCecuHealthNode.hpp"
#include "hardware/health/EzrHsmbFanControl.hpp"
#include "hardware/health/EzrHsmbHealthNode.hpp"
#include "hardware/health/EzrLcdNode.hpp"
#include "hardware/health/EzrLiveLedService.hpp"
#include "io/EzrIoManager.hpp"
#include "io/EzrManualResetNode.hpp"
#include "io/EzrTcpUartServer.hpp"
#include "network/NetworkHandlerThread.hpp"
#include "network/NetworkNode.hpp"
#include "network/QxrSecurityNode.hpp"
#include "nodes/Database.hpp"
#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/clients/FdProtocolClientServerThread.hpp"
#include "protocols/clients/SerialControllerNode.hpp"
#include "protocols/clients/SerialProtocolClient.hpp"
#include "protocols/clients/UsbHidProtocolClient.hpp"
#include "protocols/config/EzrProtocolConfigNode.hpp"
#include "protocols/debug/DebugProtocolSupport.hpp"
#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx2/Qx2Notification.hpp"
#include "protocols/qx2/Qx2ProtocolSupport.hpp"
#include "protocols/qx3/Qx3Notification.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"
#include "protocols/sis/ExtronCommandProcessor.hpp"
#include "protocols/sis/ExtronProtocolSupport.hpp"
#include "rooms/AutoselectEngine.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/EzrPresetNode.hpp"
#include "rooms/EzrRoomPortsBuilder.hpp"
#include "rooms/IoNamesDatabaseModel.hpp"
#include "rooms/IoSettingsDatabaseModel.hpp"

namespace {

using bootConsole::done;
using bootConsole::print;
using bootConsole::title;

} // namespace

Application& Application::instance()
{
    // A function-local static is built on the first call and destroyed at exit, so every caller
    // shares this one board.
    static Application application;
    return application;
}

Application::Application()
{
    DebugProtocolBoard::setBoard(this);
}

Application::~Application()
{
    // The registration is cleared only while it still points here, so a board set later by other
    // code is left in place.
    if (DebugProtocolBoard::getBoard() == this) {
        DebugProtocolBoard::setBoard(nullptr);
    }
}

Log* Application::log()
{
    // From init on, messages go through the boot log, which echoes them to the console until
    // setEcho(false). Before init, and if the boot log is gone, they go to the core log directly.
    return bootLog_ ? static_cast<Log*>(bootLog_.get()) : getCoreLog();
}

int Application::init()
{
    bootLog_ = std::make_unique<BootConsoleLog>(getCoreLog());
    // Notifications stay off until the end of init, so values set or restored while nodes are
    // built send no CHG lines to anyone.
    NotificationGenerator::getInstance()->disableNotifications();

    // Hardware phase. The node structure's result is not looked at.
    initNodeStructure();
    // runPhase calls these in array order; the first nonzero result stops the phase, and the steps
    // after it are never run.
    static constexpr Step hardware[] = {
        &Application::detectSoc, &Application::initLiveLed,    &Application::resetBoards,
        &Application::initI2c,   &Application::initDeviceInfo, &Application::selectFrame,
        &Application::initSpi,   &Application::initGpio,       &Application::initGpioExpander};
    // Nothing that was already built is undone here; the caller gets -1 and decides whether to
    // call shutdown.
    if (!runPhase(hardware, std::size(hardware))) {
        log()->log(4, "HW", 0, "BOOT: Hardware related boot issue");
        return -1;
    }

    // One step per line: the boot order reads from top to bottom.
    // clang-format off
    static constexpr Step software[] = {&Application::waitForSdCard,
                                        &Application::restoreSettings,
                                        &Application::initDatabase,
                                        &Application::initEdidManagement,
                                        &Application::initCecu,
                                        &Application::initHsmb,
                                        &Application::initPhysicalCrosspoints,
                                        &Application::initIoBoards,
                                        &Application::loadCrosspointState,
                                        &Application::initNetwork,
                                        &Application::initProtocol,
                                        &Application::initDateTime,
                                        &Application::initMessageCoordinator,
                                        &Application::initSerialPort,
                                        &Application::initUsbPort,
                                        &Application::initStandby,
                                        &Application::initTcpUartServer};
    // clang-format on
    if (!runPhase(software, std::size(software))) {
        log()->log(4, "SW", 0, "BOOT: Software related boot issue");
        return -1;
    }

    // Start phase.
    attachChipTemperatures(crosspointChips_.get());
    // The flag is set even when some threads failed to start, because startThreads only logs those
    // failures. shutdown relies on the flag to know that stopThreads is needed.
    startThreads();
    threadsStarted_ = true;
    // When the bootloader fails, the threads that were just started are stopped here, before the
    // boot reports failure.
    if (initBootloader() != 0) {
        stopThreads();
        log()->log(4, "SW", 0, "BOOT: Software related boot issue");
        return -1;
    }
    initIoLogSettings();
    // run calls this again at its start, so both the boot and the main loop begin by starting any
    // chip updates that are waiting.
    startWaitingChipUpdates();
    NotificationGenerator::getInstance()->enableNotifications();
    pthread_setname_np(pthread_self(), "main");
    print("Press 'q' to exit properly.\n");
    // Fixed numbers: they do not follow the PROTOCOL node's settings.
    std::printf("Ready to accept QX3 connections on port %d!\n\n", 6107);
    // Each line is flushed on its own, so a process that reads stdout through a pipe sees it at
    // once instead of when the buffer fills.
    std::fflush(stdout);
    std::printf("Ready to accept QX2 connections on port %d!\n\n", 10001);
    std::fflush(stdout);
    // This is the last of the three ready lines, so a reader that waits for it knows the boot has
    // got this far.
    std::printf("Ready to accept DEBUGPROTOCOL connections on port %d!\n\n", 6666);
    std::fflush(stdout);
    // From here on failures go to the system log only, as the console is the operator's.
    bootLog_->setEcho(false);
    // What the boot spent waiting on purpose, so that a measurement can tell it from work.
    log()->log(1, "SW", static_cast<uint32_t>(BootClock::get().sleptUs() / 1000u),
               "BOOT: Waits of the boot in ms");
    return 0;
}

// With a count of 0 the loop does not run and the phase succeeds. Steps are member pointers,
// called on this object.
bool Application::runPhase(const Step* steps, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if ((this->*steps[i])() != 0) {
            return false;
        }
    }
    return true;
}

int Application::initNodeStructure()
{
    title("Init Node Structure..");
    // Every protocol's own code, before the coordinator makes their processors.
    static Qx2ProtocolSupport qx2;
    static ExtronProtocolSupport sis;
    static DebugProtocolSupport debug;
    Qx3ProtocolSupport::install();
    ProtocolSupportInterface::install(ProtocolType::Qx2, &qx2);
    ProtocolSupportInterface::install(ProtocolType::Extron, &sis);
    ProtocolSupportInterface::install(ProtocolType::Debug, &debug);

    // NodeStructure keeps only a raw pointer to the root, so shutdown calls resetRoot before root_
    // releases the node.
    root_ = std::make_shared<EzrRootNode>();
    // initMessageCoordinator sets the same coordinator again later; setting it here lets nodes
    // built in the meantime notify through it.
    NotificationGenerator::getInstance()->setMessageCoordinator(MessageCoordinator::getInstance());
    NodeStructure::getInstance().setRootNode(root_.get());
    sys_ = std::make_shared<EzrSystemNode>(coreCompileTime());
    management_ = std::make_shared<Qx3Node>("MANAGEMENT");
    root_->addChild(sys_);
    root_->addChild(management_);
    done();
    return 0;
}

int Application::detectSoc()
{
    // The SoC type is kept here because initSerialPort chooses its device path from imx6_.
    imx6_ = isImx6Soc();
    EzrNvram::setSocType(imx6_);
    return 0;
}

int Application::initDatabase()
{
    title("Init Database..");
    database_ = std::make_unique<Database>();
    // The result of failDatabaseOpen becomes the step's result, so that call decides whether the
    // boot goes on.
    if (database_->open(Database::settingsFile, false, nullptr, false) != 0) {
        return failDatabaseOpen();
    }
    // In this order; each is published before its init, and the first failure ends the step.
    struct ModelStep {
        const char* printed;
        const char* logged;
        Database::Model* (Application::*make)();
    };
    // Each make function publishes its model globally before init runs. If a model fails, the
    // models published before it stay set until closeDatabase clears them.
    static constexpr ModelStep models[] = {
        {"Failed to init IoSettingsDatabaseModel!", "BOOT: Failed to init IoSettingsDatabaseModel",
         &Application::makeIoSettingsModel},
        {"Failed to init PropertyDatabaseModel!", "BOOT: Failed to init PropertyDatabaseModel",
         &Application::makePropertyModel},
        {"Failed to init IoNamesDatabaseModel!", "BOOT: Failed to init IoNamesDatabaseModel",
         &Application::makeIoNamesModel},
        {"Failed to init EdidDatabaseModel!", "BOOT: Failed to init EdidDatabaseModel",
         &Application::makeEdidModel},
        {"Failed to init DisplayIdDatabaseModel!", "BOOT: Failed to init DisplayIdDatabaseModel",
         &Application::makeDisplayIdModel},
    };
    for (const ModelStep& step : models) {
        // init returns a negative value on failure; zero and positive results both count as
        // success.
        if ((this->*step.make)()->init(*database_) < 0) {
            print(step.printed);
            log()->log(4, "SW", 0, "%s", step.logged);
            return -1;
        }
    }
    print("\tDone!");
    return 0;
}

// Every make function follows the same pattern: the unique_ptr member owns the model, the global
// holds a raw pointer to it, and the returned pointer is what gets initialised.
Database::Model* Application::makeIoSettingsModel()
{
    ioSettingsModel_ = std::make_unique<IoSettingsDatabaseModel>();
    IoSettingsDatabaseModel::setGlobal(ioSettingsModel_.get());
    return ioSettingsModel_.get();
}

Database::Model* Application::makeIoNamesModel()
{
    ioNamesModel_ = std::make_unique<IoNamesDatabaseModel>();
    IoNamesDatabaseModel::setGlobal(ioNamesModel_.get());
    return ioNamesModel_.get();
}

Database::Model* Application::makePropertyModel()
{
    propertyModel_ = std::make_unique<PropertyDatabaseModel>();
    PropertyDatabaseModel::setGlobal(propertyModel_.get());
    return propertyModel_.get();
}

Database::Model* Application::makeEdidModel()
{
    edidModel_ = std::make_unique<EdidDatabaseModel>();
    EdidDatabaseModel::setGlobal(edidModel_.get());
    return edidModel_.get();
}

Database::Model* Application::makeDisplayIdModel()
{
    displayIdModel_ = std::make_unique<DisplayIdDatabaseModel>();
    DisplayIdDatabaseModel::setGlobal(displayIdModel_.get());
    return displayIdModel_.get();
}

// The globals are cleared first, so no reader can pick up a model that is about to be destroyed.
// The database goes last because the models were prepared on it.
void Application::closeDatabase()
{
    // The models' prepared statements go before the connection they were prepared on.
    DisplayIdDatabaseModel::setGlobal(nullptr);
    EdidDatabaseModel::setGlobal(nullptr);
    IoNamesDatabaseModel::setGlobal(nullptr);
    PropertyDatabaseModel::setGlobal(nullptr);
    IoSettingsDatabaseModel::setGlobal(nullptr);
    displayIdModel_.reset();
    edidModel_.reset();
    ioNamesModel_.reset();
    propertyModel_.reset();
    ioSettingsModel_.reset();
    database_.reset();
}

int Application::initProtocol()
{
    title("Init Protocol..");
    // The node is hung under network_, so initNetwork has to run before this step, as the software
    // array orders it.
    protocol_ = std::make_shared<EzrProtocolConfigNode>(log());
    network_->addChild(protocol_);
    if (protocol_->init() != 0) {
        log()->log(4, "SW", 0, "BOOT: Failed to init Protocol");
        return -1;
    }
    return 0; // init printed "Done!"
}

int Application::initMessageCoordinator()
{
    title("Init MessageCoordinator..");
    // Before any thread: every thread inherits the block, and the coordinator reads the
    // signals through its descriptors.
    if (MessageCoordinator::blockSignals() != 0) {
        log()->log(4, "SW", 0, "BOOT: Error setting sigprocmask");
        std::perror("Error setting sigprocmask\n");
        return -1;
    }
    MessageCoordinator* coordinator = MessageCoordinator::getInstance();
    // The command processor keeps a raw pointer to this handler, and redundancy_ owns it.
    redundancy_ = std::make_unique<CpuRedundancyHandlerInterface>();
    CommandProcessor::setRedundancyHandler(redundancy_.get());
    NotificationGenerator* generator = NotificationGenerator::getInstance();
    generator->setMessageCoordinator(coordinator);
    // Formatters are registered for Qx3, Qx2 and Extron only; no Debug formatter is registered
    // here.
    generator->registerFormatter(ProtocolType::Qx3, formatQx3Notification);
    generator->registerFormatter(ProtocolType::Qx2, formatQx2Notification);
    generator->registerFormatter(ProtocolType::Extron, formatExtronNotification);
    ProtocolClient::setMessageCoordinator(coordinator);
    // The boot's one-second pause. Nothing after it relies on it: the coordinator's thread
    // starts only with the other threads, and MessageCoordinator::start waits until that
    // thread is ready.
    BootClock::get().sleepMs(1000);
    done();
    return 0;
}

int Application::initSerialPort()
{
    title("Init SerialPort..");
    // A single fd server thread serves both the serial and the USB HID clients, so initUsbPort
    // depends on this step having run first.
    fdServerThread_ = std::make_unique<FdProtocolClientServerThread>("FdClientHandler", 500);
    serialClient_ = std::make_unique<SerialProtocolClient>(
        fdServerThread_.get(), imx6_ ? "/dev/ttymxc0" : "/dev/ttyLP0", ProtocolType::Qx3);
    SerialProtocolClient::setInstance(serialClient_.get());
    serialNode_ = std::make_shared<SerialControllerNode>();
    management_->addChild(serialNode_);
    if (serialClient_->open() < 0) {
        log()->log(4, "SW", static_cast<uint32_t>(errno), "BOOT: Cannot open serial port %s",
                   imx6_ ? "/dev/ttymxc0" : "/dev/ttyLP0");
        return -1;
    }
    // The port is already open when the settings are loaded. On failure the step ends without
    // closing it, and shutdown takes the client apart.
    if (serialNode_->loadSettings() < 0) {
        log()->log(4, "SW", 0, "BOOT: Failed to load SERIAL settings");
        return -1;
    }
    // shutdown clears this callback before the client is destroyed.
    serialClient_->setChangeCallback(&serialChangeCallback_);
    done();
    return 0;
}

int Application::initUsbPort()
{
    title("Init USB Port..");
    // The identity is built from uidNode_, which an earlier step must have created.
    identity_ = std::make_unique<UidRecordIdentity>(uidNode_->getUidRecord());
    usbHidSetup_ = std::make_unique<EzrUsbHidSetupInterface>(identity_.get());
    usbHidClient_ = std::make_unique<UsbHidProtocolClient>(fdServerThread_.get(), "/dev/hidg0",
                                                           usbHidSetup_.get(), ProtocolType::Qx3);
    if (usbHidClient_->open() < 0) {
        log()->log(4, "SW", static_cast<uint32_t>(errno), "BOOT: Cannot open USB HID gadget /dev/hidg0");
        return -1;
    }
    usbHidClient_->start();
    done();
    return 0;
}

void Application::startThreads()
{
    // Threads running this early are only printed; the start carries on regardless.
    if (ThreadRegistry::getInstance()->countRunning() != 0) {
        print("Threads must be started after this point. There were running threads:\n");
        printThreads();
    }
    print("Starting threads..\n");
    // A thread that does not start leaves its part of the daemon dead: said in the log, and the
    // start goes on with the others.
    const auto started = [this](int result, const char* name) {
        if (result != 0) {
            log()->log(3, "SW", static_cast<uint32_t>(result), "BOOT: Failed to start thread %s", name);
        }
    };
    started(MessageCoordinator::getInstance()->start(), "MsgCoordinator");
    started(TimerService::getInstance()->start(), "TimerService");
    if (networkHandler_) {
        started(networkHandler_->start(), "NetworkHandler");
    }
    if (protocol_) {
        // The result of starting the protocol server thread is not checked, unlike the other
        // thread starts.
        protocol_->startServerThread();
    }
    if (fdServerThread_) {
        started(fdServerThread_->start(), "FdClientHandler");
    }
    startIoBoards();
    startTcpUartServer();
}

void Application::stopThreads()
{
    // Before any thread is joined: a thread held by a board or a key generation would hold the
    // stop with it.
    if (securityNode_) {
        // Key generation is stopped first, so stopping it does not wait on a thread that has
        // already been joined.
        securityNode_->stopKeyGeneration();
    }
    closePortCards();
    print("Stopping threads..\n");
    stopTcpUartServer();
    print("\tIoManager\n");
    stopIoBoards();
    print("\tFdProtocolServer\n");
    if (fdServerThread_) {
        fdServerThread_->stop();
    }
    print("\tTcpProtocolClientServer\n");
    if (protocol_) {
        protocol_->stopServerThread();
    }
    print("\tNetworkHandler\n");
    if (networkHandler_) {
        networkHandler_->stop();
    }
    print("\tTimerService\n");
    TimerService::getInstance()->stop();
    print("\tMessageCoordinator\n");
    MessageCoordinator::getInstance()->stop();
    // Any thread still running at this point is listed, but nothing else is done about it.
    if (ThreadRegistry::getInstance()->countRunning() != 0) {
        print("There must be no running threads after this point. There were running threads:\n");
        printThreads();
    } else {
        print("Threads stopped.\n");
    }
}

void Application::printThreads()
{
    // The buffer is zeroed and its size is passed, so print always gets a terminated string even
    // when printTable writes nothing.
    char table[4096] = {};
    ThreadRegistry::getInstance()->printTable(table, sizeof table);
    print(table);
}

void Application::shutdown()
{
    // stopThreads runs only if startThreads ran, so a boot that failed in an earlier phase skips
    // it.
    if (threadsStarted_) {
        stopThreads();
    }
    shutdownSystemNodes();
    shutdownFirmware();
    if (protocol_) {
        network_->removeChild(protocol_);
        protocol_.reset();
    }
    if (serialNode_) {
        serialNode_->closeClients();
        management_->removeChild(serialNode_);
        serialNode_.reset();
    }
    // The clients before their server thread: taking a client apart takes it out of the thread.
    SerialProtocolClient::setInstance(nullptr);
    if (serialClient_) {
        serialClient_->setChangeCallback(nullptr);
    }
    serialClient_.reset();
    usbHidClient_.reset();
    usbHidSetup_.reset();
    fdServerThread_.reset();
    // The coordinator is destroyed only after the protocol, serial and USB clients that talk to it
    // are gone.
    MessageCoordinator::destroyInstance();
    shutdownDateTime();
    shutdownNetwork();
    // The HEALTH node reads the chip adapter: it goes first.
    shutdownHealth();
    shutdownCrosspoints();
    if (hsmb_) {
        if (manualReset_) {
            hsmb_->removeChild(manualReset_);
            manualReset_.reset();
        }
        sys_->removeChild(hsmb_);
        hsmb_.reset();
    }
    shutdownIoBoards();
    shutdownHardware();
    if (root_) {
        root_->removeIdentityProperties();
    }
    if (uidNode_) {
        // The global UID record is cleared before its node is destroyed, so no reader keeps a
        // stale pointer to it.
        UidRecord::setInstance(nullptr);
        management_->removeChild(uidNode_);
        uidNode_.reset();
    }
    identityEeprom_.reset();
    shutdownEdidManagement();
    if (root_) {
        root_->removeChild(management_);
        root_->removeChild(sys_);
        NodeStructure::getInstance().resetRoot();
    }
    management_.reset();
    sys_.reset();
    root_.reset();
    // The database closes late because nodes taken down above may still use the models while they
    // are being removed.
    closeDatabase();
    liveLed_.reset();
    // Factory defaults are applied only once everything, the database included, has been closed.
    if (factoryResetRequested_) {
        applyFactoryDefaults();
    }
    print("Exiting...\n");
}

void Application::run()
{
    // switchStandby takes this by reference, so the standby state seen on the previous pass
    // carries over to the next one.
    bool lastStandby = false;
    startWaitingChipUpdates();
    for (;;) {
        runFirmwareUpdates();
        // The board handshake happens once, on the first pass, after the first round of firmware
        // updates.
        if (firstRunPass_) {
            firstRunPass_ = false;
            startBoardHandshake();
        }
        switchStandby(lastStandby);
        // Both ways out of the loop only return; the caller has to run shutdown.
        if (isSystemResetRequested()) {
            return;
        }
        if (isKeyPressed()) {
            const int key = readKey();
            if (key == 'q') {
                return;
            }
            if (key == 'o') {
                NotificationGenerator::getInstance()->printSubscriptions();
            } else if (key == 't') {
                printThreads();
            }
        }
        feedFans();
        // Each pass sleeps 100 ms, so a key press or a reset request is noticed within about that
        // long plus the time the pass takes.
        usleep(100000);
    }
}

// This forwards to ConsoleKeys, so the console handling can be replaced in one place.
bool Application::isKeyPressed()
{
    return ConsoleKeys::isKeyPressed();
}

int Application::readKey()
{
    return ConsoleKeys::readKey();
}
