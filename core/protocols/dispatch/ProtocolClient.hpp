#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Lock/Lock.hpp"
#include "String/String.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"
#include "protocols/dispatch/OutputBacklog.hpp"
#include "protocols/dispatch/ProtocolType.hpp"

class Log;
class MessageCoordinatorInterface;
class ProtocolClientData;
class Response;

// How a client reaches the device; only the controller nodes read it.
enum class ClientConnectionType : int {
    NotSet = 0,
    Serial = 1,
    Tcp = 2,
    UsbHid = 3,
};

// One conversation with a control system in one protocol at a time: the transport-independent
// half of a TCP connection, the serial port or the USB HID gadget. The transports derive from
// it, read into its receive buffer, feed its framer and write its response in sendResponse.
// It is registered with the message coordinator for its whole life: the transport calls
// registerWithCoordinator last in its own constructor, and unregisters first in its own
// destructor, so that the coordinator's thread never writes to a half-built or half-destroyed
// client (a QX2 client is subscribed to its room from the start, and a change on any thread
// queues a notification for it at once).
//
// Threads: construction, the framer and handleCommand run on the transport's reader thread;
// setResponse and sendResponse on the coordinator's thread (for a protocol with a path of its own,
// on that protocol's worker, under the same send lock); updatePendingCount(true) on the writing
// thread once an answer is written (or dropped). A transport keeps the client alive while
// getPendingCount() is above 0, so that the coordinator still finds it when it writes the last
// answer.
//
// At most maxRequestsInFlight requests of a client (fewer for a protocol that asks for fewer,
// requestsInFlightLimit) are with the coordinator at a time; the commands a read brings beyond
// that wait in the client (a few bytes each) and are posted as answers go out. A transport that
// can push back stops reading while isAcceptingRequests() is false, and is told by
// requestsResumed() when it may read again: a pipelining client then neither floods the
// coordinator's queues nor makes the others wait behind all it sent. A transport reports its
// own unsent output (noteUnsentOutput); while that is above OutputBacklog::pushbackBound the
// client's requests are held back too, until the transport has written it (outputDrained): a
// client that reads slowly is slowed down, instead of its answers piling up unsent.
//
// Every protocol's commands run on its command processor, never on the reading thread, which
// serves every other client of the transport too: a debug command may wait for a board.
class ProtocolClient : public CommandHandlerInterface {
public:
    static constexpr size_t receiveBufferSize = 131072;
    static constexpr uint32_t maxRequestsInFlight = 64;

    // name null: "ProtocolClient_%d" with the process-wide counter, which starts at 1.
    explicit ProtocolClient(ProtocolType type, const char* name = nullptr);
    ~ProtocolClient() override;
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    // Makes the client known to the coordinator it was made with; from then on the coordinator
    // may write to it. A second call changes nothing.
    void registerWithCoordinator();
    // One complete command from the framer: posted to the coordinator, or held back in the
    // client, in order, while its fill of requests is in flight or its transport's output is
    // backlogged.
    void handleCommand(const String& command) override;
    // Writes getResponse() (plain or framed) and clears it. Runs with the coordinator's send
    // lock held, which unregisterClient waits for: a transport must not unregister or destroy a
    // client from inside its own sendResponse. It must not block: what the transport does not
    // take now stays with the client (hasUnsentOutput) until continueOutput.
    virtual void sendResponse() = 0;
    // Output accepted by sendResponse and not yet written.
    virtual bool hasUnsentOutput() { return false; }
    // The descriptor whose writability lets continueOutput make progress; -1 for none.
    virtual int getOutputDescriptor() { return -1; }
    // Writes more of the unsent output without blocking; on the coordinator's thread with its
    // send lock held, like sendResponse.
    virtual void continueOutput() {}
    // response := a copy of the response's text.
    void setResponse(Response* response);
    // Whether the response being sent answers a request of the client (a notification does
    // not); coordinator's thread.
    bool isResponseAnAnswer() const { return responseAnswers_; }
    // Replaces framer and client data, stores the type, then runs the protocol's own set-up
    // (QX2 and SIS-compatible subscribe the client to its room's video crosspoint node). The
    // caller makes sure the reader is not inside the framer meanwhile.
    void setUpProtocol(ProtocolType type);
    // done false: one more request in flight; true: one fewer (never below 0).
    void updatePendingCount(bool done);
    // Requests handed on or waiting in the client whose answers are not written yet.
    uint32_t getPendingCount();
    // Posts waiting commands while fewer than maxRequestsInFlight are in flight and the
    // transport's output is not backlogged; called after an answer went out, and by a
    // transport whose backlog went down. Calls requestsResumed when the client may be read
    // again.
    void postHeldRequests();
    // False while the client has as many requests in flight as it may, commands waiting, or
    // its transport's output backlogged.
    bool isAcceptingRequests();
    // The coordinator forgets the client (it is destroyed or disabled): nothing it posted will
    // be answered to it, and the commands still waiting are dropped; nothing holds the
    // transport back for them any more.
    void abandonRequests();
    // Drops the commands still waiting and takes no further ones (a client that is cut off or
    // whose peer has gone); those in flight are still answered. The number dropped now.
    size_t dropHeldRequests();
    // Subscribes the client to the room its protocol finds for it (the installed support's
    // getRoomNode), or logs under the tag that there is none.
    void subscribeToRoom(const char* sourceTag);

    ProtocolType getProtocolType() const { return protocolType_.load(); }
    ClientConnectionType getConnectionType() const { return connectionType_; }
    bool isShowHidden() const { return showHidden_.load(); }
    void setShowHidden(bool on) { showHidden_.store(on); }
    bool isLoggedIn() const { return loggedIn_; }
    const String& getName() const { return name_; }
    // The current data; null for QX3. See ProtocolClientData for its lifetime.
    ProtocolClientData* getClientData();
    bool isCloseRequested();
    void setCloseRequested(bool on);
    // For the transports.
    CommandBufferInterface* getCommandBuffer() const { return framer_; }
    char* getReceiveBuffer() { return receiveBuffer_.get(); }
    String& getResponse() { return response_; }
    // The coordinator this client registered with at construction (null when none was set).
    MessageCoordinatorInterface* getCoordinator() const { return coordinator_; }

    // The coordinator every new client registers with; set by the boot before any client.
    static void setMessageCoordinator(MessageCoordinatorInterface* coordinator);
    static MessageCoordinatorInterface* getMessageCoordinator();
    // Where clients log; null (the start) means the core log.
    static void setLog(Log* log);

protected:
    void setConnectionType(ClientConnectionType type) { connectionType_ = type; }
    // The client may be read again; on the thread that made room (the coordinator's).
    virtual void requestsResumed() {}
    // The last request in flight is answered (the count went to 0); on the thread that
    // released it, outside the client's lock.
    virtual void requestsSettled() {}
    // Whether the peer has gone, as the transport can tell now (a reset that came back on the
    // answer just written); a transport that finds it so drops the commands still waiting
    // (dropHeldRequests). Asked before waiting commands are posted. False by default.
    virtual bool hasPeerGone() { return false; }
    // The transport's unsent output as it last changed (under the transport's write lock);
    // while it is above OutputBacklog::pushbackBound the client's requests are held back.
    void noteUnsentOutput(size_t bytes) { unsentOutput_.store(bytes); }
    size_t getUnsentOutput() const { return unsentOutput_.load(); }
    // After the transport wrote from its queue, taking it from before to after bytes, outside
    // its write lock: the held requests go on once the queue is short again.
    void outputDrained(size_t before, size_t after);

private:
    // So much output is unsent that no further request of the client should run.
    bool isOutputBacklogged() const { return unsentOutput_.load() > OutputBacklog::pushbackBound; }

    const bool loggedIn_ = true; // nothing clears it: there is no login
    String name_;
    std::atomic<ProtocolType> protocolType_{ProtocolType::None};
    ClientConnectionType connectionType_ = ClientConnectionType::NotSet;
    std::atomic<bool> showHidden_{false};
    RecursiveMutex lock_;
    uint32_t pendingRequests_ = 0; // in flight and held; guarded by lock_
    std::deque<std::string> held_; // not posted yet, in order; guarded by lock_
    bool throttled_ = false;       // the transport was told not to read; guarded by lock_
    bool refusing_ = false;        // nothing more is taken; guarded by lock_
    // Posting keeps the order of commands: held ones go out before any newer one.
    Mutex postLock_;
    bool closeRequested_ = false;              // guarded by lock_
    ProtocolClientData* clientData_ = nullptr; // owned; guarded by lock_
    std::vector<ProtocolClientData*> retired_; // owned; freed when nothing is in flight
    CommandBufferInterface* framer_ = nullptr; // owned
    std::unique_ptr<char[]> receiveBuffer_;
    String response_;
    bool responseAnswers_ = false; // response_ answers a request
    std::atomic<size_t> unsentOutput_{0};
    MessageCoordinatorInterface* const coordinator_;
    // The protocol's bound on requests in flight, set with the protocol.
    std::atomic<uint32_t> inFlightLimit_{maxRequestsInFlight};
};
