#pragma once

#include <memory>

#include "String/String.hpp"
#include "protocols/clients/FdProtocolClient.hpp"

class FdProtocolClientServerThread;
class UsbHid;
class UsbHidSetupInterface;

// The USB HID gadget as one protocol client for the daemon's whole life, always QX3 in the
// daemon. Registered with the coordinator from construction to destruction; read by the server
// thread from start() on. Requests arrive one 64-byte report per read, whose trailing zero
// padding ends the text (a NUL before other bytes is part of the line, which is then refused);
// answers leave in as many zero-padded reports as they need.
class UsbHidProtocolClient : public FdProtocolClient {
public:
    // setup and serverThread are not owned and must outlive the client.
    UsbHidProtocolClient(FdProtocolClientServerThread* serverThread, const char* devicePath,
                         UsbHidSetupInterface* setup, ProtocolType type);
    ~UsbHidProtocolClient() override;

    // Runs the gadget set-up, then opens the device: 0 or -1.
    int open();
    // Lets the server thread read the device; 0.
    int start();
    // Takes the device out of the server thread; 0.
    int stop();
    // stop, new framer and client data, start; 0.
    int setProtocol(ProtocolType type);
    // Writes the response in reports; a failure loses the answer and is logged.
    void sendResponse() override;

protected:
    // Whole reports, sent while the gadget takes them.
    int writeAvailable(const char* bytes, size_t length) override;
    // The report without its trailing zeros.
    size_t receivedLength(const char* bytes, size_t length) const override;

private:
    String devicePath_;
    FdProtocolClientServerThread* serverThread_;
    std::unique_ptr<UsbHid> hid_;
};
