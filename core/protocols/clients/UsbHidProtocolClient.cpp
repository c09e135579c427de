/*
 * Adapts a USB HID device to the fd-based protocol client, which registers with the coordinator at
 * construction and unregisters and leaves the server thread at destruction. open() opens the
 * device at the stored path, and start() and stop() add or remove the client from the server
 * thread. Replies go to writeResponse with the device's report size, and incoming reports lose
 * their trailing zero bytes before framing.
 */
#include "protocols/clients/UsbHidProtocolClient.hpp"

#include "SerialPort/UsbHid.hpp"
#include "protocols/clients/FdProtocolClientServerThread.hpp"
#include "protocols/dispatch/MessageCoordinatorInterface.hpp"

UsbHidProtocolClient::UsbHidProtocolClient(FdProtocolClientServerThread* serverThread, const char* devicePath,
                                           UsbHidSetupInterface* setup, ProtocolType type)
    : FdProtocolClient(type), devicePath_(devicePath != nullptr ? devicePath : ""),
      serverThread_(serverThread), hid_(new UsbHid(setup))
{
    setConnectionType(ClientConnectionType::UsbHid);
    // The device gets a raw pointer while hid_ keeps ownership, so the device lives exactly as
    // long as this client.
    setDevice(hid_.get());
    registerWithCoordinator();
}

UsbHidProtocolClient::~UsbHidProtocolClient()
{
    if (getCoordinator() != nullptr) {
        getCoordinator()->unregisterClient(this);
    }
    stop();
}

int UsbHidProtocolClient::open()
{
    // Any nonzero result from the device's open collapses to -1.
    return hid_->open(devicePath_.c_str()) == 0 ? 0 : -1;
}

int UsbHidProtocolClient::start()
{
    if (serverThread_ != nullptr) {
        serverThread_->addClient(this);
    }
    return 0;
}

int UsbHidProtocolClient::stop()
{
    if (serverThread_ != nullptr) {
        serverThread_->removeClient(this);
    }
    return 0;
}

int UsbHidProtocolClient::setProtocol(ProtocolType type)
{
    // The reader must not be inside the framer that is replaced.
    stop();
    // The framer changes only while the client is out of the server thread, between stop() and
    // start().
    setUpProtocol(type);
    start();
    return 0;
}

void UsbHidProtocolClient::sendResponse()
{
    // Each answer ends in a zero-padded report of its own.
    writeResponse("USB", UsbHid::ReportSize);
}

int UsbHidProtocolClient::writeAvailable(const char* bytes, size_t length)
{
    // The device's own return value is passed through unchanged.
    return hid_->writeReady(bytes, length);
}

size_t UsbHidProtocolClient::receivedLength(const char* bytes, size_t length) const
{
    // Only the tail is scanned: a 64-byte report "GET" plus 61 zeros gives 3, an all-zero report
    // gives 0, and a zero before other bytes stays in the line.
    while (length > 0 && bytes[length - 1] == '\0') {
        --length;
    }
    return length;
}
