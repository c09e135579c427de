#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClientTestSupport.hpp"
#include "SerialPort/UsbHidSetupInterface.hpp"
#include "protocols/clients/SerialProtocolClient.hpp"
#include "protocols/clients/UsbHidProtocolClient.hpp"

namespace {

class NoSetup : public UsbHidSetupInterface {
public:
    int setUp() override { return 0; }
    int tearDown() override { return 0; }
};

// Both device clients speaking to the QX3 engine itself.
class Qx3EngineTest : public ClientsTest {
protected:
    Qx3EngineTest() : ClientsTest(true) {}

    void SetUp() override
    {
        ClientsTest::SetUp();
        serial_ = std::make_unique<SerialProtocolClient>(thread_.get(), "/dev/ttyLP0", ProtocolType::Qx3);
        hid_ = std::make_unique<UsbHidProtocolClient>(thread_.get(), "/dev/hidg0", &setup_, ProtocolType::Qx3);
        ASSERT_EQ(serial_->open(), 0);
        ASSERT_EQ(serial_->enable(), 0);
        ASSERT_EQ(hid_->open(), 0);
        ASSERT_EQ(hid_->start(), 0);
        ASSERT_EQ(thread_->start(), 0);
    }
    void TearDown() override
    {
        thread_->stop();
        waitIdle(serial_.get());
        waitIdle(hid_.get());
        ClientsTest::TearDown();
    }

    PtyLine line_{root_, "/dev/ttyLP0"};
    HidHost host_;
    NoSetup setup_;
    std::unique_ptr<SerialProtocolClient> serial_;
    std::unique_ptr<UsbHidProtocolClient> hid_;
};

TEST_F(Qx3EngineTest, SerialAndHidRequestsAreAnsweredByTheEngine)
{
    line_.send("SET /MEDIA/XP/VIDEO.Source=5\r\n");
    EXPECT_EQ(line_.receiveUntil("\r\n"), "pw /MEDIA/XP/VIDEO.Source=5\r\n");

    host_.sendReport("GET /MEDIA/XP/VIDEO.Source\n");
    const auto reports = host_.reportsUntil("\r\n");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_STREQ(reports[0].c_str(), "pw /MEDIA/XP/VIDEO.Source=5\r\n");

    host_.sendReport("GET /NOWHERE.X\n");
    const auto error = host_.reportsUntil("\r\n");
    ASSERT_EQ(error.size(), 1u);
    EXPECT_STREQ(error[0].c_str(), "pE /NOWHERE.X %E002: Not exists\r\n");
}

} // namespace
