#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "TcpServer/TcpClientHandler.hpp"
#include "TimerService/DescriptorSet.hpp"

// The clients of one listening port, in order of arrival, with the port's client limit.
// Owns the handlers and keeps their descriptors in the server's select set. Used by the
// server thread only (under its lock), so it does not lock.
class TcpClientList {
public:
    // The set belongs to the server and must outlive the list; server (may be null) is
    // attached to every handler added, so that the handler can wake it.
    TcpClientList(DescriptorSet* descriptors, uint32_t maxClients, TcpServerThread* server = nullptr);
    // Takes every client's descriptor out of the set and deletes the clients.
    ~TcpClientList();
    TcpClientList(const TcpClientList&) = delete;
    TcpClientList& operator=(const TcpClientList&) = delete;

    // While the list holds fewer clients than the maximum; one that only finishes work for a
    // peer that has gone counts too: its work runs and its descriptor is open.
    bool hasRoom() const;
    size_t size() const { return clients_.size(); }

    // Takes ownership of the handler. 0; -1 when its descriptor cannot go into the select set
    // (no stream, closed, or 1024 and above): it could never wake the loop, so the handler is
    // deleted at once, closing the connection.
    int add(TcpClientHandler* handler);
    // Before a select: the descriptors of clients that want no input now leave the set, those
    // that want it again come back.
    void updateInterest();
    // handleIncomingData of each client with bytes waiting that wants input, in order. A client whose peer
    // has closed has none and is left for removeDisconnected.
    void serviceReadable();
    // poll of each client, in order.
    void pollAll();
    // Deletes, in order, every client that reports itself disconnected; one that still has
    // bytes waiting is handed them first (handleIncomingData), so nothing sent before the
    // close is lost to the timing of a pass.
    void removeDisconnected();

private:
    void forget(TcpClientHandler& handler);

    DescriptorSet* descriptors_;
    uint32_t maxClients_;
    TcpServerThread* server_;
    std::list<std::unique_ptr<TcpClientHandler>> clients_;
};
