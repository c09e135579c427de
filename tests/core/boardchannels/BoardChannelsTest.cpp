/*
 * Drives BoardPortChannels end to end: two input and two output ports of one simulated chassis
 * exchange messages with simulated board MCUs over spidev and the SPI multiplexer through a
 * QxPbSpiCommThread served by explicit calls. Each Port answers its board's boot configuration
 * request and records port settings, UART control and data. The fixture moves a test clock and
 * calls pass() to poll, dispatch, tick and transmit. Tests cover management traffic and test
 * loops, EDID storage, UART, the merging of HDCP repeater reports, the debug card and CEC, CEC
 * physical addresses, debug card numbers and an input EDID held back until boot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "DeviceRouter.hpp"
#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/PortSettingsMessage.pb.h"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "RecordingLog.hpp"
#include "SimChassisDevices.hpp"
#include "SimControl.hpp"
#include "SimFrameChips.hpp"
#include "SimIoBoards.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"
#include "TestData.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "boardlink/BoardPortChannels.hpp"
#include "boardlink/BoardPortLink.hpp"
#include "boardlink/CecNode.hpp"
#include "boardlink/HdcpRepeaterLogic.hpp"
#include "boardlink/HdcpRepeaterNode.hpp"
#include "boardlink/PbDebugProtocolCard.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "boardlink/QxPbSpiCommThread.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/EdidContainer.hpp"
#include "edid/EdidStorageInterfaces.hpp"
#include "edid/HdmiVsdb.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

namespace T = QxPbMessageType;
using Clock = std::chrono::steady_clock;

// Keeps the bytes of every EDID written.
class EdidSink : public EdidStorageWriteInterface {
public:
    // Copies the whole kEdidBufferSize buffer, not only the EDID's used blocks, and always reports
    // success.
    ErrorCode write(uint32_t index, const EdidHandle& edid) override
    {
        writes.push_back({index, std::vector<uint8_t>(edidBytes(edid), edidBytes(edid) + kEdidBufferSize)});
        return ErrorCode();
    }
    // Write callbacks are dropped; no test here needs them.
    void addWriteCallback(EdidStorageWriteCallbackInterface*) override {}
    struct Write {
        uint32_t index;
        std::vector<uint8_t> bytes;
    };
    std::vector<Write> writes;
};

// One port of the chassis: its link half, its channels and the port as the I/O manager will
// make it, answering its board's boot configuration.
struct Port : BootConfigUpdaterInterface,
              PortSettingsUpdaterInterface,
              UartControlMsgHandlerInterface,
              UartDataMsgHandlerInterface {
    // Members are built in declaration order, so node exists before link, and channels takes link
    // by reference.
    Port(uint32_t spiAddress, const BoardPortChannels::Setup& setup, RecordingLog& log)
        : node("PORT"), link(spiAddress, &log), channels(link, setup)
    {
        // The channels' nodes leave the port node when the channels go.
    }
    // Answers the requests only (the board's boot report that follows is not counted); every
    // boot configuration message, a request too, resends the EDID, as an input port does.
    void update(const BootConfigInterface& request) override
    {
        bootMessages += 1;
        // A boot message that is no request only tells the channels, which resend the EDID.
        if (!request.hasIsBootConfigRequest() || !request.getIsBootConfigRequest()) {
            channels.onBootConfig();
            return;
        }
        bootConfigs += 1;
        BootConfigMessage message;
        // The answer mirrors the request's direction, HDMI flag and hardware version, claims an
        // HDCP repeater and asks for no firmware update.
        PbBootConfig answer(&message);
        answer.setIsOutput(request.getIsOutput());
        answer.setIsHdmi(request.getIsHdmi());
        answer.setHasAudio(false);
        answer.setCardHwVersion(request.getCardHwVersion());
        answer.setIsHdcpRepeater(true);
        answer.setIsSiiFwUpdateNeeded(false);
        answer.setIsDpFwUpdateNeeded(false);
        answer.setProtocolVersion(1);
        answer.setAck(true);
        // The answer goes onto the link's output before the channels are told, so it precedes
        // anything they queue in response.
        answer.send(&link.output());
        channels.onBootConfig();
    }
    // standby stays -1 until a settings message arrives, then holds 0 or 1.
    void update(const PortSettingsInterface& settings) override { standby = settings.getStandby() ? 1 : 0; }
    void handle(const UartControlInterface& control) override { fifoSpace = control.getFifoSpace(); }
    void handle(const unsigned char* data, unsigned length) override
    {
        uartData.append(reinterpret_cast<const char*>(data), length);
    }

    Qx3Node node;
    BoardPortLink link;
    BoardPortChannels channels;
    int bootConfigs = 0;
    int bootMessages = 0;
    int standby = -1;
    PbOptionalValue fifoSpace;
    std::string uartData;
};

// When the HDCP repeater view changes, every input port is marked to resend it.
class Callback : public HdcpRepeaterLogic::Callback {
public:
    void onRepeaterChanged() override
    {
        for (Port* port : inputs) {
            port->channels.markRepeaterResend();
        }
    }
    std::vector<Port*> inputs;
};

// IB1 PORT1-2 and OB1 PORT1-2 on the simulated boards, through spidev and the multiplexer,
// driven pass by pass on a clock the test moves.
class BoardChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.makeParent("/sim/x");
        devices = std::make_unique<SimChassisDevices>(root.hostPath("/sim"));
        devices->registerPaths();
        boards.attach(*devices->routing);
        DeviceRouter::instance().install();
        ASSERT_EQ(multiplexer.open("/dev/spimux"), 0);
        ASSERT_EQ(spi.open("/dev/spidev1.0"), 0);
        thread = std::make_unique<QxPbSpiCommThread>(&spi, &multiplexer, nullptr, &log);
        // Inputs are created first, then outputs, each as port 0 and 1, so ports[0..1] are inputs
        // and ports[2..3] outputs, as input() and output() assume.
        for (bool isOutput : {false, true}) {
            for (unsigned index = 0; index < 2; ++index) {
                BoardPortChannels::Setup setup;
                setup.isOutput = isOutput;
                setup.portIndex = index;
                setup.hdcpLogic = &logic;
                setup.portLog = &log;
                setup.coreLog = &log;
                // Both ports of a direction sit on the board in slot 0; each gets its own SPI
                // address derived from that board's address.
                const uint32_t address = SimIoBoards::channelOf(boards.slot(isOutput, 0)->address, index);
                ports.push_back(std::make_unique<Port>(address, setup, log));
                Port& port = *ports.back();
                port.link.init(thread.get());
                port.channels.init(&port.node);
                port.channels.attachBootConfig(&port, &port);
                port.channels.attachUart(&port, &port);
                // Only outputs store EDIDs in the sink; only inputs receive repeater resends from
                // the callback.
                if (isOutput) {
                    port.channels.setEdidWriter(&sink);
                } else {
                    callback.inputs.push_back(&port);
                }
            }
        }
        // Hook for subclasses to act after the ports are wired but before the boards' start-up
        // time has passed.
        beforeBoot();
        // Every port has spoken its boot configuration by now.
        now += std::chrono::milliseconds(SimIoBoards::phaseSteps * SimIoBoards::phaseStepMs);
        pass();
    }
    virtual void beforeBoot() {}
    void TearDown() override
    {
        // The thread goes first, while the spidev and multiplexer it uses are still open; then
        // system calls are restored and the simulated paths removed.
        thread.reset();
        installSystemCalls(nullptr);
        devices->unregisterPaths();
    }
    // One poll, the dispatch of every port, a tick, and the transmits it asked for.
    void pass(bool testLoop = false)
    {
        // The first serve only polls, so the ports dispatch what came in and tick before anything
        // is sent; the second transmits what the ticks queued and polls again for answers, which
        // are then dispatched.
        thread->serve(QxPbSpiCommThread::pollBit);
        for (auto& port : ports) {
            port->link.processReceivedMessages();
            port->channels.tick(testLoop);
        }
        thread->serve(QxPbSpiCommThread::transmitBit | QxPbSpiCommThread::pollBit);
        for (auto& port : ports) {
            port->link.processReceivedMessages();
        }
    }
    Port& input(unsigned index) { return *ports[index]; }
    Port& output(unsigned index) { return *ports[2 + index]; }
    SimBoardMcu& board(bool isOutput, unsigned index) { return *boards.slot(isOutput, 0)->ports[index]; }
    // The text forms of the messages of a type the board got.
    std::vector<std::string> got(SimBoardMcu& mcu, uint32_t type)
    {
        std::vector<std::string> texts;
        for (const auto& entry : mcu.log()) {
            if (entry.type == type) {
                texts.push_back(entry.text);
            }
        }
        return texts;
    }

    TempRoot root;
    Clock::time_point now = Clock::now();
    std::unique_ptr<SimChassisDevices> devices;
    SimFrameChips chips{1};
    SimIoBoards boards{chips.frame(), &chips, [this] { return now; }};
    SpiMultiplexerDevice multiplexer;
    LinuxSpiBus spi;
    RecordingLog log;
    std::unique_ptr<QxPbSpiCommThread> thread;
    Callback callback;
    HdcpRepeaterLogic logic{&callback, 8};
    EdidSink sink;
    std::vector<std::unique_ptr<Port>> ports;
};

TEST_F(BoardChannels, ManagementGoesBothWays)
{
    for (auto& port : ports) {
        // The pass in SetUp answered each board's single boot request.
        EXPECT_EQ(port->bootConfigs, 1);
    }
    const auto answers = got(board(true, 1), T::BootConfig);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find("isOutput: true"), std::string::npos);
    EXPECT_NE(answers[0].find("ack: true"), std::string::npos);
    EXPECT_NE(answers[0].find("protocolVersion: 1"), std::string::npos);

    PortSettingsMessage settings;
    PbPortSettings standby(&settings);
    standby.setStandby(true);
    // Input 0 sends standby on while the board on input 1 sends standby off; one pass carries both
    // ways.
    ASSERT_TRUE(standby.send(&input(0).link.output()));
    std::string error;
    ASSERT_TRUE(board(false, 1).sendMessage(T::PortSettings, "standby: false", error));
    now += std::chrono::milliseconds(1000);
    pass();
    EXPECT_EQ(got(board(false, 0), T::PortSettings), (std::vector<std::string>{"standby: true"}));
    EXPECT_EQ(input(1).standby, 0);
    EXPECT_FLOAT_EQ(input(0).channels.status().readValue(1), 5.0f);
    EXPECT_GE(input(0).channels.status().readValue(0), 40.0f);
    EXPECT_STREQ(output(1).channels.status().getSourceName(), "OUT2");

    // Test-loop sequence mismatches are printed to standard output, which is captured here.
    testing::internal::CaptureStdout();
    pass(true);
    pass(true);
    ASSERT_EQ(board(false, 0).featureCommand({"testloop", "skip"}).substr(0, 2), "OK");
    pass(true);
    pass(true);
    pass(true);
    const std::string lines = testing::internal::GetCapturedStdout();
    const std::string line = "\033[31mTestLoop unexpected sequence number PORT_I1/#00000004\033[0m\n";
    EXPECT_EQ(lines, line + line) << "one line per skipped number";
    EXPECT_EQ(got(board(false, 0), T::TestLoop).size(), 3u);
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The first real EDID (by name) of that size whose block 1 or 2 has the tag, or empty.
std::string findEdid(size_t size, int block, uint8_t tag)
{
    std::vector<std::string> names;
    std::error_code error;
    // Directory errors go into error instead of throwing, so a missing folder yields no names and
    // an empty result.
    for (const auto& entry : std::filesystem::directory_iterator(testDataDirectory() + "/edid-real", error)) {
        if (entry.path().extension() == ".bin" && entry.file_size(error) == size) {
            names.push_back(entry.path().string());
        }
    }
    // Sorting makes the choice independent of directory order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::vector<uint8_t> bytes = fileBytes(name);
        // With block 0 any file of the size matches; otherwise the first byte of that 128-byte
        // block must equal the tag.
        if (block == 0 || bytes[static_cast<size_t>(block) * 128] == tag) {
            return name;
        }
    }
    return "";
}

TEST_F(BoardChannels, DisplayEdidsReachTheStorageAsThreeBlocks)
{
    if (testDataDirectory().empty()) {
        GTEST_SKIP() << "no ../shared/testdata: the real EDIDs are not there";
    }
    struct Case {
        const char* what;
        std::string file;
        size_t edidLength;
        bool displayId;
    };
    const std::vector<Case> cases = {
        {"one block", findEdid(128, 0, 0), 128, false},
        {"with a CEA extension", findEdid(256, 1, 0x02), 256, false},
        {"with a DisplayID block behind", findEdid(384, 2, 0x70), 256, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        sink.writes.clear();
        ASSERT_EQ(board(true, 1).featureCommand({"edid", "send", c.file}).substr(0, 2), "OK");
        pass();
        ASSERT_EQ(sink.writes.size(), 1u);
        // Output port 1 writes under storage index 1.
        EXPECT_EQ(sink.writes[0].index, 1u);
        const std::vector<uint8_t> bytes = fileBytes(c.file);
        std::vector<uint8_t> expected(kEdidBufferSize, 0);
        // Everything past the copied blocks is expected to be zero.
        std::copy(bytes.begin(), bytes.begin() + static_cast<long>(c.edidLength), expected.begin());
        // For the DisplayID case the file's third block follows the 256 EDID bytes, so all 384
        // bytes arrive in order.
        if (c.displayId) {
            std::copy(bytes.begin() + 256, bytes.begin() + 384,
                      expected.begin() + static_cast<long>(c.edidLength));
        }
        EXPECT_EQ(sink.writes[0].bytes, expected);
    }
}

TEST_F(BoardChannels, UartSettingsPersistAndDataLoopsBack)
{
    PbUartControlTransmitter& control = output(0).channels.uartControl();
    // Each setAndSend sets one field and sends the control message.
    ASSERT_TRUE(control.setAndSend(&UartControlInterface::setBaudRate, 9600));
    ASSERT_TRUE(control.setAndSend(&UartControlInterface::setAccessMode, 1));
    pass();
    // The board reports the settings it holds; fields never set read 0.
    EXPECT_EQ(board(true, 0).featureCommand({"uart"}), "OK mode=1 baud=9600 databits=0 stopbits=0 parity=0");
    EXPECT_TRUE(output(0).fifoSpace.present);
    EXPECT_EQ(output(0).fifoSpace.value, SimBoardFeatures::uartFifoSize);
    const std::string data(65, 'u');
    PbUartDataTransmitter& transmitter = output(0).channels.uartData();
    // 65 bytes are refused; 64 is accepted.
    EXPECT_FALSE(transmitter.send(reinterpret_cast<const unsigned char*>(data.data()), 65));
    ASSERT_TRUE(transmitter.send(reinterpret_cast<const unsigned char*>(data.data()), 64));
    // Two passes: the data reaches the board, then its loopback comes back to the port.
    pass();
    pass();
    EXPECT_EQ(output(0).uartData, data.substr(0, 64));
}

TEST_F(BoardChannels, TwoOutputsReportsMergeIntoEveryInputsView)
{
    std::string error;
    // Output 0 reports receivers 1 and 2 at depth 1, output 1 receivers 2 and 3 at depth 2; each
    // input expects the union without the repeated ID and depth 3.
    ASSERT_TRUE(board(true, 0).sendMessage(
        T::HdcpRepeater, R"(receiverIdList: "\001AAAA" receiverIdList: "\002BBBB" depth: 1)", error));
    ASSERT_TRUE(board(true, 1).sendMessage(
        T::HdcpRepeater, R"(receiverIdList: "\002BBBB" receiverIdList: "\003CCCC" depth: 2)", error));
    pass();
    pass();
    for (unsigned index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const auto views = got(board(false, index), T::HdcpRepeater);
        ASSERT_FALSE(views.empty());
        EXPECT_EQ(views.back(),
                  R"(receiverIdList: "\001AAAA" receiverIdList: "\002BBBB" receiverIdList: "\003CCCC" )"
                  R"(depth: 3 maxDevsExceeded: false hdcp20RepeaterDownstream: false )"
                  R"(hdcp1DeviceDownstream: false)");
        char text[64] = {};
        input(index).channels.hdcpNode().findProperty("Depth")->toString(text, sizeof text);
        EXPECT_STREQ(text, "3");
    }
    char count[16] = {};
    // Output 1 counts only its own two receivers.
    output(1).channels.hdcpNode().findProperty("KsvCount")->toString(count, sizeof count);
    EXPECT_STREQ(count, "2");
}

TEST_F(BoardChannels, TheDebugCardAndCecTalkToTheBoard)
{
    uint8_t buffer[4] = {};
    std::atomic<uint8_t> count{0};
    // readRegisters waits for the board's answer, so it runs on its own thread while the test
    // keeps passing; the loop ends once count is non-zero or after 1000 passes of about a
    // millisecond.
    std::thread client([&] { count = input(0).channels.debugCard().readRegisters(2, 0, 0, 16, 4, buffer); });
    for (int i = 0; i < 1000 && count == 0; ++i) {
        pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client.join();
    ASSERT_EQ(count.load(), 4);
    EXPECT_EQ(buffer[0], 16);
    EXPECT_EQ(buffer[3], 19);

    CecNode* cec = input(1).channels.cecNode();
    ASSERT_NE(cec, nullptr);
    char result[16] = {};
    char text[32] = {};
    for (const char* mode : {"ack", "nack", "failed"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(board(false, 1).featureCommand({"cec", mode}), "OK");
        ASSERT_EQ(cec->callMethod("send", "volume_up", result, sizeof result), 0u);
        // Before the pass the board holds only the messages from earlier iterations (0, 1, 2),
        // since the send is queued until the pass.
        EXPECT_EQ(got(board(false, 1), T::Cec).size(), 0u + (mode[0] == 'a' ? 0 : mode[0] == 'n' ? 1 : 2));
        pass();
        EXPECT_EQ(got(board(false, 1), T::Cec).back(), R"(opcode: 68 parameters: "A")");
        cec->findProperty("LastSentCommandResult")->toString(text, sizeof text);
        EXPECT_EQ(std::string(text), mode[0] == 'a' ? "ACK" : mode[0] == 'n' ? "NACK" : "FAILED");
    }
    ASSERT_EQ(board(false, 1).featureCommand({"cec", "none"}), "OK");
    std::string error;
    // With the board answering nothing, the board sends a CEC message to the port; two passes
    // deliver it to the node and carry the node's reply back.
    ASSERT_TRUE(board(false, 1).sendMessage(T::Cec, "opcode: 0x83", error));
    pass();
    pass();
    EXPECT_EQ(got(board(false, 1), T::Cec).back(), R"(opcode: 132 parameters: "\000\000\004" address: 15)");
}

// Built-in EDID 44 "Univ_HDMI_ALL": compliant, a CEA extension with an HDMI vendor block.
const char* const univHdmiAll =
    "00FFFFFFFFFFFF00471200000000000000140104820000780FEE91A3544C99260F5054FFFF80614081C0"
    "81008180818FA940D1C0D100023A801871382D40582C450080387400001E023A80D072382D40102C4580"
    "80387400001E000000FD000F780FFF1104115000F838F03C000000FC00556E69765F48444D495F414C4C"
    "0173020352F15C9084830112130714052021221F090B0D0F16181A1C1E24262E2F31333E097F070F7F07"
    "177FFF3F7FFF377FFF577F005F7F01677F006F7F00777F00837F000068030C001000802100E40D101F04"
    "011D007251D01E206E28550000D05200001E00000000000000000000000000000000000000000000000000"
    "0000F0";

TEST(DisplayEdidCec, ThePhysicalAddressComesFromACompliantEdidsHdmiBlockOrIs0WithoutOne)
{
    enum class Change { Address2100, NoHdmiBlock, BaseBlockOnly, ValidButNotCompliant };
    struct Case {
        const char* what;
        Change change;
        uint16_t expected; // the address before the write is 0x4400
    };
    const std::vector<Case> cases = {
        {"HDMI vendor block with 2.1.0.0", Change::Address2100, 0x2100},
        {"CEA extension without an HDMI vendor block", Change::NoHdmiBlock, 0x0000},
        {"no CEA extension: unchanged", Change::BaseBlockOnly, 0x4400},
        {"valid, but counting three extensions, so not compliant: unchanged", Change::ValidButNotCompliant,
         0x4400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(kEdidBufferSize, 0);
        const std::string hex = univHdmiAll;
        // Two hex digits per byte fill the buffer from the start; the rest stays zero.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes[i / 2] = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
        }
        EdidHandle edid;
        edidInit(edid, bytes.data());
        CeaHandle cea;
        ceaInit(cea, edidCeaExtensionBlock(edid));
        const HdmiVsdbView vsdb = ceaFindHdmiVsdb(cea, 0);
        ASSERT_FALSE(vsdb.isEmpty());
        switch (c.change) {
        case Change::Address2100:
            ASSERT_TRUE(hdmiVsdbSetPhysicalAddress(vsdb, 0x2100));
            break;
        case Change::NoHdmiBlock: {
            // Another vendor's identifier: the block stays, it is no HDMI block any more.
            const uint8_t head[] = {0x68, 0x03, 0x0C, 0x00}; // tag 3, 8 bytes, the HDMI identifier
            const auto block =
                std::search(bytes.begin() + 128, bytes.begin() + 256, std::begin(head), std::end(head));
            ASSERT_NE(block, bytes.begin() + 256);
            *(block + 1) = 0x04;
            break;
        }
        case Change::BaseBlockOnly:
            // Zero extensions leave only the base block, so no CEA extension is read.
            edidSetExtensionCount(edid, 0);
            break;
        case Change::ValidButNotCompliant:
            ASSERT_TRUE(hdmiVsdbSetPhysicalAddress(vsdb, 0x2100));
            // Claiming three extensions while one is present keeps the checksums valid but fails
            // compliance.
            edidSetExtensionCount(edid, 3);
            break;
        }
        // Both blocks' checksums are recomputed after the edits, so every case stays valid.
        edidFixBlockChecksum(bytes.data());
        edidFixBlockChecksum(bytes.data() + 128);
        ASSERT_TRUE(edidIsValid(edid));
        ASSERT_EQ(edidIsCompliant(edid), c.change != Change::ValidButNotCompliant);

        RecordingLog log;
        BoardPortLink link(28, &log);
        BoardPortChannels::Setup setup;
        setup.isOutput = true;
        setup.portLog = &log;
        setup.coreLog = &log;
        BoardPortChannels channels(link, setup);
        ASSERT_NE(channels.cecNode(), nullptr);
        // 0x4400 is the starting address, so an unchanged result shows the write left it alone.
        channels.cecNode()->setPhysicalAddress(0x4400);
        (void)channels.write(0, edid);
        EXPECT_EQ(channels.cecNode()->physicalAddress(), c.expected);
    }
}

TEST(DebugCardNumber, IsTheLow8BitsOfTheSpiAddress)
{
    RecordingLog log;
    for (const uint32_t address : {0x1Fu, 0x1234u}) {
        BoardPortLink link(address, &log);
        BoardPortChannels::Setup setup;
        setup.portLog = &log;
        setup.coreLog = &log;
        BoardPortChannels channels(link, setup);
        // For 0x1234 the expected card number is 0x34.
        EXPECT_EQ(channels.debugCard().cardNumber(), address & 0xFFu) << address;
    }
}

// An input port's emulated EDID chosen before its board reports.
class EmulatedEdid : public BoardChannels {
protected:
    // Loads a 256-byte EDID with a CEA extension, pads it to kEdidBufferSize and sets it on input
    // 0's transmitter before boot, then records whether the link output is still empty. Without
    // test data it does nothing and the test skips.
    void beforeBoot() override
    {
        if (testDataDirectory().empty()) {
            return;
        }
        file = findEdid(256, 1, 0x02);
        edid = fileBytes(file);
        edid.resize(kEdidBufferSize);
        EdidHandle handle;
        edidInit(handle, edid.data());
        input(0).channels.edidTransmitter()->setEdid(handle);
        heldBack = input(0).link.getOutputBuffer()->isEmpty();
    }
    std::string file;
    std::vector<uint8_t> edid;
    bool heldBack = false;
};

TEST_F(EmulatedEdid, IsHeldUntilTheFirstBootConfigurationThenSentAfterEveryOneARequestIncluded)
{
    if (testDataDirectory().empty()) {
        GTEST_SKIP() << "no ../shared/testdata: the real EDIDs are not there";
    }
    EXPECT_TRUE(heldBack);
    EXPECT_EQ(input(0).bootConfigs, 1);
    EXPECT_EQ(input(0).bootMessages, 2) << "the request and the boot-done report";
    pass();
    EXPECT_EQ(got(board(false, 0), T::Edid).size(), 2u) << "one after each";
    // The board's stored EDID must equal the file's first 256 bytes.
    EXPECT_EQ(board(false, 0).featureCommand({"edid"}), "OK " + formatControlHex(edid.data(), 256));
    // The other input has no EDID yet: it gets the empty stored message just as often.
    EXPECT_EQ(got(board(false, 1), T::Edid), (std::vector<std::string>{"", ""}));

    // After this call and another start-up's worth of time, input 0's board asks for its boot
    // configuration again, and the EDID follows each of the two new boot messages, four in all.
    boards.plug(false, 0, false);
    now += std::chrono::milliseconds(SimIoBoards::phaseSteps * SimIoBoards::phaseStepMs);
    pass();
    EXPECT_EQ(input(0).bootConfigs, 2);
    EXPECT_EQ(input(0).bootMessages, 4);
    pass();
    EXPECT_EQ(got(board(false, 0), T::Edid).size(), 4u);
    EXPECT_EQ(board(false, 0).featureCommand({"edid"}), "OK " + formatControlHex(edid.data(), 256));
}

} // namespace
