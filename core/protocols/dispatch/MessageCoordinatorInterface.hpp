#pragma once

#include "protocols/dispatch/ProtocolMessage.hpp"

class CommandProcessor;
class ProtocolClient;
class Response;

// How protocol clients, command processors and the notification generator reach the message
// coordinator. Every operation may be called from any thread; an implementation guards its
// queues with its own locks. Clients are compared by address only.
class MessageCoordinatorInterface {
public:
    virtual ~MessageCoordinatorInterface() = default;

    // Queues an answer or a notification for one client.
    virtual void queueResponse(ProtocolClient* client, Response* response) = 0;
    // Called on the processor's worker thread after every message it finished.
    virtual void processorDone(CommandProcessor* processor) = 0;
    // The processor is finished with a message it queued the answer of; from here on the
    // coordinator may free it, at once when the answer has been written already.
    virtual void releaseMessage(ProtocolMessage* message) { message->release(); }
    // Only registered clients are written to.
    virtual void registerClient(ProtocolClient* client) = 0;
    virtual void unregisterClient(ProtocolClient* client) = 0;
    // One complete request text of a client (NUL-terminated).
    virtual void postRequest(ProtocolClient* client, const char* request) = 0;
};
