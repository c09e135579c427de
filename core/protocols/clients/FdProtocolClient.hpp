#pragma once

#include <atomic>
#include <cstddef>

#include "Lock/Lock.hpp"
#include "protocols/dispatch/OutputBacklog.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"

class FdProtocolClientServerThread;
class FileDescriptorReadWrite;
class Log;

// A protocol client whose transport is one device file (the serial port, the USB HID gadget).
// The kind that derives from it creates and owns the device and sets it with setDevice; this
// class only reads and writes it.
//
// Threads: handleIncomingData runs on the "FdClientHandler" thread, the only user of the
// receive buffer; sendResponse on the coordinator's thread. Both use the same descriptor,
// which the kernel serialises per direction.
//
// Writes never block (a line at 115200 baud takes seconds for a long listing, a host that
// does not read the gadget takes nothing): what the device does not take now waits in the
// client's backlog, continued when the device is writable. While the backlog holds more than
// OutputBacklog::pushbackBound bytes the client is not read and its waiting commands do not
// run (the device's own buffer and flow control slow the sender), so a batch gets every
// answer at the pace of the line. Output it did not ask for (notifications) that piles up
// past the backlog's limit shows a host that does not read, or a subscription busier than the
// line: that output is dropped and logged, but never an answer nor the rest of what the device
// has begun to take; the device stays.
class FdProtocolClient : public ProtocolClient {
public:
    explicit FdProtocolClient(ProtocolType type, const char* name = nullptr);
    ~FdProtocolClient() override;

    // Null until the kind has made it.
    FileDescriptorReadWrite* getDevice() const { return device_; }
    // One read into the receive buffer, handed to the framer as bytes with their length (the
    // kind's receivedLength of them); the buffer is zeroed afterwards.
    void handleIncomingData();
    // Writes the response (or queues what the device does not take now) and clears it; a
    // failure loses the answer and is logged.
    void sendResponse() override;
    bool hasUnsentOutput() override;
    int getOutputDescriptor() override;
    void continueOutput() override;
    // Whether the reader should read the device now: not while the client's requests are
    // held back.
    bool wantsInput() { return isAcceptingRequests(); }
    // The thread that reads the client, woken when it may read again; null: none.
    void attachReader(FdProtocolClientServerThread* reader) { reader_.store(reader); }

    // Where these clients log; null (the start) means the core log.
    static void setLog(Log* log);
    static Log* log();

protected:
    void setDevice(FileDescriptorReadWrite* device) { device_ = device; }
    // The response on the device, in units of unit bytes (the last one zero-padded); source
    // is the log tag of a failure.
    void writeResponse(const char* source, size_t unit = 1);
    // Writes what the device takes now from the start of bytes: the count (0 when it takes
    // nothing now), or -1 when the write failed. The kinds whose device blocks override it.
    virtual int writeAvailable(const char* bytes, size_t length);
    // How many of the length bytes just read the framer takes: all of them here, so a NUL is
    // a byte of its line (which the parser then refuses) and never ends the text early.
    virtual size_t receivedLength(const char* bytes, size_t length) const;
    void requestsResumed() override;
    // The conversation is over (the client unregistered, which dropped its held commands:
    // switched off, or to another protocol): its unsent output goes too, so the next one starts
    // unthrottled, with nothing of the old one before its answers.
    void endConversation();

private:
    // Under writeLock_: writes from the backlog.
    void flushBacklog();

    FileDescriptorReadWrite* device_ = nullptr; // owned by the kind
    Mutex writeLock_;
    OutputBacklog backlog_;         // guarded by writeLock_
    const char* source_ = "Serial"; // guarded by writeLock_
    std::atomic<FdProtocolClientServerThread*> reader_{nullptr};
};
