#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "RecordingLog.hpp"
#include "SerialPort/UsbHidSetupInterface.hpp"
#include "TempRoot.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/clients/FdProtocolClientServerThread.hpp"
#include "protocols/clients/SerialProtocolClient.hpp"
#include "protocols/clients/UsbHidProtocolClient.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolSupportInterface.hpp"
#include "rooms/CrosspointManagementInterface.hpp"

// The test protocols behind the real coordinator. QX3 frames at LF (a CR before it dropped) and
// executes a small subset on the process-wide node tree, answering one line with CR LF:
//   GET <path>.<property>          -> "<path>.<property>=<value>"
//   SET <path>.<property>=<value>  -> the same with the stored text
//   CALL <path>:<method>()         -> "<path>:<method>=<result>"
//   OPEN <path>                    -> "o <path>" (subscribes the client)
//   SIZE <n>                       -> n 'x' characters
//   WAIT <ms>                      -> "waited <ms>", that long later
//   anything else                  -> "ECHO <text>"
// and "E<code>" for a failed GET, SET or CALL. QX2 takes commands in braces and answers
// "(QX2 <text>)". Notifications: QX3 "CHG <path>.<property>=<value>", QX2 "(QX2 <path>)".
class TestProtocols {
public:
    TestProtocols();
    ~TestProtocols();

private:
    std::unique_ptr<ProtocolSupportInterface> qx3_;
    std::unique_ptr<ProtocolSupportInterface> qx2_;
};

// / with MANAGEMENT, and MEDIA/XP/VIDEO (property "Source") as the router room; installed as
// the node structure's root and the room lookup for the lifetime of the object.
class TestTree : public CrosspointManagementInterface {
public:
    TestTree();
    ~TestTree() override;

    Qx3Node* getRoomNode(const char*) override { return media_.get(); }
    Qx3Node* getRoomRootNode() override { return media_.get(); }

    Qx3Node& root() { return *root_; }
    Qx3Node& management() { return *management_; }
    Qx3Node& video() { return *video_; }
    PropertyInteger& source() { return *source_; }

private:
    std::shared_ptr<Qx3Node> root_;
    std::shared_ptr<Qx3Node> management_;
    std::shared_ptr<Qx3Node> media_;
    std::shared_ptr<Qx3Node> xp_;
    std::shared_ptr<Qx3Node> video_;
    std::shared_ptr<PropertyInteger> source_;
};

// The far end of a pseudo-terminal whose terminal side is linked into the root as a daemon
// device path, as a terminal program sees the control unit's serial port.
class PtyLine {
public:
    PtyLine(const TempRoot& root, const char* daemonPath);
    ~PtyLine();

    void send(const std::string& text);
    // What arrives within the wait, until it holds expected (or the patience runs out).
    std::string receiveUntil(const std::string& expected, int timeoutMs = 5000);
    // What arrives within the wait, until it is count bytes long.
    std::string receiveBytes(size_t count, int timeoutMs = 5000);
    // Whatever arrives within waitMs (for checking that nothing does).
    std::string receiveFor(int waitMs);
    // The speed the terminal side is configured with.
    speed_t speed() const;
    int terminal() const { return terminal_; }

private:
    // Reads while wanting() holds and the wait lasts; what was received.
    std::string receiveWhile(const std::function<bool()>& wanting, int timeoutMs);

    int line_ = -1;
    int terminal_ = -1; // held open so the line stays up between opens
    std::string received_;
};

// The USB host's end of the gadget: /dev/hidg0 opens as the other end (DeviceCalls).
class HidHost {
public:
    HidHost();
    ~HidHost();

    int deviceEnd() const { return deviceEnd_; }
    // One 64-byte output report: the text, zero-padded.
    void sendReport(const std::string& text);
    // The reports received within the wait until their text (padding cut) holds expected.
    std::vector<std::string> reportsUntil(const std::string& expected, int timeoutMs = 5000);

private:
    int deviceEnd_ = -1;
    int hostEnd_ = -1;
};

// The dispatch core as the daemon wires it, with the test protocols: the coordinator (started),
// the process-wide generator bound to it and switched on, the node tree, and a stopped
// "FdClientHandler" thread with its 500 ms select. Logs of the clients are recorded.
class ClientsTest : public testing::Test {
protected:
    // realQx3: the QX3 engine itself (framer, parser, executor, "QX3-0") in place of the test
    // QX3 protocol.
    explicit ClientsTest(bool realQx3 = false);
    ~ClientsTest() override;

    void SetUp() override;
    void TearDown() override;
    // Waits until no request of the client is in flight, so that it may be destroyed.
    static void waitIdle(ProtocolClient* client);

    TempRoot root_;
    RecordingLog log_;
    TestProtocols protocols_;
    TestTree tree_;
    std::unique_ptr<MessageCoordinator> coordinator_;
    std::unique_ptr<FdProtocolClientServerThread> thread_;
};

// A gadget set-up that counts its calls and answers setUpResult.
class CountingSetup : public UsbHidSetupInterface {
public:
    int setUp() override { return ++setUps, setUpResult; }
    int tearDown() override { return ++tearDowns, 0; }
    int setUps = 0;
    int tearDowns = 0;
    int setUpResult = 0;
};

// Both device clients on one running "FdClientHandler" thread: the serial client on a pty
// (enabled) and the USB HID client on a SEQPACKET pair, both QX3.
class DeviceClientsTest : public ClientsTest {
protected:
    explicit DeviceClientsTest(bool realQx3 = false) : ClientsTest(realQx3) {}

    void SetUp() override;
    void TearDown() override;

    PtyLine line_{root_, "/dev/ttyLP0"};
    HidHost host_;
    CountingSetup setup_;
    std::unique_ptr<SerialProtocolClient> serial_;
    std::unique_ptr<UsbHidProtocolClient> hid_;
};

// True when the log holds a line of that level, source and text.
bool hasLogLine(const RecordingLog& log, int level, const char* source, const char* text);
