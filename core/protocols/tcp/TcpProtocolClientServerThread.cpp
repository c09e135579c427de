/*
 * Runs the one ClientHandler server thread with a 500 ms select time-out and logs selector
 * failures to the core log or the given one.
 */
#include "protocols/tcp/TcpProtocolClientServerThread.hpp"

#include <cerrno>
#include <cstring>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"

TcpProtocolClientServerThread::TcpProtocolClientServerThread(Log* log)
    : TcpServerThread("ClientHandler", selectTimeoutMs), log_(log != nullptr ? log : getCoreLog())
{
}

TcpProtocolClientServerThread::~TcpProtocolClientServerThread()
{
    stop();
}

void TcpProtocolClientServerThread::handleSelectError()
{
    // errno is taken first, before the log call can change it; the form of strerror_r that returns
    // the text pointer is what %s receives.
    const int error = errno;
    char text[128];
    log_->log(3, "TCP", static_cast<uint32_t>(error), "ClientHandler selector error: %s",
              strerror_r(error, text, sizeof(text)));
}
