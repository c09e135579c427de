/*
 * Builds one board slot. The constructor names the node, sets the presence line to input, and
 * picks the chip kind from the frame's video kind of the board's first port and the add-on
 * version. init hangs the module under its parent, reads presence once, and creates the input or
 * output ports that fall within the frame's port count; all of those ports share the module's boot
 * configuration result. tick, sendBootConfigToPorts and clearFirmwareUpdateNeeded fan out to those
 * ports or to that result.
 */
#include "io/EzrIoModule.hpp"

#include <cstdio>
#include <string>

#include "Gpio/Gpio.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrInputPort.hpp"
#include "io/EzrOutputPort.hpp"

namespace {

std::string boardName(bool isOutput, uint32_t boardIndex)
{
    char name[16];
    // Writes "IB1" for input board index 0, so the index is shown 1-based.
    std::snprintf(name, sizeof name, "%s%u", isOutput ? "OB" : "IB", boardIndex + 1);
    return name;
}

} // namespace

EzrIoModule::EzrIoModule(const Setup& setup)
    : Qx3Node(boardName(setup.isOutput, setup.boardIndex).c_str()), setup_(setup),
      frame_(setup.frame != nullptr ? setup.frame : currentFrameDescriptor()),
      log_(setup.log != nullptr ? setup.log : getCoreLog()),
      result_(boardName(setup.isOutput, setup.boardIndex).c_str(), setup.log)
{
    if (setup_.presentLine != nullptr) {
        (void)setup_.presentLine->setInput();
    }
    // Kind 2 from the frame makes the board DP. Otherwise an add-on version below 20 selects Ep
    // and 20 or more selects Sii, so 13 gives Ep and 21 gives Sii.
    if (frame_->videoPortKind(static_cast<uint8_t>(setup_.boardIndex * EzrIoPort::portsPerBoard),
                              setup_.isOutput) == 2) {
        chipKind_ = EzrIoPortChipKind::Dp;
    } else {
        chipKind_ = setup_.addonVersion < 20 ? EzrIoPortChipKind::Ep : EzrIoPortChipKind::Sii;
    }
}

EzrIoModule::~EzrIoModule()
{
    for (const auto& port : ports_) {
        removeChild(port);
    }
}

void EzrIoModule::init(const std::shared_ptr<Qx3Node>& self, Qx3Node* parent)
{
    if (parent != nullptr) {
        parent->addChild(self);
    }
    const char* kind = setup_.isOutput ? "OUTPUT" : "INPUT";
    bool level = false;
    // A missing line and a failed read both count as absent. The ports are created either way.
    if (setup_.presentLine == nullptr || setup_.presentLine->readInput(level).failed()) {
        std::printf("Cannot read board present gpio\n");
        level = false;
    }
    present_ = level;
    std::printf("%s BOARD%u is %s\n", kind, setup_.boardIndex, present_ ? "present" : "not present");
    std::fflush(stdout);
    if (!present_) {
        log_->log(4, "HW", setup_.boardIndex, "%s BOARD %u IS NOT PRESENT", kind, setup_.boardIndex);
    }
    const uint32_t frameCount = setup_.isOutput ? frame_->outputCount() : frame_->inputCount();
    for (uint32_t i = 0; i < setup_.portCount; ++i) {
        // This is the 1-based frame port number. Ports beyond the frame's input or output count
        // are skipped, so the last board may get fewer ports.
        const uint32_t number = setup_.boardIndex * EzrIoPort::portsPerBoard + 1 + i;
        if (number > frameCount) {
            continue;
        }
        EzrIoPort::Setup port;
        port.linkThread = setup_.linkThread;
        // Addresses run backwards: with portCount 4 and a base of 0x10, port 0 gets 0x28 and port
        // 3 gets 0x10.
        port.spiAddress = setup_.spiAddress + 8u * (setup_.portCount - 1 - i);
        port.isOutput = setup_.isOutput;
        port.indexOnBoard = i;
        port.boardIndex = setup_.boardIndex;
        port.addonVersion = setup_.addonVersion;
        // Every port of the board shares this one result.
        port.result = &result_;
        port.frame = frame_;
        port.hdcpLogic = setup_.hdcpLogic;
        port.images = setup_.images;
        port.autoselect = setup_.autoselect;
        port.log = setup_.log;
        port.timers = setup_.timers;
        std::shared_ptr<EzrIoPort> created;
        if (setup_.isOutput) {
            created = std::make_shared<EzrOutputPort>(port);
        } else {
            created = std::make_shared<EzrInputPort>(port);
        }
        (void)created->init(created, this);
        ports_.push_back(std::move(created));
    }
}

void EzrIoModule::tick()
{
    for (const auto& port : ports_) {
        port->tick();
    }
}

EzrIoPort* EzrIoModule::getPort(uint32_t index) const
{
    return index < ports_.size() ? ports_[index].get() : nullptr;
}

void EzrIoModule::sendBootConfigToPorts()
{
    for (const auto& port : ports_) {
        port->enableBootConfigAnswer();
    }
}

// Clears both update flags for the whole board, since all its ports read them from result_.
void EzrIoModule::clearFirmwareUpdateNeeded()
{
    result_.setSiiUpdateNeeded(false);
    result_.setDpUpdateNeeded(false);
}
