#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Bus/LinuxI2cBus.hpp"
#include "app/EzrGpio.hpp"
#include "app/EzrNetworkStatusChangeHandler.hpp"
#include "app/EzrRootNode.hpp"
#include "app/EzrSerialProtocolClientChangeCallback.hpp"
#include "app/EzrSystemNode.hpp"
#include "app/firmware/IoManagerFirmwareBoards.hpp"
#include "nodes/Database.hpp"
#include "protocols/debug/DebugProtocolBoard.hpp"

class BootConsoleLog;
class ChipTemperatureInterface;
class CpuRedundancyHandlerInterface;
class CrosspointManagement;
class EzrPresetNodeGeneratorInterface;
class EzrRoomPortsBuilder;
namespace EzrAutoselect {
class AutoselectEngine;
}
class Database;
class DisplayIdDatabaseModel;
class EdidDatabaseModel;
class EdidManagement;
class Eeprom24xx;
class EzrCrosspoint;
class EzrNetworkConfiguratorInterface;
class NetworkHandlerThread;
class NetworkNodeWithInterfaceStatus;
class QxrSecurityNode;
class Emc2300;
class GpioBusPin;
class I2cDevice;
class LinuxSpiBus;
class Max7314;
class Pca9673;
class SpiMultiplexerDevice;
class EzrBuzzerNode;
class EzrCecuHealthNodeCommon;
class EzrHsmbFanControl;
class EzrHsmbHealthNodeCommon;
class EzrLcdNode;
class EzrManualResetNode;
class EzrLiveLedService;
class EzrProtocolConfigNode;
class EzrUidNode;
class EzrStandbyNode;
class DateTimeNode;
class IoNamesDatabaseModel;
class IoSettingsDatabaseModel;
class EzrUsbHidSetupInterface;
class FdProtocolClientServerThread;
class EzrIoLogSettingsNode;
class EzrIoManager;
class BoardProgrammerInterface;
class EzrFirmwareUpdater;
class IoManagerFirmwareBoards;
class Stm32LoaderInterface;
class EzrTcpUartServer;
class BoardPortLookupInterface;
class BoardPortChannels;
class Log;
class ProductIdentity;
class PropertyDatabaseModel;
class Qx3Node;
class SerialControllerNode;
class SerialProtocolClient;
class UsbHidProtocolClient;

// The core daemon: boots its subsystems in three phases (hardware, software, start), runs the
// main loop and tears everything down. One static instance; main drives it.
//
// The boot holds only the steps whose subsystems exist in this build; a step that is not there
// is not run and prints nothing.
class Application : public DebugProtocolBoard {
public:
    static Application& instance();

    // The boot: 0, or -1 when a step failed (logged as a hardware or software boot issue, and
    // the reason also shown on the console).
    int init();
    // The main loop, until the console key 'q'.
    void run();
    // Stops the threads when they were started and deletes what the boot created.
    void shutdown();

    // Boot steps: 0 on success.
    int initNodeStructure();
    int detectSoc();
    int initLiveLed();
    int resetBoards();
    int initI2c();
    int initDeviceInfo();
    int selectFrame();
    int initSpi();
    int initGpio();
    int initGpioExpander();
    int waitForSdCard();
    int restoreSettings();
    int initDatabase();
    int initEdidManagement();
    int initCecu();
    int initHsmb();
    int initPhysicalCrosspoints();
    int initIoBoards();
    int loadCrosspointState();
    int initNetwork();
    int initProtocol();
    int initMessageCoordinator();
    int initSerialPort();
    int initUsbPort();
    int initDateTime();
    int initStandby();
    int initTcpUartServer();
    int initBootloader();

    void startThreads();
    void stopThreads();
    void printThreads();
    // An SD card mounted on /mnt or below (ApplicationSystem.cpp).
    static bool isSdCardMounted();

    bool isImx6() const { return imx6_; }
    // The firmware package changed since the last start: the IOLOGSETTINGS node's reset flag.
    // False before initBootloader.
    bool isPackageVersionChanged() const;
    bool isFrameSubstituted() const { return frameSubstituted_; }

    // The debug protocol's board (ApplicationDebugBoard.cpp).
    using DebugProtocolBoard::getCardName;
    using DebugProtocolBoard::getChipName;
    using DebugProtocolBoard::readRegisters;
    using DebugProtocolBoard::writeRegisters;
    const char* getBoardName() override;
    const char* getCardName(uint8_t card) override;
    const char* getChipName(uint8_t card, uint8_t chip) override;
    uint8_t readRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                          uint8_t* buffer) override;
    bool writeRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                        const uint8_t* data) override;

    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    // Runs the titled or untitled steps of one phase in order; the first failure ends it.
    using Step = int (Application::*)();
    bool runPhase(const Step* steps, size_t count);
    // Where the boot and the objects it makes log; the core log before the boot.
    Log* log();
    // The chip adapter when card and chip name a crosspoint chip (ApplicationDebugBoard.cpp).
    EzrCrosspoint* crosspointCard(uint8_t card, uint8_t chip) const;
    // The channels of the port that card names (2 up to the card count), else null.
    BoardPortChannels* portChannels(uint8_t card) const;
    // The debug card of the port that card names, else null.
    DebugProtocolCard* portCard(uint8_t card) const;
    // The stop's first step: no port card starts a request, and the one waiting for its board
    // ends now, as a failed read.
    void closePortCards();
    // Deletes the room management, the video layer and the chip adapter; after the threads
    // have stopped (ApplicationCrosspoints.cpp).
    void shutdownCrosspoints();
    // Health units (ApplicationHealth.cpp): the switching board's HEALTH node and fan control,
    // made by initHsmb; the chip temperatures handed to it at the start; one pass of the run
    // loop's fan feed; the teardown of the CECU and health nodes.
    void initHsmbHealth();
    void attachChipTemperatures(ChipTemperatureInterface* chips);
    void feedFans();
    void shutdownHealth();
    // The database models of the settings step: each made and published, not yet initialised.
    Database::Model* makeIoSettingsModel();
    Database::Model* makePropertyModel();
    Database::Model* makeIoNamesModel();
    Database::Model* makeEdidModel();
    Database::Model* makeDisplayIdModel();
    // Unpublishes and deletes the database models, then closes the settings file.
    void closeDatabase();
    // After a settings database error: sets the files aside and opens a new database with its
    // models (ApplicationEdid.cpp). 0, or -1 when no new database could be made.
    int recreateDatabase();
    void shutdownEdidManagement();
    // The board link's threads and ports (ApplicationIoBoards.cpp).
    void startIoBoards();
    // On the run loop's first pass, with the threads running: the inputs get their emulated
    // EDIDs and every board is told to answer its boot configuration requests.
    void startBoardHandshake();
    void stopIoBoards();
    // Start phase, with the threads running: "IOLOGSETTINGS" under MANAGEMENT and its levels
    // sent to every board (ApplicationIoBoards.cpp).
    void initIoLogSettings();
    // The TCP-to-UART bridge's thread: started last, stopped first (ApplicationIoBoards.cpp).
    void startTcpUartServer();
    void stopTcpUartServer();
    void shutdownIoBoards();
    // Deletes the SECURITY node (restoring the protocol user's factory password first on a
    // factory reset), the NETWORK node, its configurator and the handler thread; after the
    // threads have stopped (ApplicationNetwork.cpp).
    void shutdownNetwork();
    // Gives autoselect the router room's video crosspoint and builds AUTOSELECT under
    // /MEDIA/XP/VIDEO (ApplicationCrosspoints.cpp).
    void bindAutoselect();
    // Every port's CEC OSD name from its display name.
    void refreshPortNames();
    static bool isKeyPressed();
    static int readKey();
    // System parts (ApplicationSystem.cpp): the database that cannot be opened, set aside;
    // one pass's standby switching against the last state; the end of the loop asked for by
    // /SYS (true: leave the loop); the factory defaults and the teardown of the system nodes.
    int failDatabaseOpen();
    void switchStandby(bool& lastStandby);
    bool isSystemResetRequested();
    void applyFactoryDefaults();
    void shutdownSystemNodes();
    void shutdownDateTime();
    // The buses, lines and chips of the hardware phase (ApplicationHardware.cpp).
    void shutdownHardware();
    // The I/O boards in or out of standby (ApplicationIoBoards.cpp).
    void setBoardsStandby(bool standby);
    // Firmware update (ApplicationFirmware.cpp): the chip updates the start asks for unless a
    // board update is pending; the run loop's board update or chip time-out check; the
    // teardown of the BOOTLOADER node and its loaders, before the I/O manager goes.
    void startWaitingChipUpdates();
    void runFirmwareUpdates();
    void shutdownFirmware();

    std::unique_ptr<BootConsoleLog> bootLog_; // made first by init, kept to process exit
    std::shared_ptr<EzrRootNode> root_;
    std::shared_ptr<EzrSystemNode> sys_;
    std::shared_ptr<EzrStandbyNode> power_;
    std::shared_ptr<DateTimeNode> dateTime_;
    std::shared_ptr<Qx3Node> management_;
    std::shared_ptr<Qx3Node> network_;
    std::shared_ptr<EzrProtocolConfigNode> protocol_;
    // Network (ApplicationNetwork.cpp): network_ is the NETWORK node once initNetwork ran.
    std::unique_ptr<EzrNetworkConfiguratorInterface> networkConfigurator_;
    std::shared_ptr<NetworkNodeWithInterfaceStatus> networkNode_;
    std::unique_ptr<NetworkHandlerThread> networkHandler_;
    EzrNetworkStatusChangeHandler networkStatusHandler_;
    std::shared_ptr<QxrSecurityNode> securityNode_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<IoSettingsDatabaseModel> ioSettingsModel_;
    std::unique_ptr<PropertyDatabaseModel> propertyModel_;
    std::unique_ptr<IoNamesDatabaseModel> ioNamesModel_;
    std::unique_ptr<EdidDatabaseModel> edidModel_;
    std::unique_ptr<DisplayIdDatabaseModel> displayIdModel_;
    std::shared_ptr<EdidManagement> edidManagement_;
    std::unique_ptr<CpuRedundancyHandlerInterface> redundancy_;
    // Crosspoints (ApplicationCrosspoints.cpp): the chip adapter of the frame's chip family
    // (card 0 of the debug board), the engine's redundancy hook and the management of the
    // router room.
    std::unique_ptr<EzrCrosspoint> crosspointChips_;
    std::unique_ptr<CpuRedundancyHandlerInterface> xpRedundancy_;
    std::unique_ptr<CrosspointManagement> crosspointManagement_;
    // The I/O manager (ApplicationIoBoards.cpp): the boards, their ports and threads.
    std::unique_ptr<EzrIoManager> ioManager_;
    std::unique_ptr<EzrTcpUartServer> tcpUartServer_;
    // Firmware update: the ports' view of the package images, the loaders, the boards as the
    // updater sees them, and the BOOTLOADER node.
    FirmwareImageStoreLookup firmwareImages_;
    std::unique_ptr<BoardProgrammerInterface> boardProgrammer_;
    std::unique_ptr<Stm32LoaderInterface> stm32Loader_;
    std::unique_ptr<IoManagerFirmwareBoards> firmwareBoards_;
    std::shared_ptr<EzrFirmwareUpdater> firmwareUpdater_;
    std::shared_ptr<EzrIoLogSettingsNode> ioLogSettings_;
    // Finds the ports of the debug cards: the I/O manager.
    BoardPortLookupInterface* portLookup_ = nullptr;
    // The run loop's first pass tells the boards to answer their boot configuration.
    bool firstRunPass_ = true;
    std::unique_ptr<EzrRoomPortsBuilder> roomPortsBuilder_;
    std::unique_ptr<EzrPresetNodeGeneratorInterface> presetNodeGenerator_;
    std::unique_ptr<EzrAutoselect::AutoselectEngine> autoselect_;
    std::unique_ptr<FdProtocolClientServerThread> fdServerThread_;
    std::unique_ptr<SerialProtocolClient> serialClient_;
    std::shared_ptr<SerialControllerNode> serialNode_;
    std::unique_ptr<ProductIdentity> identity_;
    std::unique_ptr<EzrUsbHidSetupInterface> usbHidSetup_;
    std::unique_ptr<UsbHidProtocolClient> usbHidClient_;
    // Hardware phase (ApplicationHardware.cpp).
    EzrGpio gpio_;
    std::unique_ptr<GpioBusPin> updateLine_; // line 5, the crosspoint chips' update strobe
    std::unique_ptr<GpioBusPin> boardReset_; // line 0, the boards' microcontroller reset
    std::unique_ptr<LinuxSpiBus> spi0_;
    std::unique_ptr<LinuxSpiBus> spi1_;
    std::unique_ptr<SpiMultiplexerDevice> spiMultiplexer_;
    LinuxI2cBus i2cBus_;
    std::vector<std::unique_ptr<I2cDevice>> expanderDevices_;
    std::vector<std::unique_ptr<Max7314>> max7314_;
    std::vector<std::unique_ptr<Pca9673>> pca9673_;
    std::vector<std::unique_ptr<GpioBus>> expanderBuses_;
    // Entry 4i + j: pin 4 + j (board present) and pin 11 - j (board reset) of expander i.
    std::vector<std::unique_ptr<GpioBusPin>> cardPresentPins_;
    std::vector<std::unique_ptr<GpioBusPin>> sparePins_;
    std::unique_ptr<GpioBusPin> bootPin_;
    std::unique_ptr<GpioBusPin> psuStatePins_[2]; // null without power-supply state lines
    std::shared_ptr<Qx3Node> hsmb_;
    // Under hsmb_, hidden: the boards' reset line and the expanders' spare pins by hand.
    std::shared_ptr<EzrManualResetNode> manualReset_;
    std::unique_ptr<I2cDevice> fanControllerDevice_;
    std::unique_ptr<Emc2300> fanController_;
    // Health units (ApplicationHealth.cpp). The buzzer on its pin lives to the end of the process.
    std::unique_ptr<EzrLiveLedService> liveLed_;
    std::shared_ptr<Qx3Node> cecu_;
    std::unique_ptr<GpioBusPin> buzzerPin_;
    std::shared_ptr<EzrBuzzerNode> buzzerNode_;
    std::shared_ptr<EzrLcdNode> lcdNode_;
    std::shared_ptr<EzrCecuHealthNodeCommon> cecuHealth_;
    std::shared_ptr<EzrHsmbHealthNodeCommon> hsmbHealth_;
    std::shared_ptr<EzrHsmbFanControl> fanControl_;
    // Given to the serial client last in its boot step, so the boot's own settings stay silent.
    EzrSerialProtocolClientChangeCallback serialChangeCallback_;
    std::unique_ptr<Eeprom24xx> identityEeprom_; // outlives the UID node, which reads through it
    std::shared_ptr<EzrUidNode> uidNode_;
    bool threadsStarted_ = false;
    // A factory reset was asked for: set by the main loop once the SYS node's request is
    // polled there, read by the shutdown only.
    bool factoryResetRequested_ = false;
    bool imx6_ = false;
    // The part number of the identity record is not in the frame table: the 8x8 frame runs.
    bool frameSubstituted_ = false;
    // Debug cards: 0 the crosspoint chips, 1 the control unit, then the inputs, then the outputs.
    uint8_t firstOutputCard_ = 0;
    uint8_t cardCount_ = 0;
};
