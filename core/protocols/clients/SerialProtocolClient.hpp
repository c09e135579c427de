#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Lock/Lock.hpp"
#include "SerialPort/SerialPort.hpp"
#include "protocols/clients/FdProtocolClient.hpp"

class FdProtocolClientServerThread;

// The control unit's serial port as one protocol client for the daemon's whole life. The SERIAL
// node switches it on and off, to another protocol and to another baud rate.
//
// States: disabled (the start) means not read by the server thread, not registered with the
// coordinator and without subscriptions, so nothing is written to the port; enabled means read,
// registered and, for QX2 and the SIS-compatible protocol, subscribed to the room's video
// crosspoint node. The port stays open in both states, from open() to destruction. Each enable
// starts a conversation afresh: a disable, also the one of a protocol switch, ends the last one
// whole, its unsent answers and held requests with it.
//
// Threads: enable, disable, setProtocol and setBaudRate run on the thread executing the
// SERIAL node's request (or the boot's), one at a time under the client's operation lock; they wait
// for the reader's current pass through the server thread's lock.
class SerialProtocolClient : public FdProtocolClient {
public:
    // Told of changes made after the boot installed it (so the boot's own load stays silent).
    class ChangeCallback {
    public:
        virtual ~ChangeCallback() = default;
        // result: the reconfiguration's (0).
        virtual void onBaudRateChanged(int32_t baudRateIndex, int result) = 0;
        virtual void onProtocolChanged(ProtocolType type) = 0;
    };

    // 115200 baud, 8 data bits, no parity, one stop bit.
    static constexpr SerialPortSettings defaultSettings{12, 3, 0, 0};

    // devicePath is not copied and must outlive the client; serverThread is not owned and must
    // outlive it too.
    SerialProtocolClient(FdProtocolClientServerThread* serverThread, const char* devicePath,
                         ProtocolType type);
    ~SerialProtocolClient() override;

    // Opens the port with the line settings: 0 or -1.
    int open();
    // Flushes both queues of the port, then registers, subscribes and lets the thread read; the
    // flush result. Enabling an enabled client only flushes.
    int enable();
    // Stops the reads, unregisters (pending answers are dropped), drops every subscription and
    // ends the conversation (its unsent output and held requests go); 0.
    int disable();
    // Reconfigures the port with the new baud-rate index (1-12, see SerialPortSettings). A
    // refused index is returned negative and leaves the port and the settings as they were;
    // otherwise the callback hears of it.
    int setBaudRate(int32_t baudRateIndex);
    // Switches framer and client data while the client is out of the thread's table; 0, or a
    // failed disable's or enable's negative result.
    int setProtocol(ProtocolType type);
    // Not owned; null removes it.
    void setChangeCallback(ChangeCallback* callback);

    bool isEnabled() const { return enabled_.load(); }
    SerialPortSettings getSettings();

    // The daemon's serial client, which the SERIAL node configures; not owned.
    static void setInstance(SerialProtocolClient* client);
    static SerialProtocolClient* getInstance();

private:
    const char* devicePath_;
    SerialPortSettings settings_ = defaultSettings; // guarded by operationLock_
    FdProtocolClientServerThread* serverThread_;
    std::atomic<ChangeCallback*> callback_{nullptr};
    std::atomic<bool> enabled_{false};
    RecursiveMutex operationLock_; // one operation at a time; setProtocol nests disable and enable
    std::unique_ptr<SerialPort> port_;
};
