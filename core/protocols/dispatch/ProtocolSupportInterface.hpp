#pragma once

#include <cstdint>

#include "String/String.hpp"
#include "protocols/dispatch/ProtocolType.hpp"

class CommandBufferInterface;
class CommandHandlerInterface;
class CommandProcessor;
class ProtocolClient;
class ProtocolClientData;
class ProtocolMessage;
class Qx3Node;

// What the dispatch core needs of one protocol's own code (QX3, QX2, the SIS-compatible and the
// debug protocol), which builds on the dispatch core and so cannot be named here: the framer
// and per-client state of its clients, the message of one request, and its worker. The boot
// installs one per protocol type before it makes the coordinator and the first client; a type
// without one has no framer, no messages and no processor.
class ProtocolSupportInterface {
public:
    virtual ~ProtocolSupportInterface() = default;

    // The framer of a client switching to this protocol, calling handler per command; owned
    // by the client. Null leaves the client without one (its input is dropped).
    virtual CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) = 0;
    // The client's per-protocol state, owned by the client; null for none.
    virtual ProtocolClientData* createClientData(ProtocolClient* client) = 0;
    // One request as this protocol's message, owned by the coordinator; null makes none.
    virtual ProtocolMessage* createMessage(const char* text, ProtocolClient* client) = 0;
    // The protocol's worker, made with the coordinator, which owns it; null for none.
    virtual CommandProcessor* createProcessor() = 0;
    // How many requests of one client may be with the coordinator at a time: the client's
    // maxRequestsInFlight by default. A protocol whose requests may each wait long (for a board)
    // asks for fewer, so that a client that has gone holds its place only briefly.
    virtual uint32_t requestsInFlightLimit() const;
    // True for a protocol that must answer whatever the others are doing (the debug protocol,
    // the tool for a device whose control path is stuck): its requests go from the reader
    // straight to its processor, never into the coordinator's one queue, and each answer is
    // written by that processor as soon as it is made. False by default.
    virtual bool hasOwnPath() const;
    // Runs last when a client switches to this protocol (at its construction too), with the
    // client data and the type in place; a protocol with rooms subscribes the client to its
    // room here. Does nothing by default.
    virtual void setUpClient(ProtocolClient* client);
    // The room of a client of this protocol, from the client data this protocol made (any
    // other data gives null); null by default, for a protocol without rooms. Called with the
    // client's lock held.
    virtual Qx3Node* getRoomNode(ProtocolClientData* data);

    // Not owned; lives until the process ends (or, in tests, until it is installed again).
    static void install(ProtocolType type, ProtocolSupportInterface* support);
    // Null for a type without one.
    static ProtocolSupportInterface* find(ProtocolType type);
};
