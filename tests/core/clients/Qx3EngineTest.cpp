#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <memory>
#include <string>
#include <vector>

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

using namespace std::string_literals;

// Whether the client has read everything sent on the line.
bool inputDrained(int terminal)
{
    int queued = 0;
    return ioctl(terminal, FIONREAD, &queued) == 0 && queued == 0;
}

// Each read reaches the framer with its length. Handed on as a C string, a NUL cut the line:
// the rest of it was lost and the next request was joined to the text before the NUL. Now the
// line holding it is refused as unparsable and the request behind it is served as sent. A HID
// report's trailing zeros are its padding and still end its text.
TEST_F(Qx3EngineTest, NulMendLineHoldingANulIsRefusedAndTheNextRequestServed)
{
    struct Case {
        const char* name;
        bool hid;                       // else the serial line
        std::vector<std::string> sends; // serial: writes; USB HID: one report each
        std::string answers;
    };
    const std::string refused = "-E SET /MEDIA/XP/VIDEO.Source=5 %E001: Syntax error\r\n";
    const std::string source = "pw /MEDIA/XP/VIDEO.Source=0\r\n";
    const Case cases[] = {
        {"serial",
         false,
         {"SET /MEDIA/XP/VIDEO.Source=5\0x\nGET /MEDIA/XP/VIDEO.Source\n"s},
         refused + source},
        {"serial, NUL ending the read",
         false,
         {"SET /MEDIA/XP/VIDEO.Source=5\0"s, "\nGET /MEDIA/XP/VIDEO.Source\n"},
         refused + source},
        {"HID",
         true,
         {"SET /MEDIA/XP/VIDEO.Source=5\0x\n"s, "GET /MEDIA/XP/VIDEO.Source\n"},
         refused + source},
        {"HID, padding only between two halves", true, {"GET /MEDIA/XP/VI", "", "DEO.Source\n"}, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answers;
        for (const std::string& bytes : c.sends) {
            if (c.hid) {
                host_.sendReport(bytes);
            } else {
                line_.send(bytes);
                // Apart, so the NUL ends one read.
                ASSERT_TRUE(eventually([&] { return inputDrained(line_.terminal()); }));
            }
        }
        if (c.hid) {
            for (const std::string& report : host_.reportsUntil(c.answers)) {
                answers += std::string(report.c_str());
            }
        } else {
            answers = line_.receiveUntil(c.answers);
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(tree_.source().value(), 0);
    }
}

} // namespace
