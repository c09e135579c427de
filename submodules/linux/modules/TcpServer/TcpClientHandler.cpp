/*
 * Holds a client's stream and reaches its server thread through an atomic pointer. A handler with
 * no server set simply skips the wake, and a null stream counts as disconnected.
 */
#include "TcpServer/TcpClientHandler.hpp"

#include "TcpServer/TcpServerThread.hpp"

TcpClientHandler::TcpClientHandler(TcpStream* stream) : stream_(stream)
{
}

TcpClientHandler::~TcpClientHandler() = default;

void TcpClientHandler::wakeServer()
{
    // Loads the pointer once, so the server that is tested is the same one that is woken.
    if (TcpServerThread* server = server_.load()) {
        server->wake();
    }
}

bool TcpClientHandler::isDisconnected()
{
    return stream_ == nullptr || stream_->isDisconnected();
}
