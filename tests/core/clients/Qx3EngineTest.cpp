#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClientTestSupport.hpp"
#include "SerialPort/UsbHidSetupInterface.hpp"
#include "protocols/clients/SerialProtocolClient.hpp"
#include "protocols/clients/UsbHidProtocolClient.hpp"

namespace {

// Both device clients speaking to the QX3 engine itself.
class Qx3EngineTest : public DeviceClientsTest {
protected:
    Qx3EngineTest() : DeviceClientsTest(true) {}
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
