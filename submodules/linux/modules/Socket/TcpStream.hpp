#pragma once

#include "FileDescriptor/FileDescriptor.hpp"
#include "Ip/IpV4SocketAddress.hpp"

// One connected TCP socket. Owns its descriptor; destroying the stream closes it.
class TcpStream : public FileDescriptorReadWrite {
public:
    // Adopts an accepted connection.
    TcpStream(int fd, const IpV4SocketAddress& peer);
    ~TcpStream() override = default;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Prepares the socket for service: here the option table. 0 or -1.
    virtual int configure();

    // Keepalive after 5 s idle with 5 probes 1 s apart, no Nagle delay, 3 s limit on
    // unacknowledged data. Stops at the first option that fails (later ones stay unset): -1.
    int setSocketOptions();

    const IpV4SocketAddress& getPeerAddress() const { return peer_; }
    // Bytes waiting to be read; 0 when the query fails, so a failure looks like an idle stream.
    int bytesAvailable() const;
    // True when SO_ERROR cannot be read or holds an error.
    bool hasError() const;
    // True when the TCP state cannot be read or the connection is CLOSE or CLOSE_WAIT, also
    // while unread bytes remain: the server then drops the client.
    bool isDisconnected() const;
    // True when the connection itself has ended (the peer reset it, or it timed out), so that
    // nothing sent reaches the peer any more; a peer that only closed its sending side (CLOSE_WAIT)
    // has not. True when the TCP state cannot be read.
    bool hasEnded() const;

protected:
    // Not yet connected: the descriptor stays closed until a subclass creates it.
    explicit TcpStream(const IpV4SocketAddress& peer) : peer_(peer) {}

    IpV4SocketAddress peer_;
};
