#pragma once

#include <cstdint>

#include "TcpServer/TcpServerThread.hpp"

class Log;

// "ClientHandler": the one thread that accepts, reads and decodes every TCP protocol client
// (QX3, QX2, SIS-compatible and debug ports), waking at least every 500 ms.
class TcpProtocolClientServerThread : public TcpServerThread {
public:
    static constexpr uint32_t selectTimeoutMs = 500;

    // log (not owned) null: the core log.
    explicit TcpProtocolClientServerThread(Log* log = nullptr);
    // Stops the thread first, so no pass runs into a half-destroyed server.
    ~TcpProtocolClientServerThread() override;

protected:
    void handleSelectError() override;

private:
    Log* const log_;
};
