#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "EzrPbCommon/Controller/Linux/PbBootConfig.hpp"
#include "EzrPbCommon/Controller/Linux/PbStatusMessageReceiverMeasurementAccessor.hpp"
#include "EzrPbCommon/Controller/Linux/PbTestLoop.hpp"
#include "Lock/Event.hpp"
#include "PbCec/Controller/Linux/PbCec.hpp"
#include "PbDisplayportAuxCapture/Controller/Linux/PbDisplayportAuxCapture.hpp"
#include "PbEdid/Controller/Linux/PbEdid.hpp"
#include "PbHdcpRepeater/Controller/Linux/PbHdcpRepeater.hpp"
#include "PbLog/Controller/Linux/PbLog.hpp"
#include "PbUart/Controller/Linux/PbUart.hpp"
#include "edid/EdidStorageInterfaces.hpp"

class BoardPortLink;
class CecNode;
class HdcpRepeaterLogic;
class HdcpRepeaterNode;
class Log;
class LogNode;
class PbConsoleNode;
class PbDebugProtocolCard;
class PbDisplayportAuxCaptureNode;
class Qx3Node;
class Timer;

// The feature channels of one board port, over the port's link half: which channels the port
// has, the order they are made in, and the message types they are registered for. The port
// that composes it calls init once, tick every 20 ms and the on* hooks on its I/O thread.
//
// Every port: the health readings (52), the echo test (55), LOG (30), CONSOLE (127), the
// debug card (126) and HDCPREPEATER. Inputs and non-DisplayPort outputs: CEC (92). A
// DisplayPort board's output port 1 and input port 4: DPAUX (123). Outputs: the HDCP reports
// (39) and, once given an EDID writer, the display's EDID (77). Inputs: the emulated EDID
// towards the board. UART (17, 33), boot configuration (54) and standby (112) are registered
// when their handlers are attached.
class BoardPortChannels : public HdcpRepeaterMessageUpdateInterface, public EdidStorageWriteInterface {
public:
    static constexpr uint32_t debugTimeoutMs = 2000;
    static constexpr uint32_t testLoopLength = 256;
    static constexpr const char* auxRecordDirectory = "/srv/http/dpaux/records/";

    struct Setup {
        bool isOutput = false;
        uint32_t portIndex = 0; // 0-based over the frame's ports of that direction
        bool displayPort = false;
        // Not owned; null while no logic exists (an output's reports are then only shown).
        HdcpRepeaterLogic* hdcpLogic = nullptr;
        // Where the channels log; the named logs of the process when null.
        Log* portLog = nullptr; // the port's own log (the LOG node's copies)
        Log* coreLog = nullptr;
        const Timer* clock = nullptr;
    };

    BoardPortChannels(BoardPortLink& link, const Setup& setup);
    ~BoardPortChannels() override;
    BoardPortChannels(const BoardPortChannels&) = delete;
    BoardPortChannels& operator=(const BoardPortChannels&) = delete;

    // Registers the receivers at the link's relay and adds the nodes to the port node; before
    // the link runs.
    void init(Qx3Node* portNode);
    // Every 20 ms on the I/O thread. testLoop: the port's echo test runs. hdcpVersionIs3:
    // the input port's HDCP setting asks for version 2.2 strict; a flip resends the view.
    void tick(bool testLoop = false, bool hdcpVersionIs3 = false);
    // An input board reported its boot configuration: it gets the emulated EDID again.
    void onBootConfig();
    // An input port composes and sends the merged HDCP view at its next tick.
    void markRepeaterResend() { repeaterResend_ = true; }

    // Outputs: the display's EDID goes on to writer (not owned) as slot portIndex; its HDMI
    // physical address reaches the CEC node. Registers type 77 on the first call.
    void setEdidWriter(EdidStorageWriteInterface* writer);
    void attachUart(UartControlMsgHandlerInterface* control, UartDataMsgHandlerInterface* data);
    void attachBootConfig(BootConfigUpdaterInterface* bootConfig, PortSettingsUpdaterInterface* portSettings);

    // The output port's HDCP reports: into the logic, then the node.
    void update(const HdcpRepeaterInterface& report) override;
    ErrorCode write(uint32_t index, const EdidHandle& edid) override;
    void addWriteCallback(EdidStorageWriteCallbackInterface* callback) override;

    const std::string& label() const { return label_; }
    bool isOutput() const { return setup_.isOutput; }
    uint32_t portIndex() const { return setup_.portIndex; }
    LogNode& logNode() { return *logNode_; }
    HdcpRepeaterNode& hdcpNode() { return *hdcpNode_; }
    PbConsoleNode& consoleNode() { return *console_; }
    PbDebugProtocolCard& debugCard() { return *debugCard_; }
    CecNode* cecNode() { return cec_.get(); }
    PbDisplayportAuxCaptureNode* auxNode() { return aux_.get(); }
    PbEdidTransmitter* edidTransmitter() { return edidTransmitter_.get(); }
    PbStatusMessageReceiverMeasurementAccessor& status() { return status_; }
    PbTestLoopHandler& testLoop() { return testLoop_; }
    PbUartControlTransmitter& uartControl() { return uartControl_; }
    PbUartDataTransmitter& uartData() { return uartData_; }

private:
    BoardPortLink& link_;
    const Setup setup_;
    std::string label_;
    PbStatusMessageReceiverMeasurementAccessor status_;
    PbTestLoopHandler testLoop_;
    std::shared_ptr<LogNode> logNode_;
    PbLogReceiver logReceiver_;
    std::shared_ptr<HdcpRepeaterNode> hdcpNode_;
    std::unique_ptr<PbHdcpRepeaterMessageReceiver> hdcpReceiver_;
    std::shared_ptr<PbConsoleNode> console_;
    Event debugEvent_{debugTimeoutMs};
    std::unique_ptr<PbDebugProtocolCard> debugCard_;
    std::unique_ptr<PbDisplayportAuxCaptureCommandTransmitter> auxTransmitter_;
    std::unique_ptr<PbDisplayportAuxCaptureReceiver> auxReceiver_;
    std::shared_ptr<PbDisplayportAuxCaptureNode> aux_;
    std::shared_ptr<CecNode> cec_;
    std::unique_ptr<PbCecReceiver> cecReceiver_;
    std::unique_ptr<PbEdidTransmitter> edidTransmitter_;
    std::unique_ptr<PbEdidReceiver> edidReceiver_;
    EdidStorageWriteInterface* edidWriter_ = nullptr;
    PbUartControlTransmitter uartControl_;
    PbUartDataTransmitter uartData_;
    std::unique_ptr<PbUartControlReceiver> uartControlReceiver_;
    std::unique_ptr<PbUartDataReceiver> uartDataReceiver_;
    std::unique_ptr<PbBootConfigReceiver> bootConfigReceiver_;
    std::unique_ptr<PbPortSettingsReceiver> portSettingsReceiver_;
    Qx3Node* portNode_ = nullptr;
    std::atomic<bool> repeaterResend_{false};
    bool lastHdcpVersionIs3_ = false;
};
