#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "Ip/IpV4SocketAddress.hpp"
#include "Socket/TcpConnectorStream.hpp"
#include "Socket/TcpListener.hpp"
#include "Socket/TcpStream.hpp"
#include "TimerService/DescriptorSet.hpp"

// A TCP port forwarder: listens on a local port and, for every connection it accepts, opens a
// connection to one fixed remote address and copies bytes both ways until either side goes.
// The listener and the outgoing connections may each live in a network namespace of their
// own. Served by one thread (TcpTunnelThread), which makes every call into its streams;
// close() may come from another thread while that thread does not serve the tunnel.
class TcpTunnel {
public:
    // One forwarded connection: the accepted stream and the outgoing one, both owned.
    struct Pair {
        std::unique_ptr<TcpStream> accepted;
        std::unique_ptr<TcpConnectorStream> outgoing;
    };

    // The namespace paths may be null; the texts are not copied and must outlive the tunnel.
    TcpTunnel(const IpV4SocketAddress& remote, const char* listenNamespace, const char* outgoingNamespace);
    // Closes every pair (without onDisconnected) and the listener.
    virtual ~TcpTunnel();
    TcpTunnel(const TcpTunnel&) = delete;
    TcpTunnel& operator=(const TcpTunnel&) = delete;

    // Listens on the port, from inside the listening namespace when one is given (the calling
    // thread stays there). 0 or -1.
    virtual int listen(uint16_t localPort);
    // Closes every pair (closePair), then the listener.
    virtual void close();
    // After a select over addDescriptors: accepts a waiting connection and moves the bytes of
    // every ready stream, closing the pairs whose either side has gone.
    virtual void serve(const DescriptorSet& ready);
    // Asked once a new outgoing connection is made: false drops the pair at once.
    virtual bool onConnected();
    // Called before a pair is closed.
    virtual void onDisconnected(Pair& pair);

    // The listening descriptor and both streams of every pair.
    void addDescriptors(DescriptorSet& set) const;

protected:
    // Accepts one connection and connects it to the remote address (a blocking connect, so the
    // remote's answer is awaited here); on any failure both are closed at once.
    void acceptConnection();
    // One read of up to 1024 bytes from source, all of them written to destination. The write's
    // result, or the read's negative result.
    int forward(TcpStream& source, TcpStream& destination);
    // onDisconnected, then both streams are closed and the pair forgotten. The next pair.
    std::list<Pair>::iterator closePair(std::list<Pair>::iterator pair);

private:
    static constexpr size_t kChunkSize = 1024;

    // Moves what waits on from (a ready stream) to to. False when the pair must close.
    bool relay(TcpStream& from, TcpStream& to);

    IpV4SocketAddress remote_;
    TcpListener listener_;
    // In order of acceptance.
    std::list<Pair> pairs_;
    const char* listenNamespace_;
    const char* outgoingNamespace_;
};
