// The hardware phase of the boot: the board reset, the I2C bus with the identity record and
// the frame it names, the SPI buses with their chip-select multiplexer, the GPIO lines and the
// port expanders; and the switching board's node with its fan controller.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Bus/I2cDevice.hpp"
#include "Bus/LinuxSpiBus.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "Log/Log.hpp"
#include "app/Application.hpp"
#include "app/BootClock.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "hardware/Eeprom24xx.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/EzrUidNode.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/Max7314.hpp"
#include "hardware/Max7314GpioBus.hpp"
#include "hardware/Pca9673.hpp"
#include "hardware/Pca9673GpioBus.hpp"
#include "io/EzrManualResetNode.hpp"
#include "nodes/Qx3Node.hpp"

using bootConsole::done;
using bootConsole::title;

namespace {

constexpr uint32_t boardResetLines = 0x07; // lines 0-2, the boards' resets, active low
constexpr uint8_t buzzerLine = 4;
constexpr uint32_t pauseMs = 200;

} // namespace

int Application::resetBoards()
{
    title("Resetting boards..");
    // The buzzer sounds while the boards are held in reset.
    gpio_.writeOutputsMasked(boardResetLines | 1u << buzzerLine, 1u << buzzerLine);
    BootClock::get().sleepMs(pauseMs);
    gpio_.writeOutputsMasked(boardResetLines | 1u << buzzerLine, boardResetLines);
    BootClock::get().sleepMs(pauseMs);
    done();
    return 0;
}

int Application::initI2c()
{
    title("Init I2C..");
    if (i2cBus_.open("/dev/i2c-0") != 0) {
        log()->log(4, "HW", 0, "BOOT: Cannot open I2C device");
        return -1;
    }
    BootClock::get().sleepMs(pauseMs);
    done();
    return 0;
}

int Application::initDeviceInfo()
{
    title("Init DeviceInfo..");
    // 64 KiB at 0x57; 0 is the default bus clock.
    identityEeprom_ = std::make_unique<Eeprom24xx>(&i2cBus_, 0xAE, 512, 0);
    uidNode_ = std::make_shared<EzrUidNode>("UID", identityEeprom_.get());
    management_->addChild(uidNode_);
    UidRecord::setInstance(uidNode_->getUidRecord());
    if (root_->addIdentityProperties(uidNode_.get()) != 0) {
        log()->log(3, "HW", 0, "BOOT: The identity properties of the root are incomplete");
    }
    done();
    return 0;
}

int Application::selectFrame()
{
    // An unreadable record gives part number 0, which no frame has: the 8x8 frame runs.
    setFrameSelectionLog(log());
    frameSubstituted_ = selectFrameDescriptor(uidNode_->getUidRecord()->getProductPartNumberValue()) != 0;
    const FrameDescriptor* frame = currentFrameDescriptor();
    firstOutputCard_ = static_cast<uint8_t>(frame->inputCount() + 2);
    cardCount_ = static_cast<uint8_t>(firstOutputCard_ + frame->outputCount());
    return 0;
}

int Application::initSpi()
{
    title("Init SPI..");
    spi0_ = std::make_unique<LinuxSpiBus>();
    spi1_ = std::make_unique<LinuxSpiBus>();
    spiMultiplexer_ = std::make_unique<SpiMultiplexerDevice>(log());
    if (spi0_->open("/dev/spidev1.0") != 0) {
        log()->log(4, "HW", 0, "BOOT: Cannot open SPI device");
        return -1;
    }
    if (spi1_->open("/dev/spidev1.1") != 0) {
        log()->log(4, "HW", 0, "BOOT: Cannot open SPI glitch device");
        return -1;
    }
    if (spiMultiplexer_->open("/dev/spimux") != 0) {
        log()->log(4, "HW", 0, "BOOT: Cannot open SPI multiplexer");
        return -1;
    }
    done();
    return 0;
}

int Application::initGpio()
{
    title("Init GPIO..");
    updateLine_ = std::make_unique<GpioBusPin>(&gpio_, 5);
    boardReset_ = std::make_unique<GpioBusPin>(&gpio_, 0);
    done();
    return 0;
}

int Application::initGpioExpander()
{
    title("Init GPIO expander..");
    const FrameDescriptor* frame = currentFrameDescriptor();
    std::vector<uint8_t> addresses;
    if (!frame->getPortExpanderAddresses(addresses)) {
        bootConsole::print("\tFailed to get I2C port expander addresses!");
        return -1;
    }
    // Six expanders are PCA9673s with 7-bit addresses; fewer are MAX7314s with 8-bit ones.
    const bool pca = addresses.size() >= 6;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const uint32_t address = pca ? static_cast<uint32_t>(addresses[i] & 0x7F) << 1 : addresses[i];
        expanderDevices_.push_back(std::make_unique<I2cDevice>(
            &i2cBus_, address, pca ? &Pca9673::transferOptions : &Max7314::transferOptions));
        ErrorCode result;
        if (pca) {
            pca9673_.push_back(std::make_unique<Pca9673>(expanderDevices_.back().get()));
            result = pca9673_.back()->init();
        } else {
            max7314_.push_back(std::make_unique<Max7314>(expanderDevices_.back().get()));
            result = max7314_.back()->init();
        }
        if (result.failed()) {
            log()->log(4, "HW", 0, "BOOT: Cannot init GPIO expander");
            std::printf("failure on port expander @0x%.2x\n", addresses[i]);
            std::fflush(stdout);
            // A record the frame table does not know may stand for a chassis whose EEPROM was
            // never written: keep the MAX7314 frame running.
            if (pca || !frameSubstituted_) {
                return -1;
            }
            log()->log(2, "HW", 0, "This frame might have an empty UID. Let's keep things running.");
        }
        if (pca) {
            expanderBuses_.push_back(std::make_unique<Pca9673GpioBus>(pca9673_.back().get()));
        } else {
            expanderBuses_.push_back(std::make_unique<Max7314GpioBus>(max7314_.back().get()));
        }
        GpioBus* bus = expanderBuses_.back().get();
        for (uint8_t j = 0; j < 4; ++j) {
            cardPresentPins_.push_back(std::make_unique<GpioBusPin>(bus, static_cast<uint8_t>(4 + j)));
            if (cardPresentPins_.back()->setInput().failed()) {
                log()->log(2, "HW", 0, "BOOT: Board present pin init not successful");
                bootConsole::print("Board present pin init not successful.\n");
            }
            // The converters' resets, high (out of reset) until MANUALRESET drives them.
            sparePins_.push_back(std::make_unique<GpioBusPin>(bus, static_cast<uint8_t>(11 - j)));
            if (sparePins_.back()->setOutput(true).failed()) {
                log()->log(2, "HW", 0, "BOOT: Spare GPIO pin init not successful");
                bootConsole::print("Spare GPIO pin init not successful.\n");
            }
        }
    }
    // The microcontrollers' boot-mode line, used by the firmware loaders.
    if (frame->frameType == 0) {
        bootPin_ = std::make_unique<GpioBusPin>(expanderBuses_[0].get(), 13);
    } else if (frame->frameType == 3) {
        bootPin_ = std::make_unique<GpioBusPin>(expanderBuses_[1].get(), 12);
    } else {
        bootPin_ = std::make_unique<GpioBusPin>(expanderBuses_[0].get(), 15);
    }
    if (frame->hasPsuStateLines()) {
        GpioBus* bus = expanderBuses_[pca ? 5 : 2].get();
        psuStatePins_[0] = std::make_unique<GpioBusPin>(bus, 15);
        psuStatePins_[1] = std::make_unique<GpioBusPin>(bus, 14);
        psuStatePins_[0]->setInput();
        psuStatePins_[1]->setInput();
    }
    done();
    return 0;
}

int Application::initHsmb()
{
    title("Init HSMB..", false);
    hsmb_ = std::make_shared<Qx3Node>("HSMB");
    sys_->addChild(hsmb_);
    uint32_t address = 0x58;
    if (currentFrameDescriptor()->frameType != 0) {
        static constexpr uint32_t candidates[] = {0x58, 0x5A, 0x5C};
        address = Emc2300::findAddress(&i2cBus_, candidates, 0x5C, [](uint32_t found) {
            std::printf("\tfound EMC2300 @ 0x%.2X..", found);
            std::fflush(stdout);
        });
    }
    fanControllerDevice_ = std::make_unique<I2cDevice>(&i2cBus_, address, &Emc2300::transferOptions);
    fanController_ = std::make_unique<Emc2300>(fanControllerDevice_.get());
    if (fanController_->init().failed()) {
        log()->log(2, "SW", 0, "BOOT: Failed to init EMC2300");
    }
    initHsmbHealth();
    // Hidden before it is added: its adding raises no notification.
    std::vector<Gpio*> converterResets;
    for (const auto& pin : sparePins_) {
        converterResets.push_back(pin.get());
    }
    manualReset_ = std::make_shared<EzrManualResetNode>(boardReset_.get(), converterResets.data(),
                                                        converterResets.size(), log());
    manualReset_->setHidden(true);
    hsmb_->addChild(manualReset_);
    done();
    return 0;
}

void Application::shutdownHardware()
{
    // Whatever drove these is gone: the POWER node (supply lines), the chip adapter (update
    // line), the I/O manager (SPI, card-present lines) and the HEALTH and fan nodes (fan chip).
    psuStatePins_[0].reset();
    psuStatePins_[1].reset();
    boardReset_.reset();
    updateLine_.reset();
    fanController_.reset();
    fanControllerDevice_.reset();
    for (DeviceFile* device : {static_cast<DeviceFile*>(spi0_.get()), static_cast<DeviceFile*>(spi1_.get()),
                               static_cast<DeviceFile*>(spiMultiplexer_.get())}) {
        if (device != nullptr && device->close() != 0) {
            log()->log(3, "HW", static_cast<uint32_t>(errno), "A bus device did not close");
        }
    }
    spi0_.reset();
    spi1_.reset();
    spiMultiplexer_.reset();
    // The pins before the buses they are pins of, the buses before their drivers.
    cardPresentPins_.clear();
    sparePins_.clear();
    bootPin_.reset();
    expanderBuses_.clear();
    max7314_.clear();
    pca9673_.clear();
    expanderDevices_.clear();
}
