#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Lock/Lock.hpp"
#include "TcpServer/TcpClientHandler.hpp"
#include "protocols/dispatch/OutputBacklog.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/tcp/WebSocket.hpp"

class Log;
class Timer;

// One accepted TCP control connection: served by the "ClientHandler" server thread as a
// TcpClientHandler, talking to the dispatch core as a ProtocolClient. Its first bytes decide
// once whether it speaks plain text or WebSocket (an HTTP upgrade request); the framing is
// invisible to the protocol above.
//
// A connection is dropped (once its requests in flight are answered) when it cannot be
// served: a failed or refused WebSocket handshake (answered 400 or 403), a handshake that has
// not completed handshakeTimeoutMs after its first byte, a receive buffer filled without a
// complete request, or a WebSocket close frame (answered with a close frame).
//
// Threads: the server thread reads, decides and decodes; the coordinator's thread writes
// answers (sendResponse), and the debug protocol's worker writes its own. Writes to the stream
// are serialised by the client's write lock, since the server thread writes too (the handshake
// answers and the close frame).
//
// A peer that has gone (its connection reset or timed out, learnt by a send or by the server's
// pass) gets none of its commands that still wait run; those in flight finish, then the client
// goes. A peer that only closed its sending side is still read to the end and answered.
//
// Writes never block: what the socket does not take waits in the client's backlog, continued
// by the coordinator when the socket is writable (and by poll). Answers are owed until they
// have left the backlog for the kernel: a client that half-closed or asked to be closed goes
// only then (a WebSocket close reply is the last thing sent), and the drain wakes the server
// so its place is free at once. While the backlog holds more than readBacklogBound bytes, or
// the client has as many requests in flight as it may, it is not read and its waiting
// commands do not run (TCP slows the sender): a client that reads slowly gets every answer,
// at its own pace. Output it did not ask for (notifications) that would make more than
// backlogLimit of such output wait shows a peer that does not read: it is logged and
// disconnected; a peer whose window stays shut is ended by the kernel's user time-out. Once a
// close is under way the client gets no more output it did not ask for.
class TcpProtocolClient : public TcpClientHandler, public ProtocolClient {
public:
    // One byte of the receive buffer always stays free for the terminating NUL.
    static constexpr size_t readLimit = receiveBufferSize - 1;
    // A WebSocket answer is framed in one buffer of this size: at most 131126 text bytes.
    static constexpr size_t frameBufferSize = 131136;
    static constexpr uint32_t handshakeTimeoutMs = 10000;
    static constexpr size_t backlogLimit = OutputBacklog::defaultLimit;
    // Above this many unsent bytes the client's requests wait. About what a small unit's
    // kernel holds for the socket (64 KiB), so answers are made little ahead of the reader:
    // the backlog holds at most this plus the answers still in flight (64 of some KiB each).
    static constexpr size_t readBacklogBound = OutputBacklog::pushbackBound;

    // Owns the stream from now on. log and clock (not owned) default to the core log and the
    // monotonic clock. Registers with the message coordinator last.
    TcpProtocolClient(TcpStream* stream, ProtocolType type, const char* name = nullptr, Log* log = nullptr,
                      const Timer* clock = nullptr);
    // Unregisters from the coordinator first, so no answer is written to a client being taken
    // apart; deleting the stream closes the connection.
    ~TcpProtocolClient() override;

    // False while requests are in flight, while a half-closed peer's last bytes wait to be
    // read, or while answers owed to a peer still there wait in the backlog; then true when
    // the peer has gone or the client asked to be closed.
    bool isDisconnected() override;
    void handleIncomingData() override;
    // Ends a stalled handshake; continues unsent output.
    void poll() override;
    void sendResponse() override;
    bool hasUnsentOutput() override;
    int getOutputDescriptor() override;
    void continueOutput() override;
    // Not while the client has its fill of requests in flight or its backlog is long, nor once
    // it is cut off or its peer has gone, nor while a peer read to its end waits for answers.
    bool wantsInput() override;
    // Cut off for not reading its answers.
    bool isCutOff() const { return cutOff_.load(); }
    // Counts this client in live (its acceptor's count) until it is destroyed: one whose peer
    // has gone still runs its requests in flight and holds its descriptors.
    void countIn(std::shared_ptr<std::atomic<uint32_t>> live);

    WebSocketState getMode() const { return mode_.load(); }

private:
    // The mode decision on the bytes so far; true when the bytes are to be served by mode now.
    bool decideMode();
    // Decodes the complete frames and hands their text to the framer.
    void passFrames();
    // Asks the server to drop the connection once nothing is in flight; input is ignored
    // from now on.
    void requestClose();
    void discardInput();
    // Writes what the socket takes now and keeps the rest behind any earlier rest: the length,
    // or -1 when the connection failed (the unsent rest is dropped). Unrequested output (a
    // notification) is dropped once a close is under way, and cuts the client off when more
    // than backlogLimit of it waits.
    int writeToStream(const void* bytes, size_t length, bool requested = true);
    // Under writeLock_: sends from the backlog; -1 when the connection failed.
    int flushBacklog();
    // Under writeLock_: the peer does not read; drops what waits and ends the connection.
    void cutOff();
    // What the socket holds unsent or unacknowledged, taken after a send that the socket did
    // not take whole, after each flush, at each poll and when the kernel has ended the
    // connection, whose socket still counts what its peer never acknowledged.
    void noteKernelQueue(int fd);
    // "Sending response failed", the first time only.
    void logSendFailure(int result, int error);
    // The warning that the peer does not read its answers, with the bytes left unsent; once.
    void logCutOff(size_t unsent);
    // Server thread, at the disconnect: a connection the kernel ended because its peer took
    // nothing, with answers still waiting, is logged as cut off.
    void noteAbandonedOutput();
    // Under the write lock, right after a failed send (errno still its own): a connection the
    // kernel ended, and the bytes still unsent then: waiting ones and what the kernel holds.
    void noteFailedSend(int fd, size_t waiting);
    // The connection has ended: the commands still waiting are dropped and counted in the log,
    // once; the client takes no more.
    void notePeerGone();
    // Nothing more is owed (nothing in flight, the backlog empty) to a client that is to end:
    // wakes the server so it frees the place now rather than at its next time-out.
    void wakeServerIfFinished();
    void requestsResumed() override;
    void requestsSettled() override;
    bool hasPeerGone() override;

    Log* const log_;
    const Timer* const clock_;
    uint32_t fill_ = 0; // bytes waiting in the receive buffer
    WebSocket webSocket_;
    std::atomic<WebSocketState> mode_{WebSocketState::Undecided};
    std::atomic<bool> invalidStateLogged_{false};
    char peer_[32] = {}; // "a.b.c.d:port" for the log
    Mutex writeLock_;
    OutputBacklog backlog_; // guarded by writeLock_
    std::atomic<bool> cutOff_{false};
    std::atomic<bool> cutOffLogged_{false};
    std::atomic<bool> sendFailureLogged_{false};
    std::atomic<uint32_t> answersDropped_{0}; // answers whose write failed
    std::atomic<size_t> queuedInKernel_{0};
    std::atomic<bool> peerTimedOut_{false};
    std::atomic<bool> peerGone_{false};
    size_t unsentAtTimeOut_ = 0; // guarded by writeLock_
    std::shared_ptr<std::atomic<uint32_t>> live_;
    // Server thread only.
    bool closing_ = false;
    bool closeReplyDue_ = false;
    bool handshakeStarted_ = false;
    uint32_t handshakeStartMs_ = 0;
};
