/*
 * Stresses one output port and one input port from several threads at once, then checks the state
 * the ports end in. Each test builds a port on a board node through portSetup and starts worker
 * threads. Each worker calls one entry point `rounds` times and then makes one final, fixed call.
 * After joining the workers, the test asserts what must follow from those final calls. The output
 * test keeps a RingDrainer running so sends never back up. The input test counts any record whose
 * bytes disagree, which would mean a reader saw a write half done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "RecordingLog.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "io/EzrInputPort.hpp"
#include "io/EzrIoModuleBootConfigResult.hpp"
#include "io/EzrOutputHdcpManager.hpp"
#include "io/EzrOutputMuteManager.hpp"
#include "io/EzrOutputPort.hpp"

namespace {

// Each worker thread runs this many iterations before its final, fixed call.
constexpr int rounds = 2000;

// Both tests use the same setup: add-on version 20, the frame descriptor of row 29, and the
// caller's result and log.
EzrIoPort::Setup portSetup(EzrIoModuleBootConfigResult& result, Log& log)
{
    EzrIoPort::Setup setup;
    setup.addonVersion = 20;
    setup.result = &result;
    setup.frame = frameDescriptorOfRow(29);
    setup.log = &log;
    return setup;
}

// Keeps the output ring empty, as the link thread does.
class RingDrainer {
public:
    // The thread starts inside the initializer list, so stop_ must be declared before thread_. If
    // the fields were reordered, the thread could read stop_ before it is constructed.
    explicit RingDrainer(ByteRingBuffer* ring)
        : thread_([this, ring] {
              uint8_t bytes[256];
              // Each pass reads up to 256 bytes, discards them and yields so the port's own
              // threads get time.
              while (!stop_) {
                  (void)ring->read(bytes, sizeof bytes);
                  std::this_thread::yield();
              }
          })
    {
    }
    // Sets stop_ and then joins, so the drainer's thread never outlives the object whose stop_ it
    // reads.
    ~RingDrainer()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Switches, the output's own mute, its status and its HDCP setting from four threads: the
// deciders end with what follows from the last of each.
TEST(OutputPortThreads, TheDecidersEndWithTheLastOfEachInput)
{
    RecordingLog log;
    EzrIoModuleBootConfigResult result("OB1", &log);
    auto port = std::make_shared<EzrOutputPort>(portSetup(result, log));
    Qx3Node board("OB1");
    ASSERT_EQ(port->init(port, &board), 0);
    port->sendInitialSettings();
    // This is declared after port and board, so it is destroyed, and its thread joined, before the
    // port whose link holds the ring.
    RingDrainer drainer(port->link().getOutputBuffer());

    // configs[0] asks for HDCP version 2 with stream type 1, TMDS clock ratio 1 and scrambling.
    // configs[1] only mutes. Every switch round calls prepareSwitch before setPortConfig,
    // alternating the two configs. The final call applies configs[0].
    PortConfig configs[2];
    configs[0].hdcpVersion = 2;
    configs[0].hdcp2StreamType = 1;
    configs[0].tmdsClockRatio = 1;
    configs[0].scrambling = true;
    configs[1].mute = true;
    std::thread switcher([&] {
        for (int i = 0; i < rounds; ++i) {
            port->prepareSwitch();
            port->setPortConfig(&configs[i % 2]);
        }
        port->setPortConfig(&configs[0]);
    });
    // The output's own mute alternates and ends on true; the test expects it to survive the config
    // switches.
    std::thread muter([&] {
        for (int i = 0; i < rounds; ++i) {
            port->setMute(i % 2 == 0);
        }
        port->setMute(true);
    });
    // The status's maximum supported HDCP version cycles through 0, 1 and 2, and the last update
    // leaves it at 1.
    std::thread io([&] {
        VideoStatusMessage message;
        PbVideoStatus status(&message);
        for (int i = 0; i < rounds; ++i) {
            status.setMaxSupportedHdcpVersion(static_cast<uint32_t>(i % 3));
            port->hdcpManager().update(status);
        }
        status.setMaxSupportedHdcpVersion(1);
        port->hdcpManager().update(status);
    });
    std::thread protocol([&] {
        for (int i = 0; i < rounds; ++i) {
            port->hdcpManager().setAlwaysEncrypt(i % 2 == 0);
        }
        port->hdcpManager().setAlwaysEncrypt(false);
    });
    switcher.join();
    muter.join();
    io.join();
    protocol.join();

    // Each thread's last call is fixed, so the expected mute and HDCP decision must hold whichever
    // thread finished last.
    EXPECT_TRUE(port->muteManager().sentMute()) << "the output's own mute stays";
    const EzrOutputHdcpManager::Decision decision = port->hdcpManager().decision();
    EXPECT_EQ(decision.mode, EzrOutputHdcpManager::Mode22Strict);
    EXPECT_EQ(decision.streamType, 1u);
    board.removeChild(port);
}

// The I/O thread rebuilds an input's record while a switching thread reads it and a protocol
// thread flips strict: a reader sees one record whole, never two halves.
TEST(InputPortThreads, AReaderNeverSeesAHalfWrittenRecord)
{
    RecordingLog log;
    EzrIoModuleBootConfigResult result("IB1", &log);
    auto port = std::make_shared<EzrInputPort>(portSetup(result, log));
    Qx3Node board("IB1");
    ASSERT_EQ(port->init(port, &board), 0);
    // stop ends the reader once every write is done. torn counts each mismatch the reader finds.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // The reader takes a fresh reference to the port's current record on every pass.
            const PortConfig& config = port->getPortConfig();
            // Bytes 0 to 2 are not compared. Every byte from index 3 on, and the colour depth,
            // must equal byte 3, since each round writes one value into all of them.
            for (size_t i = 4; i < sizeof config.aviInfoFrame; ++i) {
                torn += config.aviInfoFrame[i] != config.aviInfoFrame[3] ? 1 : 0;
            }
            torn += config.colorDepth != config.aviInfoFrame[3] ? 1 : 0;
        }
    });
    std::thread protocol([&] {
        for (int i = 0; i < rounds; ++i) {
            port->extractor().setHdcpStrict(i % 2 == 0);
        }
    });
    VideoStatusMessage message;
    PbVideoStatus status(&message);
    // The writer runs on the test's own thread. For example, round 10 writes 2 into all 16 bytes
    // and into the depth, and sets active HDCP version 1.
    for (int i = 0; i < rounds; ++i) {
        // Y bits 0 keep RGB; every data byte and the depth carry the round's number.
        const uint8_t value = static_cast<uint8_t>(i % 8);
        uint8_t avi[16];
        std::memset(avi, value, sizeof avi);
        status.setAviIf(avi, sizeof avi);
        status.setColorDepth(value);
        status.setActiveHdcpVersion(static_cast<uint32_t>(i % 3));
        port->extractor().update(status);
    }
    protocol.join();
    // The reader is stopped only after the writer loop and the protocol thread are finished, so
    // its checks overlap every write.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    board.removeChild(port);
}

} // namespace
