#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Log/Log.hpp"
#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/tcp/TcpProtocolClientAcceptor.hpp"
#include "protocols/tcp/TcpProtocolClientServerThread.hpp"

class CrosspointManagement;

// Logging costs the daemon a datagram per line; here the lines are dropped.
class NullLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

// Chips that take every route at once: the figures are the room's and the server's.
class IdleChips : public CrosspointHardwareInterface {
public:
    IdleChips(uint32_t inputs, uint32_t outputs) : states_(inputs, 0), outputs_(outputs) {}
    const uint8_t* getInputStates() override { return states_.data(); }
    uint32_t getInputCount() override { return static_cast<uint32_t>(states_.size()); }
    uint32_t getOutputCount() override { return outputs_; }
    void connect(uint32_t, uint32_t) override {}
    void disconnect(uint32_t, uint32_t) override {}
    void commit() override {}
    void setInputEnabled(uint32_t, bool) override {}

private:
    std::vector<uint8_t> states_;
    uint32_t outputs_;
};

// The router room of an inputs x outputs frame as the boot builds it (settings database under
// ZR2S_ROOT, the crosspoint management, the default state), with the daemon's QX3 server on a
// loopback port: coordinator, "ClientHandler" thread and worker. No periodic state save. One
// per process: the crosspoint manager and the node tree are process-wide.
class InProcessRoom {
public:
    InProcessRoom(uint16_t inputs, uint16_t outputs);
    ~InProcessRoom();
    InProcessRoom(const InProcessRoom&) = delete;
    InProcessRoom& operator=(const InProcessRoom&) = delete;

    // maxClients: the listener's own limit (the daemon's ports admit 16). Empty, or what failed.
    std::string start(uint16_t port, uint32_t maxClients);
    void stop();

private:
    uint16_t inputs_;
    uint16_t outputs_;
    NullLog log_;
    IdleChips chips_;
    Database database_;
    PropertyDatabaseModel model_;
    Qx3Node root_{""};
    std::unique_ptr<CrosspointManagement> management_;
    TcpProtocolClientAcceptor acceptor_;
    TcpProtocolClientServerThread server_;
    MessageCoordinator coordinator_;
    bool listening_ = false;
    bool running_ = false;
};
