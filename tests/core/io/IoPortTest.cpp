/*
 * Tests an I/O board port and the per-board result that holds the first boot-config request. The
 * result keeps one request's protocol version and four firmware digests and logs what arrived.
 * Each port is built over frame row 29 with a shared result and a recording log. Tests feed it
 * protobuf messages through the PbBootConfig and PbPortSettings views, or through its input FIFO,
 * and then check queued output bytes, log lines, property values and the order of status
 * listeners. Parameterised suites cover request contents, boot reports that contradict the port,
 * and digest checks against a table of package images.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/Controller/Linux/PbBootConfig.hpp"
#include "EzrPbCommon/PortSettingsMessage.pb.h"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "boardlink/LogNode.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrIoModuleBootConfigResult.hpp"
#include "io/EzrIoPort.hpp"
#include "io/FakeAudioStatusGenerator.hpp"
#include "io/FirmwareImageLookupInterface.hpp"
#include "rooms/AutoselectEngine.hpp"

namespace {

// Builds length bytes counting up from first, e.g. bytes(0x10, 3) gives 0x10 0x11 0x12; the char
// cast keeps only the low 8 bits, so a run past 0xFF wraps to 0x00.
std::string bytes(uint8_t first, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char>(first + i));
    }
    return text;
}

// Matches whole line texts only; use linesContaining for a substring.
bool hasLine(const RecordingLog& log, const std::string& text)
{
    for (const auto& line : log.lines()) {
        if (line.text == text) {
            return true;
        }
    }
    return false;
}

// Each line counts at most once, however often it contains part.
size_t linesContaining(const RecordingLog& log, const std::string& part)
{
    size_t count = 0;
    for (const auto& line : log.lines()) {
        count += line.text.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

struct RequestCase {
    const char* name;
    bool hasVersion;
    uint32_t version;
    size_t digestLength; // 0: no digest fields
    // How many digests should be logged as received, and how many as "WAS NOT received".
    size_t receivedLines;
    size_t notReceivedLines;
};

class BootConfigResultTest : public testing::TestWithParam<RequestCase> {};

TEST_P(BootConfigResultTest, FirstRequestFillsTheResultOnce)
{
    const RequestCase& c = GetParam();
    RecordingLog log;
    EzrIoModuleBootConfigResult result("IB1", &log);
    BootConfigMessage message;
    message.set_isbootconfigrequest(true);
    if (c.hasVersion) {
        message.set_protocolversion(c.version);
    }
    if (c.digestLength != 0) {
        message.set_firmwarestm32hash(bytes(0x10, c.digestLength));
        message.set_firmwaresii9396hash(bytes(0x20, c.digestLength));
        message.set_firmwaremcdphash(bytes(0x30, c.digestLength));
        message.set_firmwaretelvarahash(bytes(0x40, c.digestLength));
    }
    result.update(PbBootConfig(&message));
    EXPECT_TRUE(result.isReceived());
    EXPECT_EQ(result.getProtocolVersion(), c.hasVersion ? c.version : 0u);
    EXPECT_EQ(linesContaining(log, "firmware hash 1"), c.receivedLines > 0 ? 1u : 0u);
    // " received for IB1" also matches the version line and every "WAS NOT received" line, so both
    // are subtracted. In versionWithoutDigests, 5 lines minus 1 minus 4 leaves 0 received.
    EXPECT_EQ(linesContaining(log, " received for IB1") - (c.hasVersion ? 1 : 0) - c.notReceivedLines,
              c.receivedLines);
    EXPECT_EQ(linesContaining(log, "WAS NOT received for IB1"), c.notReceivedLines);
    const PbDigest stm32 = result.getStm32Digest();
    // A 19- or 21-byte digest leaves the stored STM32 digest at 0 rather than taking a partial
    // copy.
    EXPECT_EQ(stm32[0], c.receivedLines > 0 ? 0x10 : 0) << "a digest is taken only whole";

    // A later request of any port of the board changes nothing.
    BootConfigMessage second;
    // This second request has a different version and digest, so the checks below can show the
    // first request's values survived.
    second.set_isbootconfigrequest(true);
    second.set_protocolversion(7);
    second.set_firmwarestm32hash(bytes(0x70, 20));
    result.update(PbBootConfig(&second));
    EXPECT_EQ(result.getProtocolVersion(), c.hasVersion ? c.version : 0u);
    EXPECT_EQ(result.getStm32Digest(), stm32);
}

// The versionZero and oldFirmware cases send 20-byte digests, but the expected result is no digest
// lines and a zero STM32 digest. versionZero still expects the version line, and oldFirmware
// expects no line at all. The short and long cases expect all four digests reported as not
// received.
INSTANTIATE_TEST_SUITE_P(Cases, BootConfigResultTest,
                         testing::Values(RequestCase{"versionAndDigests", true, 1, 20, 4, 0},
                                         RequestCase{"versionWithoutDigests", true, 1, 0, 0, 4},
                                         RequestCase{"versionZero", true, 0, 20, 0, 0},
                                         RequestCase{"oldFirmware", false, 0, 20, 0, 0},
                                         RequestCase{"shortDigests", true, 1, 19, 0, 4},
                                         RequestCase{"longDigests", true, 1, 21, 0, 4}),
                         [](const testing::TestParamInfo<RequestCase>& caseInfo) {
                             // The name becomes the test-name suffix, so it must be a valid gtest
                             // identifier.
                             return caseInfo.param.name;
                         });

// A digest of the wrong length is expected to produce two lines: one with its actual length and
// one saying it was not received.
TEST(BootConfigResultTest, ADigestOfAnotherLengthIsLoggedWithItsLength)
{
    RecordingLog log;
    EzrIoModuleBootConfigResult result("OB2", &log);
    BootConfigMessage message;
    message.set_isbootconfigrequest(true);
    message.set_protocolversion(1);
    message.set_firmwarestm32hash(bytes(1, 19));
    result.update(PbBootConfig(&message));
    EXPECT_TRUE(hasLine(log, "Stm32 firmware hash of 19 bytes instead of 20 for OB2"));
    EXPECT_TRUE(hasLine(log, "Stm32 firmware hash WAS NOT received for OB2"));
}

// Frame row 29: two input boards and two DisplayPort output boards.
class IoPortTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame_ = frameDescriptorOfRow(29);
        // ASSERT in SetUp stops the test before any port is built over a null frame.
        ASSERT_NE(frame_, nullptr);
    }

    // No image table is set here, and every port made this way shares result_ and log_.
    std::unique_ptr<EzrIoPort> makePort(bool isOutput, uint32_t version, uint32_t boardIndex = 0)
    {
        EzrIoPort::Setup setup;
        setup.boardIndex = boardIndex;
        setup.isOutput = isOutput;
        setup.addonVersion = version;
        setup.result = &result_;
        setup.frame = frame_;
        setup.log = &log_;
        auto port = std::make_unique<EzrIoPort>(setup);
        return port;
    }

    // Bytes waiting in the port's outgoing link buffer; a growing count shows that a message was
    // sent.
    uint32_t queued(EzrIoPort& port) { return port.link().getOutputBuffer()->getUsedSpace(); }

    const FrameDescriptor* frame_ = nullptr;
    RecordingLog log_;
    // Declared after log_, so the log already exists when the result is constructed with its
    // address.
    EzrIoModuleBootConfigResult result_{"IB1", &log_};
};

TEST_F(IoPortTest, AMuteBeforeTheBoardIsUpWaitsForTheInitialSettings)
{
    // Version 20 on input board 0 matches a report of isnewfw true and isdpport false, so the
    // boot-done report below logs no "Wrong" line.
    auto port = makePort(false, 20);
    port->setMute(true);
    port->setMute(false);
    port->setMute(true);
    EXPECT_EQ(queued(*port), 0u) << "nothing goes out before the board is up";
    BootConfigMessage done;
    done.set_isbootdone(true);
    done.set_isnewfw(true);
    done.set_isdpport(false);
    port->onBootConfig(PbBootConfig(&done));
    EXPECT_TRUE(port->isInitialized());
    // The three mutes before boot queued nothing, so every byte counted here comes from the
    // initial settings.
    const uint32_t afterInit = queued(*port);
    EXPECT_GT(afterInit, 0u);
    port->setMute(false);
    EXPECT_GT(queued(*port), afterInit) << "once up, a mute goes out at once";
    EXPECT_EQ(linesContaining(log_, "Wrong"), 0u);
}

TEST_F(IoPortTest, TheInitialSettingsLoadTheLogLevels)
{
    TempRoot root;
    SettingsStore store{root};
    // The port is attached under this node by init. It is detached again at the end before top is
    // destroyed.
    auto top = std::make_shared<Qx3Node>("");
    std::shared_ptr<EzrIoPort> port = makePort(false, 20);
    ASSERT_EQ(port->init(port, top.get()), 0);
    LogNode& node = port->channels().logNode();
    auto level = [&node](const char* name) {
        auto* property = dynamic_cast<PropertyEnum*>(node.findProperty(name));
        // -1 for a missing or non-enum property, so a wrong name fails the check instead of
        // dereferencing null.
        return property != nullptr ? property->getNumericValue() : -1;
    };
    EXPECT_EQ(level("LogMinimumLevel"), 0) << "DEBUG until the board is up";
    BootConfigMessage done;
    done.set_isbootdone(true);
    done.set_isnewfw(true);
    done.set_isdpport(false);
    port->onBootConfig(PbBootConfig(&done));
    // Nothing is stored for this port: the load gives both levels ERROR.
    EXPECT_EQ(level("LogMinimumLevel"), 3);
    EXPECT_EQ(level("SystemLogMinimumLevel"), 3);
    top->removeChild(port);
}

struct StatusCase {
    const char* name;
    bool isOutput;
    uint32_t version;
    // -1 leaves the field unset, 0 sets false and 1 sets true; isDpPort uses the same coding.
    int isNewFw; // -1 absent
    int isDpPort;
    const char* expected; // a level-3 line, or "" for none
};

class IoPortStatusTest : public IoPortTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(IoPortStatusTest, ABootReportContradictingThePortIsLogged)
{
    const StatusCase& c = GetParam();
    // Output board 2 of the frame is a DisplayPort board.
    auto port = makePort(c.isOutput, c.version, c.isOutput ? 1 : 0);
    BootConfigMessage report;
    report.set_isbootdone(true);
    if (c.isNewFw >= 0) {
        report.set_isnewfw(c.isNewFw != 0);
    }
    if (c.isDpPort >= 0) {
        report.set_isdpport(c.isDpPort != 0);
    }
    port->onBootConfig(PbBootConfig(&report));
    EXPECT_TRUE(port->isInitialized()) << "the port is initialised all the same";
    // Counts level-3 lines, so a mismatch must log exactly one error and an agreeing report none.
    size_t errors = 0;
    for (const auto& line : log_.lines()) {
        errors += line.level == 3 ? 1 : 0;
    }
    if (*c.expected == '\0') {
        EXPECT_EQ(errors, 0u);
    } else {
        EXPECT_TRUE(hasLine(log_, c.expected)) << c.expected;
        EXPECT_EQ(errors, 1u);
    }
}

// For input board 0, version 20 expects isnewfw true and version 12 expects false. The DisplayPort
// output at version 12 accepts isnewfw true. An absent field is reported separately from a wrong
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, IoPortStatusTest,
    testing::Values(
        StatusCase{"hdmiInputAgrees", false, 20, 1, 0, ""},
        StatusCase{"oldChipInputAgrees", false, 12, 0, 0, ""},
        StatusCase{"wrongNewFw", false, 12, 1, 0, "Wrong HW version in UID for I1 board"},
        StatusCase{"noMcuInfo", false, 20, -1, 0, "No board MCU info received from I1"},
        StatusCase{"noConnectorInfo", false, 20, 1, -1, "No board connector type info received from I1"},
        StatusCase{"dpOutputAgrees", true, 12, 1, 1, ""},
        StatusCase{"dpOutputSaysHdmi", true, 12, 1, 0, "Wrong video connector type in variant for O2 board"}),
    [](const testing::TestParamInfo<StatusCase>& caseInfo) { return caseInfo.param.name; });

TEST_F(IoPortTest, StandbyAnswerSetsTheOperationMode)
{
    auto port = makePort(true, 20);
    PortSettingsMessage message;
    // The view writes into message, so clear() on the view empties the same message that later
    // calls send.
    PbPortSettings view(&message);
    view.setStandby(true);
    port->onPortSettings(view);
    EXPECT_EQ(port->operationMode().getNumericValue(), 1);
    view.clear();
    port->onPortSettings(view);
    EXPECT_EQ(port->operationMode().getNumericValue(), 1) << "no field, no change";
    view.setStandby(false);
    port->onPortSettings(view);
    EXPECT_EQ(port->operationMode().getNumericValue(), 0);
}

// The package's images by number: their digests, each a run of bytes from a first value.
class ImageTable : public FirmwareImageLookupInterface {
public:
    // An image is loadable exactly when the table has an entry for it.
    bool isImageLoadable(unsigned image) const override { return firsts.count(image) != 0; }
    bool hasDigest(unsigned image, const PbDigest& digest) const override
    {
        // Records every image asked about, loadable or not, before comparing against a 20-byte run
        // from its stored first byte.
        compared.push_back(image);
        const auto found = firsts.find(image);
        return found != firsts.end() && std::string(digest.begin(), digest.end()) == bytes(found->second, 20);
    }
    std::map<unsigned, uint8_t> firsts;
    // Mutable so that the const hasDigest can record the order of comparisons.
    mutable std::vector<unsigned> compared;
};

struct DigestCase {
    const char* name;
    bool isOutput;
    uint32_t boardIndex; // frame 29: board 2 of either kind is DisplayPort
    uint32_t version;
    bool withVersion;                   // the board reported protocol version 1
    std::map<unsigned, uint8_t> images; // what the package holds
    bool updateNeeded;
    bool upToDate;
    // The expected tail of the comparison order, as seen by the last check; empty means the order
    // is not checked.
    std::vector<unsigned> compared;
};

class IoPortDigestTest : public IoPortTest, public testing::WithParamInterface<DigestCase> {};

// The board reports its digests as runs from 0x10 (STM32), 0x20 (Sii9396), 0x30 (Mcdp) and
// 0x40 (ASIC).
TEST_P(IoPortDigestTest, ChecksCompareEveryLoadableImageOfThePort)
{
    const DigestCase& c = GetParam();
    ImageTable images;
    images.firsts = c.images;
    EzrIoPort::Setup setup;
    setup.boardIndex = c.boardIndex;
    setup.isOutput = c.isOutput;
    setup.addonVersion = c.version;
    setup.result = &result_;
    setup.frame = frame_;
    setup.images = &images;
    setup.log = &log_;
    EzrIoPort port(setup);
    // Before any request no digest is known, so no update is reported.
    EXPECT_FALSE(port.isFirmwareUpdateNeeded()) << "nothing received yet";
    BootConfigMessage request;
    request.set_isbootconfigrequest(true);
    if (c.withVersion) {
        request.set_protocolversion(1);
    }
    request.set_firmwarestm32hash(bytes(0x10, 20));
    request.set_firmwaresii9396hash(bytes(0x20, 20));
    request.set_firmwaremcdphash(bytes(0x30, 20));
    request.set_firmwaretelvarahash(bytes(0x40, 20));
    port.onBootConfig(PbBootConfig(&request));
    EXPECT_TRUE(port.isBootConfigReceived());
    // Drops comparisons made while handling the request, so only the two checks below are
    // recorded.
    images.compared.clear();
    EXPECT_EQ(port.isFirmwareUpdateNeeded(), c.updateNeeded);
    EXPECT_EQ(port.isFirmwareUpToDate(), c.upToDate);
    if (!c.compared.empty()) {
        // Both checks append to compared, so only the last c.compared.size() entries, those of
        // isFirmwareUpToDate, are compared.
        EXPECT_EQ(std::vector<unsigned>(images.compared.end() - static_cast<long>(c.compared.size()),
                                        images.compared.end()),
                  c.compared);
    }
}

// HDMI input board 0 compares image 2 against the 0x20 digest. On the HDMI output, image 1 holds
// 0x21 against the board's 0x20, so an update is needed. With nothing loadable, or with no
// protocol version so that the digests were never taken, the port is neither up to date nor due an
// update. At version 12 the DisplayPort output compares image 4 and leaves image 5 unchecked; at
// version 13 the same table makes it need an update.
INSTANTIATE_TEST_SUITE_P(
    Cases, IoPortDigestTest,
    testing::Values(
        DigestCase{"hdmiInputUpToDate", false, 0, 20, true, {{0, 0x10}, {2, 0x20}}, false, true, {0, 2}},
        DigestCase{"hdmiOutputVideoChipDiffers", true, 0, 20, true, {{0, 0x10}, {1, 0x21}}, true, false, {}},
        DigestCase{"nothingLoadable", false, 0, 20, true, {}, false, false, {}},
        DigestCase{"onlyTheMcuLoadable", false, 0, 20, true, {{0, 0x10}}, false, true, {0}},
        DigestCase{"noProtocolVersion", false, 0, 20, false, {{0, 0x10}, {2, 0x20}}, false, false, {}},
        DigestCase{"dpInputConverter",
                   false,
                   1,
                   12,
                   true,
                   {{0, 0x10}, {2, 0x20}, {3, 0x30}},
                   false,
                   true,
                   {0, 2, 3}},
        DigestCase{"dpOutputOlderAsic",
                   true,
                   1,
                   12,
                   true,
                   {{0, 0x10}, {1, 0x20}, {4, 0x40}, {5, 0x41}},
                   false,
                   true,
                   {0, 1, 4}},
        DigestCase{"dpOutputNewerAsic",
                   true,
                   1,
                   13,
                   true,
                   {{0, 0x10}, {1, 0x20}, {4, 0x40}, {5, 0x41}},
                   true,
                   false,
                   {}}),
    [](const testing::TestParamInfo<DigestCase>& caseInfo) { return caseInfo.param.name; });

TEST_F(IoPortTest, AnAudioOnlyOutputFollowsItsAudioSignalWithoutAVideoLayer)
{
    // A copy of row 29 with bit 0 of videoOutputs cleared; it lives on the stack and must outlive
    // the port built from it.
    FrameDescriptor audioOnly = *frame_;
    audioOnly.videoOutputs &= ~uint64_t{1};
    frame_ = &audioOnly;
    auto port = makePort(true, 20);
    ASSERT_EQ(port->mediaKind(), 2);
    Qx3Node parent("OB1");
    // init takes the port as a shared_ptr to itself, so ownership moves out of the unique_ptr
    // first.
    std::shared_ptr<EzrIoPort> shared(port.release());
    ASSERT_EQ(shared->init(shared, &parent), 0);
    EXPECT_EQ(shared->audioStatusReceiver().listenerCount(), 2u) << "the status word, then the AUDIO node";
    EXPECT_EQ(shared->audioStatusReceiver().listenerAt(0), &shared->fakeAudio());
    // Writes into the port's input buffer as the board would; nothing is handled until
    // processReceivedMessages runs.
    QxPbFifoOutput board(shared->link().getInputBuffer(), nullptr);
    AudioStatusMessage status;
    status.set_signalpresent(true);
    ASSERT_TRUE(board.send(QxPbMessageType::AudioStatus, status));
    status.Clear();
    status.set_connected(true); // no signalPresent: no change
    ASSERT_TRUE(board.send(QxPbMessageType::AudioStatus, status));
    // No crosspoint layer exists here: the word changes, nothing is written anywhere.
    shared->processReceivedMessages();
    // Both queued messages are handled in one call; the second carries no signalPresent, so only
    // the first sets the word.
    EXPECT_EQ(shared->fakeAudio().status(), 0x8C);
    status.set_signalpresent(false);
    ASSERT_TRUE(board.send(QxPbMessageType::AudioStatus, status));
    shared->processReceivedMessages();
    // Clearing signalPresent changes the word only by 0x04.
    EXPECT_EQ(shared->fakeAudio().status(), 0x88);
    parent.removeChild(shared);
}

// Setup keeps its defaults for board index, direction and version; only the autoselect engine is
// added.
TEST_F(IoPortTest, AnInputsVideoStatusReachesAutoselectBeforeThePort)
{
    EzrAutoselect::AutoselectEngine engine;
    EzrIoPort::Setup setup;
    setup.result = &result_;
    setup.frame = frame_;
    setup.log = &log_;
    setup.autoselect = &engine;
    auto port = std::make_shared<EzrIoPort>(setup);
    Qx3Node parent("IB1");
    ASSERT_EQ(port->init(port, &parent), 0);
    EXPECT_EQ(port->videoStatusReceiver().listenerCount(), 6u)
        << "autoselect, the port, the filler, the status word, the GUI status and the VIDEO node";
    // The port listens second, after autoselect at index 0, so autoselect sees each video status
    // first.
    EXPECT_EQ(port->videoStatusReceiver().listenerAt(1), port->selfListener());
    EXPECT_EQ(port->audioStatusReceiver().listenerCount(), 1u)
        << "no status word on a video port, the AUDIO node";
    parent.removeChild(port);
}

} // namespace
