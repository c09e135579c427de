#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Lock/Lock.hpp"
#include "Thread/Thread.hpp"
#include "TimerService/DescriptorSet.hpp"
#include "boardlink/BoardPortLookupInterface.hpp"
#include "boardlink/HdcpRepeaterLogic.hpp"
#include "boardlink/QxPbCommThread.hpp"

class BoardPortChannels;
class BoardPortLink;
class Log;
class MultiplexerInterface;
class Qx3Node;
class QxPbSpiCommThread;
class SpiBus;
struct FrameDescriptor;

// The thread that runs the ports' received messages: the link thread queues each port with a
// complete frame and wakes it; it also calls its tick hook every 20 ms.
class BoardDispatchThread : public Thread, public QxPbCommEndpointCallback {
public:
    static constexpr uint32_t tickMs = 20;

    // dispatch: runs the endpoint's received messages. tick: may be empty.
    BoardDispatchThread(std::function<void(QxPbCommEndpoint*)> dispatch, std::function<void()> tick);
    ~BoardDispatchThread() override;

    void onEndpointDataReceived(QxPbCommEndpoint* endpoint) override;

protected:
    void run() override;
    void onStopRequested() override;

private:
    std::function<void(QxPbCommEndpoint*)> dispatch_;
    std::function<void()> tick_;
    Mutex mutex_;
    std::deque<QxPbCommEndpoint*> queue_;
    DescriptorSet wake_{tickMs};
};

// Until the I/O manager exists: the link thread and, for every board slot of the frame, the
// nodes /SYS/IB<n>/PORT<p> or /SYS/OB<n>/PORT<p>, each with the link half of its port, its
// PROTOLOG node and its feature channels. The outputs' HDCP reports feed the one repeater
// logic, whose changes go to every input. Boot configuration, standby, the UART and the
// EDIDs wait for the ports of the I/O manager.
class IoBoardLinkHost : public BoardPortLookupInterface, public HdcpRepeaterLogic::Callback {
public:
    static constexpr uint32_t portsPerBoard = 4;

    // bus, multiplexer and parent are not owned and outlive the host.
    IoBoardLinkHost(SpiBus* bus, MultiplexerInterface* multiplexer, Qx3Node* parent,
                    const FrameDescriptor& frame);
    // Stops the threads when they run and takes the nodes out of the parent.
    ~IoBoardLinkHost() override;
    IoBoardLinkHost(const IoBoardLinkHost&) = delete;
    IoBoardLinkHost& operator=(const IoBoardLinkHost&) = delete;

    // Loads every port's stored log levels (with the settings database open), then starts the
    // link thread and the dispatch thread; stop in the other order.
    void start();
    void stop();

    size_t portCount() const { return ports_.size(); }
    BoardPortChannels* findPortChannels(bool isOutput, uint32_t index) override;
    void onRepeaterChanged() override;

private:
    struct Port {
        std::unique_ptr<BoardPortLink> link;
        std::shared_ptr<Qx3Node> node;
        std::unique_ptr<BoardPortChannels> channels;
    };

    void addBoards(bool isOutput, const std::vector<uint8_t>& addresses, const FrameDescriptor& frame);
    // Every 20 ms on the dispatch thread.
    void tick();

    Qx3Node* parent_;
    std::unique_ptr<QxPbSpiCommThread> linkThread_;
    std::unique_ptr<BoardDispatchThread> dispatchThread_;
    std::unique_ptr<HdcpRepeaterLogic> repeaterLogic_;
    std::vector<std::shared_ptr<Qx3Node>> boards_;
    std::vector<Port> ports_;
    bool running_ = false;
};
