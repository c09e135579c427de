#pragma once

#include <memory>

#include "RecordingLog.hpp"
#include "SystemTree.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/tcp/TcpProtocolClientAcceptor.hpp"
#include "protocols/tcp/TcpProtocolClientServerThread.hpp"

// QX3 on port 6107 as the daemon serves it: the server thread "ClientHandler" with the QX3
// port's acceptor (16 remote clients and a place kept for the loopback), the message
// coordinator with the worker "QX3-0", the notification generator switched on, and the test
// tree. Made inside the test process's own network namespace.
class Qx3Server {
public:
    Qx3Server();
    // Stops everything, waiting first for the clients whose peers have gone (the test closes
    // its connections before).
    ~Qx3Server();
    Qx3Server(const Qx3Server&) = delete;
    Qx3Server& operator=(const Qx3Server&) = delete;

    // Listens and starts the threads: 0, or -1 (see the log).
    int start();

    SystemTree& tree() { return tree_; }
    RecordingLog& log() { return log_; }
    bool logged(const std::string& part);
    int countLines(const std::string& part);

private:
    RecordingLog log_;
    SystemTree tree_;
    std::unique_ptr<MessageCoordinator> coordinator_;
    TcpProtocolClientAcceptor acceptor_;
    TcpProtocolClientServerThread server_;
    bool listening_ = false;
    bool coordinatorStarted_ = false;
};
