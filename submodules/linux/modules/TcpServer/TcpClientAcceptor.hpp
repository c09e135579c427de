#pragma once

#include "Socket/TcpListener.hpp"
#include "TcpServer/TcpClientHandler.hpp"

// A listening port that knows what kind of client to make for each connection. Its creator
// owns it; a server thread only refers to it while it is registered there. Destroying it
// closes the listening descriptor.
class TcpClientAcceptor : public TcpListener {
public:
    TcpClientAcceptor() = default;
    virtual ~TcpClientAcceptor();

    // Accepts one pending connection (TcpListener::accept) and returns a new handler owning the
    // stream, or null when none is made; the implementation then disposes of any stream it
    // accepted. Called on the server thread.
    virtual TcpClientHandler* createClientHandler() = 0;
};
