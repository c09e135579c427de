/*
 * Wires one board port's message channels to its link. The constructor builds the per-port nodes
 * and receivers: EDID sending for inputs, HDCP repeater reception for outputs, AUX capture only on
 * one port of a DisplayPort board, and CEC everywhere except on DisplayPort outputs. init
 * registers the receivers with the link's relay and hangs the nodes under the port's tree node,
 * which the destructor detaches again. tick drives the console and test loop and, on inputs,
 * resends the HDCP repeater message when the HDCP version changes. The attach and setEdidWriter
 * calls create and register their receivers only the first time.
 */
#include "boardlink/BoardPortChannels.hpp"

#include <cstdio>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "boardlink/BoardPortLink.hpp"
#include "boardlink/CecNode.hpp"
#include "boardlink/HdcpRepeaterLogic.hpp"
#include "boardlink/HdcpRepeaterNode.hpp"
#include "boardlink/LogNode.hpp"
#include "boardlink/PbConsoleNode.hpp"
#include "boardlink/PbDebugProtocolCard.hpp"
#include "boardlink/PbDisplayportAuxCaptureNode.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "edid/CeaLookups.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

namespace T = QxPbMessageType;

// Example: output, index 0 gives "PORT_O1"; 24 bytes hold the longest unsigned 32-bit number.
std::string portLabel(bool isOutput, uint32_t portIndex)
{
    char label[24];
    std::snprintf(label, sizeof label, "PORT_%c%u", isOutput ? 'O' : 'I', portIndex + 1);
    return label;
}

// DisplayPort boards capture AUX on the output board's first port and the input board's
// fourth.
bool hasAuxCapture(const BoardPortChannels::Setup& setup)
{
    // Examples: input index 7 gives 3 and captures; output index 4 gives 0 and captures; input
    // index 4 does not.
    const uint32_t boardPort = setup.portIndex % 4;
    return setup.displayPort && boardPort == (setup.isOutput ? 0u : 3u);
}

} // namespace

BoardPortChannels::BoardPortChannels(BoardPortLink& link, const Setup& setup)
    : link_(link), setup_(setup), label_(portLabel(setup.isOutput, setup.portIndex)),
      status_(setup.isOutput, setup.portIndex),
      testLoop_(&link.output(), label_.c_str(), testLoopLength, setup.clock),
      logNode_(std::make_shared<LogNode>("LOG", label_.c_str(), &link.output(), setup.portLog)),
      hdcpNode_(std::make_shared<HdcpRepeaterNode>()),
      console_(std::make_shared<PbConsoleNode>(&link.output())),
      debugCard_(std::make_unique<PbDebugProtocolCard>(static_cast<uint8_t>(link.getSpiAddress() & 0xFFu),
                                                       &link.output(), &debugEvent_)),
      uartControl_(&link.output()), uartData_(&link.output())
{
    // Outputs receive HDCP repeater reports; inputs get an EDID transmitter instead.
    if (setup.isOutput) {
        hdcpReceiver_ = std::make_unique<PbHdcpRepeaterMessageReceiver>(this);
    } else {
        edidTransmitter_ = std::make_unique<PbEdidTransmitter>(&link.output(), false);
    }
    if (hasAuxCapture(setup)) {
        char prefix[16];
        // Example: input index 3 gives the prefix "I4_".
        std::snprintf(prefix, sizeof prefix, "%c%u_", setup.isOutput ? 'O' : 'I', setup.portIndex + 1);
        auxTransmitter_ = std::make_unique<PbDisplayportAuxCaptureCommandTransmitter>(&link.output());
        auxReceiver_ = std::make_unique<PbDisplayportAuxCaptureReceiver>();
        aux_ = std::make_shared<PbDisplayportAuxCaptureNode>("DPAUX", auxTransmitter_.get(),
                                                             auxRecordDirectory, prefix, setup.coreLog);
    }
    // CEC exists on every input and on outputs that are not DisplayPort.
    if (!setup.isOutput || !setup.displayPort) {
        cec_ = std::make_shared<CecNode>(&link.output());
        cecReceiver_ = std::make_unique<PbCecReceiver>(cec_.get());
    }
}

BoardPortChannels::~BoardPortChannels()
{
    // The nodes were added only if init got a tree node; the removals mirror those additions,
    // including the optional AUX and CEC nodes.
    if (portNode_ == nullptr) {
        return;
    }
    portNode_->removeChild(logNode_);
    portNode_->removeChild(console_);
    portNode_->removeChild(hdcpNode_);
    if (aux_) {
        portNode_->removeChild(aux_);
    }
    if (cec_) {
        portNode_->removeChild(cec_);
    }
}

void BoardPortChannels::init(Qx3Node* portNode)
{
    QxPbMessageRelay& relay = link_.relay();
    relay.addReceiver(T::Console, console_.get());
    relay.addReceiver(T::DebugProtocolResponse, debugCard_.get());
    // The log receiver forwards each log message to the log node.
    logReceiver_.addUpdater(logNode_.get());
    relay.addReceiver(T::Log, &logReceiver_);
    relay.addReceiver(T::TestLoop, &testLoop_);
    relay.addReceiver(T::Status, &status_);
    if (aux_) {
        auxReceiver_->addUpdater(aux_.get());
        relay.addReceiver(T::DisplayportAuxCapture, auxReceiver_.get());
    }
    if (cecReceiver_) {
        relay.addReceiver(T::Cec, cecReceiver_.get());
    }
    if (hdcpReceiver_) {
        relay.addReceiver(T::HdcpRepeater, hdcpReceiver_.get());
    }
    // A null tree node leaves the nodes unattached, and the destructor then skips removal.
    portNode_ = portNode;
    if (portNode_ != nullptr) {
        portNode_->addChild(logNode_);
        portNode_->addChild(console_);
        portNode_->addChild(hdcpNode_);
        if (aux_) {
            portNode_->addChild(aux_);
        }
        if (cec_) {
            portNode_->addChild(cec_);
        }
    }
}

void BoardPortChannels::tick(bool testLoop, bool hdcpVersionIs3)
{
    console_->syncEnabled();
    if (testLoop) {
        testLoop_.tick();
    }
    if (setup_.isOutput) {
        return;
    }
    // A change of HDCP version asks for one resend.
    if (hdcpVersionIs3 != lastHdcpVersionIs3_) {
        lastHdcpVersionIs3_ = hdcpVersionIs3;
        repeaterResend_ = true;
    }
    // exchange clears the request while reading it, so each request sends once; without hdcpLogic
    // the request stays pending.
    if (setup_.hdcpLogic == nullptr || !repeaterResend_.exchange(false)) {
        return;
    }
    HdcpRepeaterMessage message;
    PbHdcpRepeater view(&message);
    setup_.hdcpLogic->fillRepeaterMessage(view, hdcpVersionIs3);
    // The message goes to the board and is also mirrored into the HDCP node.
    view.send(&link_.output());
    hdcpNode_->update(view);
}

void BoardPortChannels::onBootConfig()
{
    // Only inputs have an EDID transmitter; boot config enables sending and resends.
    if (edidTransmitter_) {
        edidTransmitter_->setSendEnabled(true);
        edidTransmitter_->resend();
    }
}

void BoardPortChannels::setEdidWriter(EdidStorageWriteInterface* writer)
{
    // Only outputs take an EDID writer.
    if (!setup_.isOutput) {
        return;
    }
    edidWriter_ = writer;
    // The receiver is created and registered once; later calls only replace the writer.
    if (!edidReceiver_) {
        edidReceiver_ = std::make_unique<PbEdidReceiver>(setup_.portIndex, this);
        link_.relay().addReceiver(T::Edid, edidReceiver_.get());
    }
}

void BoardPortChannels::attachUart(UartControlMsgHandlerInterface* control, UartDataMsgHandlerInterface* data)
{
    // The first call's handlers stay; later calls change nothing.
    if (!uartControlReceiver_) {
        uartControlReceiver_ = std::make_unique<PbUartControlReceiver>(control);
        uartDataReceiver_ = std::make_unique<PbUartDataReceiver>(data);
        link_.relay().addReceiver(T::UartControl, uartControlReceiver_.get());
        link_.relay().addReceiver(T::UartData, uartDataReceiver_.get());
    }
}

void BoardPortChannels::attachBootConfig(BootConfigUpdaterInterface* bootConfig,
                                         PortSettingsUpdaterInterface* portSettings)
{
    // As with UART, only the first call's updaters are used.
    if (!bootConfigReceiver_) {
        bootConfigReceiver_ = std::make_unique<PbBootConfigReceiver>(bootConfig);
        portSettingsReceiver_ = std::make_unique<PbPortSettingsReceiver>(portSettings);
        link_.relay().addReceiver(T::BootConfig, bootConfigReceiver_.get());
        link_.relay().addReceiver(T::PortSettings, portSettingsReceiver_.get());
    }
}

void BoardPortChannels::update(const HdcpRepeaterInterface& report)
{
    if (setup_.hdcpLogic != nullptr) {
        setup_.hdcpLogic->updateOutput(setup_.portIndex, report);
    } else {
        // Falls back to the process's core log when the setup has none; nothing is logged if
        // neither exists.
        Log* log = setup_.coreLog != nullptr ? setup_.coreLog : getCoreLog();
        if (log != nullptr) {
            log->log(2, "SW", setup_.portIndex,
                     "HdcpRepeaterMessage received, but HdcpRepeaterLogic is missing.");
        }
    }
    hdcpNode_->update(report);
}

ErrorCode BoardPortChannels::write(uint32_t index, const EdidHandle& edid)
{
    // On ports with CEC, a compliant EDID with a CEA extension sets the CEC physical address
    // before storing, even when there is no writer.
    if (cec_ && edidIsCompliant(edid) && edidHasCeaExtension(edid)) {
        CeaHandle cea;
        ceaInit(cea, edidCeaExtensionBlock(edid));
        // Without an HDMI vendor block the empty view reads address 0.
        cec_->setPhysicalAddress(hdmiVsdbPhysicalAddress(ceaFindHdmiVsdb(cea, 0)));
    }
    // Code 1 without a writer; the CEC address has still been updated.
    if (edidWriter_ == nullptr) {
        return ErrorCode(1);
    }
    return edidWriter_->write(index, edid);
}

void BoardPortChannels::addWriteCallback(EdidStorageWriteCallbackInterface* callback)
{
    // Callbacks given before a writer is set are dropped.
    if (edidWriter_ != nullptr) {
        edidWriter_->addWriteCallback(callback);
    }
}
