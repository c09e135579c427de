#pragma once

#include <memory>
#include <string>

#include "FakeDebugBoard.hpp"
#include "MediaRoomHarness.hpp"
#include "Qx2Answers.hpp"
#include "RecordingLog.hpp"
#include "hardware/UidRecord.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/qx2/EzrQx2CommandExecutor.hpp"
#include "protocols/sis/ExtronCommandExecutorInterface.hpp"
#include "protocols/tcp/TcpProtocolClientAcceptor.hpp"
#include "protocols/tcp/TcpProtocolClientServerThread.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/RoomNameNode.hpp"
#include "rooms/XPLayerNode.hpp"

// The QX2 (10001), SIS-compatible (23) and debug (6666) servers as the daemon runs them: the
// "ClientHandler" thread with one acceptor per port (16, 16 and 1 clients), the message
// coordinator with the "QX2-0", "EXTRONP2-0" and "DEBUG-0" workers, notifications switched on, the product
// executors, and the room MEDIA of an 8x8 frame with video and forward-audio crosspoints below
// /MEDIA/XP/VIDEO. Made inside the test process's own network namespace.
class LegacyServers : public MediaRoomHarness {
public:
    static constexpr uint16_t qx2Port = 10001;
    static constexpr uint16_t sisPort = 23;
    static constexpr uint16_t debugPort = 6666;

    // Called once by main before the tests: the protocol supports the boot would install.
    static void installProtocols();

protected:
    void SetUp() override;
    void TearDown() override;

    // The video logical crosspoint's connection list, as the QX2 push writes it.
    std::string videoList() const;

    XPLayerNode* videoNode_ = nullptr;
    bool made_ = false;
    EzrQx2CommandExecutor qx2Executor_;
    EzrQx2ControlInterface qx2Control_;
    ExtronCommandExecutorInterface sisExecutor_;
    Qx2Record record_;
    FakeDebugBoard board_;
    RecordingLog serverLog_;
    RecordingLog protocolLog_;

private:
    int startServers();
    void stopServers();

    std::unique_ptr<MessageCoordinator> coordinator_;
    std::unique_ptr<TcpProtocolClientAcceptor> acceptors_[3];
    std::unique_ptr<TcpProtocolClientServerThread> server_;
    bool coordinatorStarted_ = false;
    int listening_ = 0;
};
