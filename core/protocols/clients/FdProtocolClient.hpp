#pragma once

#include "protocols/dispatch/ProtocolClient.hpp"

class FileDescriptorReadWrite;
class Log;

// A protocol client whose transport is one device file (the serial port, the USB HID gadget).
// The kind that derives from it creates and owns the device and sets it with setDevice; this
// class only reads and writes it.
//
// Threads: handleIncomingData runs on the "FdClientHandler" thread, the only user of the
// receive buffer; sendResponse on the coordinator's thread. Both use the same descriptor,
// which the kernel serialises per direction.
class FdProtocolClient : public ProtocolClient {
public:
    explicit FdProtocolClient(ProtocolType type, const char* name = nullptr);
    ~FdProtocolClient() override;

    // Null until the kind has made it.
    FileDescriptorReadWrite* getDevice() const { return device_; }
    // One read into the receive buffer, handed to the framer; the buffer is zeroed afterwards
    // so that the next read is NUL-terminated wherever it ends.
    void handleIncomingData();
    // Writes the whole response and clears it; a failure loses the answer and is logged.
    void sendResponse() override;

    // Where these clients log; null (the start) means the core log.
    static void setLog(Log* log);
    static Log* log();

protected:
    void setDevice(FileDescriptorReadWrite* device) { device_ = device; }
    // writeAll of the response on the device; source is the log tag of a failure.
    void writeResponse(const char* source);

private:
    FileDescriptorReadWrite* device_ = nullptr; // owned by the kind
};
