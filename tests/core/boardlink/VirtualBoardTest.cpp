#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "DeviceRouter.hpp"
#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "LinkFixtures.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "RecordingLog.hpp"
#include "SimChassisDevices.hpp"
#include "SimFrameChips.hpp"
#include "SimIoBoards.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "boardlink/QxPbSpiCommThread.hpp"
#include "nodes/PropertyText.hpp"

namespace {

namespace T = QxPbMessageType;

// The real path: the link thread's exchanges go through spidev and the multiplexer device
// files to the simulated board of IB1 PORT1 on channel 28, driven pass by pass.
class VirtualBoard : public ::testing::Test {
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
        link.init(thread.get());
        link.relay().addReceiver(T::BootConfig, &boot);
        link.relay().addReceiver(T::FirmwareInfo, &firmware);
        link.relay().addReceiver(T::VideoStatus, &videoStatus);
        link.relay().addReceiver(T::TestLoop, &testLoop);
    }
    void TearDown() override
    {
        thread.reset();
        installSystemCalls(nullptr);
        devices->unregisterPaths();
    }
    // One poll of every port, then the I/O thread's dispatch.
    void pass(uint32_t flags = QxPbSpiCommThread::pollBit)
    {
        thread->serve(flags);
        link.processReceivedMessages();
    }
    SimBoardMcu& port() { return *boards.slot(false, 0)->ports[0]; }

    TempRoot root;
    std::unique_ptr<SimChassisDevices> devices;
    SimFrameChips chips{1};
    SimIoBoards boards{chips.frame(), &chips};
    SpiMultiplexerDevice multiplexer;
    LinuxSpiBus spi;
    RecordingLog log;
    std::unique_ptr<QxPbSpiCommThread> thread;
    BoardPortLink link{28, &log};
    RecordingReceiver<BootConfigMessage> boot;
    RecordingReceiver<FirmwareInfoMessage> firmware;
    RecordingReceiver<VideoStatusMessage> videoStatus;
    RecordingReceiver<TestLoopMessage> testLoop;
};

TEST_F(VirtualBoard, PluggedBoardAsksForItsBootConfigurationAtTheFirstPoll)
{
    pass();
    ASSERT_EQ(boot.deliveries.size(), 1u);
    EXPECT_TRUE(boot.deliveries[0].parsedOk);
    EXPECT_TRUE(boot.deliveries[0].message.isbootconfigrequest());
    EXPECT_EQ(boot.deliveries[0].message.firmwarestm32hash().size(), 20u);
    ASSERT_EQ(firmware.deliveries.size(), 1u);
    EXPECT_EQ(devices->multiplexer->selected(), 28u);
    EXPECT_EQ(link.relay().droppedFrames(), 0u);
}

TEST_F(VirtualBoard, VideoSettingsReachTheBoardFieldForFieldAndItsStatusComesBack)
{
    pass();
    ASSERT_EQ(port().mediaCommand(SimBoardMcu::MediaCommand::SourcePlug, {"format=VIC16"}),
              "OK 1920x1080p vic=16");
    pass();
    videoStatus.deliveries.clear(); // the plug's own report
    link.loggerNode()->changeSubscription(42);
    ValueRecorder received(link.loggerNode()->findProperty("ReceivedMessage"));

    VideoSettingsMessage settings;
    settings.set_enable5v(VideoSettingsMessage::ForceMode_Enabled);
    settings.set_hdcpmode(VideoSettingsMessage::HdcpMode_2_2);
    settings.set_dpmaxlanecount(VideoSettingsMessage::DpMaxLaneCount_2);
    settings.set_compressedaudio(true);
    ASSERT_TRUE(link.output().send(T::VideoSettings, settings));
    pass(QxPbSpiCommThread::transmitBit);
    pass();

    const auto entries = port().log();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().type, 96u);
    EXPECT_TRUE(entries.back().parsed);
    EXPECT_EQ(entries.back().text, settings.ShortDebugString());
    ASSERT_EQ(videoStatus.deliveries.size(), 1u);
    EXPECT_TRUE(videoStatus.deliveries[0].parsedOk);
    EXPECT_EQ(videoStatus.deliveries[0].message.activex(), 1920);
    ASSERT_GE(received.values.size(), 2u);
    EXPECT_EQ(received.values[0], "ID 42 VALID Message");
    EXPECT_EQ(received.values[1], "connected: true");
}

TEST_F(VirtualBoard, TestLoopComesBackEchoed)
{
    pass();
    TestLoopMessage loop;
    loop.set_sequencenumber(12);
    loop.set_haderroronreceive(false);
    loop.set_data(std::string("\x00\x01\x02\xff", 4));
    ASSERT_TRUE(link.output().send(T::TestLoop, loop));
    pass(QxPbSpiCommThread::transmitBit);
    pass();
    ASSERT_EQ(testLoop.deliveries.size(), 1u);
    EXPECT_TRUE(testLoop.deliveries[0].parsedOk);
    EXPECT_EQ(testLoop.deliveries[0].message.SerializeAsString(), loop.SerializeAsString());
}

TEST_F(VirtualBoard, DamagedBoardFramesAreCountedAndTheLinkGoesOn)
{
    pass();
    port().setDamage(true, SimBoardMcu::Damage::Header);
    std::string error;
    ASSERT_TRUE(port().sendMessage(T::FirmwareInfo, "firmwareName: \"a\"", error));
    ASSERT_TRUE(port().sendMessage(T::FirmwareInfo, "firmwareName: \"b\"", error));
    pass();
    EXPECT_EQ(link.relay().droppedFrames(), 1u);
    // The frame behind the dropped one comes with the same dispatch.
    ASSERT_EQ(firmware.deliveries.size(), 2u);
    EXPECT_EQ(firmware.deliveries[1].message.firmwarename(), "b");
    EXPECT_EQ(link.relay().droppedFrames(), 1u);

    port().setDamage(true, SimBoardMcu::Damage::Endless);
    pass();
    EXPECT_EQ(log.countContaining("Maximum fragment count exceeded."), 1);
    port().setDamage(true, SimBoardMcu::Damage::None);
    port().unplug();
    port().plug(false);
    pass();
    pass();
    EXPECT_EQ(boot.deliveries.size(), 2u) << "a new plug asks again";
}

} // namespace
