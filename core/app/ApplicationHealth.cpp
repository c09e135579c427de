// The health units in the boot: the live LED of the hardware phase; the control unit's node
// with its buzzer, LCD and HEALTH node; the switching board's HEALTH node and fan control
// beside the fan controller; the crosspoint chips' temperatures at the start; the run loop's
// fan feed; and their teardown.
#include <cmath>
#include <cstdio>
#include <limits>

#include "Gpio/GpioBusPin.hpp"
#include "app/Application.hpp"
#include "app/BootConsoleLog.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/EzrUidNode.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/SocDetection.hpp"
#include "hardware/UidRecord.hpp"
#include "hardware/health/EzrBuzzer.hpp"
#include "hardware/health/EzrBuzzerNode.hpp"
#include "hardware/health/EzrCecuHealthNode.hpp"
#include "hardware/health/EzrHsmbFanControl.hpp"
#include "hardware/health/EzrHsmbHealthNode.hpp"
#include "hardware/health/EzrLcdNode.hpp"
#include "hardware/health/EzrLiveLedService.hpp"
#include "io/EzrIoManager.hpp"
#include "nodes/Qx3Node.hpp"

using bootConsole::done;
using bootConsole::title;

namespace {

constexpr uint8_t buzzerLine = 4;

} // namespace

int Application::initLiveLed()
{
    liveLed_ = std::make_unique<EzrLiveLedService>();
    liveLed_->setV12Led(imx6_);
    return 0;
}

int Application::initCecu()
{
    title("Init CECU..", false);
    cecu_ = std::make_shared<Qx3Node>("CECU");
    sys_->addChild(cecu_);
    buzzerPin_ = std::make_unique<GpioBusPin>(&gpio_, buzzerLine);
    EzrBuzzer::createInstance(buzzerPin_.get());
    buzzerNode_ = std::make_shared<EzrBuzzerNode>();
    cecu_->addChild(buzzerNode_);
    buzzerNode_->loadSettings();
    lcdNode_ = std::make_shared<EzrLcdNode>();
    cecu_->addChild(lcdNode_);
    lcdNode_->loadSettings();
    // Asked again here: the flag of detectSoc may stand for another board.
    if (isImx6Soc()) {
        cecuHealth_ = std::make_shared<EzrCecuHealthNode48x48>();
    } else if (currentFrameDescriptor()->frameType == 0) {
        cecuHealth_ = std::make_shared<EzrCecuHealthNode1U>();
    } else {
        cecuHealth_ = std::make_shared<EzrCecuHealthNodeMultiU>();
    }
    cecu_->addChild(cecuHealth_);
    done();
    return 0;
}

void Application::initHsmbHealth()
{
    const FrameDescriptor* frame = currentFrameDescriptor();
    if (frame->frameType == 0) {
        uint8_t word[4] = {};
        (void)uidNode_->getUidRecord()->getHwVersion(word);
        const int major = UidRecord::hwVersionMajor(word);
        const int minor = UidRecord::hwVersionMinor(word);
        std::printf("\tV%d%d..", major, minor);
        std::fflush(stdout);
        if (major == 1 && minor < 2) {
            hsmbHealth_ = std::make_shared<EzrHsmbHealthNode1U>(fanController_.get());
        } else {
            hsmbHealth_ = std::make_shared<EzrHsmbHealthNode1UV12>(fanController_.get());
        }
    } else if (frame->frameType == 3) {
        hsmbHealth_ = std::make_shared<EzrHsmbHealthNode48x48>(fanController_.get());
    } else {
        hsmbHealth_ = std::make_shared<EzrHsmbHealthNodeMultiU>(fanController_.get());
    }
    hsmb_->addChild(hsmbHealth_);
    fanControl_ = std::make_shared<EzrHsmbFanControl>(fanController_.get());
    hsmb_->addChild(fanControl_);
    fanControl_->loadSettings();
}

void Application::attachChipTemperatures(ChipTemperatureInterface* chips)
{
    if (hsmbHealth_ && chips != nullptr) {
        hsmbHealth_->setCrosspoint(chips);
    }
}

void Application::feedFans()
{
    if (!fanControl_) {
        return;
    }
    constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
    // An unknown temperature anywhere makes the hottest unknown: the fans then run full.
    float hottest = cecuHealth_ ? cecuHealth_->getTemperature() : unknown;
    const float board = hsmbHealth_ ? hsmbHealth_->getMaxTemperature() : unknown;
    if (std::isnan(board) || board > hottest) {
        hottest = board;
    }
    // Without I/O ports there is no port temperature and no average.
    float average = unknown;
    if (ioManager_ && ioManager_->getInputPortCount() + ioManager_->getOutputPortCount() != 0) {
        const float ports = ioManager_->getMaxTemperature();
        if (!std::isnan(hottest) && ports > hottest) {
            hottest = ports;
        }
        average = ioManager_->getAverageTemperature();
    }
    fanControl_->update(hottest, board, average);
}

void Application::shutdownHealth()
{
    // The timer thread is stopped: nothing ticks what goes here.
    if (hsmb_) {
        if (fanControl_) {
            hsmb_->removeChild(fanControl_);
        }
        if (hsmbHealth_) {
            hsmb_->removeChild(hsmbHealth_);
        }
    }
    fanControl_.reset();
    hsmbHealth_.reset();
    if (cecu_) {
        for (const std::shared_ptr<Qx3Node>& child :
             {std::static_pointer_cast<Qx3Node>(cecuHealth_), std::static_pointer_cast<Qx3Node>(lcdNode_),
              std::static_pointer_cast<Qx3Node>(buzzerNode_)}) {
            if (child) {
                cecu_->removeChild(child);
            }
        }
        sys_->removeChild(cecu_);
    }
    cecuHealth_.reset();
    lcdNode_.reset();
    buzzerNode_.reset();
    cecu_.reset();
    // The buzzer and its pin stay: any part of the daemon may still beep until the end. The
    // live LED goes last of all (Application::shutdown).
}
