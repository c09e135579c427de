/*
 * Builds the board-link layer: one SPI link thread, one dispatch thread, and per board address of
 * the frame a board node with four port nodes. Each port node is wired to its BoardPortLink, its
 * channels and the shared HDCP repeater logic. The link thread hands received data to
 * onEndpointDataReceived, which queues it; the dispatch thread drains the queue into each link's
 * processReceivedMessages and then ticks every port's channels. start loads log settings, then
 * starts the link thread before the dispatch thread; stop halts them in the reverse order.
 */
#include "app/IoBoardLinkHost.hpp"

#include <cstdio>

#include "Lock/ScopedLock.hpp"
#include "boardlink/BoardPortChannels.hpp"
#include "boardlink/BoardPortLink.hpp"
#include "boardlink/LogNode.hpp"
#include "boardlink/QxPbSpiCommThread.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "nodes/Qx3Node.hpp"

BoardDispatchThread::BoardDispatchThread(std::function<void(QxPbCommEndpoint*)> dispatch,
                                         std::function<void()> tick)
    : Thread("BoardDispatch"), dispatch_(std::move(dispatch)), tick_(std::move(tick))
{
    // wake_ is built with tickMs, so select also returns when nothing was queued; that is what
    // gives tick_ its regular calls.
    wake_.enableWake();
}

BoardDispatchThread::~BoardDispatchThread() = default;

void BoardDispatchThread::onEndpointDataReceived(QxPbCommEndpoint* endpoint)
{
    {
        ScopedLock hold(mutex_);
        queue_.push_back(endpoint);
    }
    // The wake comes after the lock is released, so the woken thread does not block on the mutex
    // just taken.
    wake_.wake();
}

void BoardDispatchThread::onStopRequested()
{
    // Breaks the wait at once so run rechecks isRunning without waiting out the timeout.
    wake_.wake();
}

void BoardDispatchThread::run()
{
    while (isRunning()) {
        wake_.select();
        // The mutex is held only to pop an entry, and dispatch runs without it, so the link thread
        // can keep queueing meanwhile. An endpoint queued twice is dispatched twice.
        for (;;) {
            QxPbCommEndpoint* endpoint = nullptr;
            {
                ScopedLock hold(mutex_);
                if (queue_.empty()) {
                    break;
                }
                endpoint = queue_.front();
                queue_.pop_front();
            }
            dispatch_(endpoint);
        }
        // The tick follows every wake, whether it came from data, a stop request or the timeout.
        if (tick_) {
            tick_();
        }
    }
}

IoBoardLinkHost::IoBoardLinkHost(SpiBus* bus, MultiplexerInterface* multiplexer, Qx3Node* parent,
                                 const FrameDescriptor& frame)
    : parent_(parent), linkThread_(std::make_unique<QxPbSpiCommThread>(bus, multiplexer))
{
    // The cast holds because addBoards registers each link itself as its endpoint.
    dispatchThread_ = std::make_unique<BoardDispatchThread>(
        [](QxPbCommEndpoint* endpoint) { static_cast<BoardPortLink*>(endpoint)->processReceivedMessages(); },
        [this] { tick(); });
    std::vector<uint8_t> inputs;
    std::vector<uint8_t> outputs;
    frame.getInputSpiMuxAddresses(inputs);
    frame.getOutputSpiMuxAddresses(outputs);
    // Sized for every output port, e.g. 3 output boards give 12. It is created before addBoards,
    // since each port's setup takes its pointer.
    repeaterLogic_ =
        std::make_unique<HdcpRepeaterLogic>(this, static_cast<uint32_t>(portsPerBoard * outputs.size()));
    // Inputs are added first, so ports_ lists every input port before the outputs.
    addBoards(false, inputs, frame);
    addBoards(true, outputs, frame);
}

void IoBoardLinkHost::addBoards(bool isOutput, const std::vector<uint8_t>& addresses,
                                const FrameDescriptor& frame)
{
    for (size_t board = 0; board < addresses.size(); ++board) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%zu", isOutput ? "OB" : "IB", board + 1);
        auto boardNode = std::make_shared<Qx3Node>(name);
        for (uint32_t index = 0; index < portsPerBoard; ++index) {
            std::snprintf(name, sizeof name, "PORT%u", index + 1);
            // The link address counts down from the last port: with board address a, PORT1 gets
            // a+24, PORT2 a+16, PORT3 a+8, PORT4 a.
            Port port{std::make_unique<BoardPortLink>(addresses[board] + 8u * (portsPerBoard - 1 - index)),
                      std::make_shared<Qx3Node>(name), nullptr};
            BoardPortChannels::Setup setup;
            setup.isOutput = isOutput;
            // Counts across the boards of one direction: PORT3 of the second board gets 1*4+2 = 6.
            setup.portIndex = static_cast<uint32_t>(board * portsPerBoard + index);
            // displayPort is set only when the frame reports kind 2 for this port.
            setup.displayPort = frame.videoPortKind(static_cast<uint8_t>(setup.portIndex), isOutput) == 2;
            setup.hdcpLogic = repeaterLogic_.get();
            port.channels = std::make_unique<BoardPortChannels>(*port.link, setup);
            port.node->addChild(port.link->loggerNode());
            port.channels->init(port.node.get());
            boardNode->addChild(port.node);
            port.link->init(linkThread_.get());
            // The link delivers to the dispatch thread, which hands the endpoint back to its
            // link: the endpoint is the link itself.
            linkThread_->setEndpointCallback(port.link.get(), dispatchThread_.get());
            // Moving the Port keeps the link's address, since unique_ptr owns it; the callback
            // registration and the channels built on *port.link rely on that address.
            ports_.push_back(std::move(port));
        }
        parent_->addChild(boardNode);
        boards_.push_back(std::move(boardNode));
    }
}

IoBoardLinkHost::~IoBoardLinkHost()
{
    // Threads stop before the nodes leave the parent, so no dispatch runs into ports being taken
    // down.
    stop();
    for (const auto& board : boards_) {
        parent_->removeChild(board);
    }
}

BoardPortChannels* IoBoardLinkHost::findPortChannels(bool isOutput, uint32_t index)
{
    for (Port& port : ports_) {
        // Returns null when no port matches, e.g. an index past the last port of that direction.
        if (port.channels->isOutput() == isOutput && port.channels->portIndex() == index) {
            return port.channels.get();
        }
    }
    return nullptr;
}

void IoBoardLinkHost::onRepeaterChanged()
{
    for (Port& port : ports_) {
        // Only input ports are marked for resend; outputs are the ones feeding the repeater logic.
        if (!port.channels->isOutput()) {
            port.channels->markRepeaterResend();
        }
    }
}

void IoBoardLinkHost::tick()
{
    for (Port& port : ports_) {
        port.channels->tick();
    }
}

void IoBoardLinkHost::start()
{
    // A repeated start is ignored, as is a stop when not running.
    if (running_) {
        return;
    }
    // Stands in for the ports' first video status until the I/O manager sends the initial
    // settings itself.
    for (Port& port : ports_) {
        // Runs before either thread starts, so no received message reaches a port while its
        // settings load.
        port.channels->logNode().loadSettings();
    }
    linkThread_->start();
    dispatchThread_->start();
    running_ = true;
}

void IoBoardLinkHost::stop()
{
    if (!running_) {
        return;
    }
    // The dispatch thread stops before the link thread.
    dispatchThread_->stop();
    linkThread_->stop();
    running_ = false;
}
