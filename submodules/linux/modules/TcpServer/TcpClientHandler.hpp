#pragma once

#include <atomic>
#include <memory>

#include "Socket/TcpStream.hpp"

class TcpServerThread;

// One served connection. Owns its stream: deleting the handler closes the connection.
// Every call comes from the server thread that serves it. The stream stays open as long as
// the handler lives (the server keeps its number in the select set); to end a connection,
// report isDisconnected.
class TcpClientHandler {
public:
    // Takes ownership of the stream (may be null: such a handler counts as disconnected).
    explicit TcpClientHandler(TcpStream* stream);
    virtual ~TcpClientHandler();
    TcpClientHandler(const TcpClientHandler&) = delete;
    TcpClientHandler& operator=(const TcpClientHandler&) = delete;

    // True once the peer has closed or the connection's state cannot be read; the server then
    // deletes the handler. Subclasses may add reasons of their own.
    virtual bool isDisconnected();
    // Called when bytes wait on the stream: read them and act on them.
    virtual void handleIncomingData() = 0;
    // Called once per server pass, traffic or not: send pending output, tick.
    virtual void poll() = 0;
    // False while the handler takes no input: its descriptor then leaves the select set and
    // the bytes wait in the kernel (TCP pushes back on the peer). A handler that wants input
    // again calls wakeServer.
    virtual bool wantsInput() { return true; }
    // The server that serves the handler (null: none any more); set by the client list.
    virtual void attachServer(TcpServerThread* server) { server_.store(server); }

    TcpStream* getStream() const { return stream_.get(); }

protected:
    // Makes the server run a pass at once; any thread.
    void wakeServer();

private:
    std::unique_ptr<TcpStream> stream_;
    std::atomic<TcpServerThread*> server_{nullptr};
};
