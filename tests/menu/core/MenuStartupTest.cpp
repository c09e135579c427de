/*
 * Tests disableFramebufferGlobalAlpha. On an i.MX6 system-on-chip, named in soc_id under the test
 * root, it issues one ioctl on /dev/fb1 with both argument words zero. A failure to open the
 * device or to issue the request produces one warning, and the call returns normally. Other chips,
 * including an empty soc_id, leave the device untouched and log nothing. A DeviceModel registered
 * with DeviceRouter stands in for /dev/fb1 and records each request.
 */
#include "core/MenuStartup.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DeviceModel.hpp"
#include "DeviceRouter.hpp"
#include "MenuTestSupport.hpp"
#include "QtEventLoop.hpp"
#include "TempRoot.hpp"

namespace {

// /dev/fb1 of the test: records each ioctl with its two argument words and answers result.
class FramebufferModel : public DeviceModel {
public:
    // One recorded ioctl: the request number and the first two 32-bit words found at the argument
    // pointer.
    struct Call {
        unsigned long request;
        uint32_t words[2];
    };
    int ioctl(unsigned long request, void* argument) override
    {
        Call call{request, {0xFFFFFFFF, 0xFFFFFFFF}};
        // Copies eight bytes from the argument, so the caller must pass at least two words.
        std::memcpy(call.words, argument, sizeof call.words);
        calls.push_back(call);
        // Sets errno, so the caller's failure path sees a reason as it would from the kernel.
        if (result != 0) {
            errno = EINVAL;
        }
        return result;
    }
    std::vector<Call> calls;
    int result = 0;
};

struct FramebufferAlpha : testing::Test {
    void SetUp() override
    {
        ensureQtApplication();
        DeviceRouter::instance().install();
    }
    // Unregisters the model, so a later test that writes a plain /dev/fb1 file reaches that real
    // file instead of a model left over from this one.
    void TearDown() override { DeviceRouter::instance().unregisterDevice("/dev/fb1"); }
    // The function reads the chip name from this file under the temporary root. The trailing
    // newline is part of what it must accept.
    void setSoc(const char* name) const { root.writeFile("/sys/bus/soc/devices/soc0/soc_id", name); }
    std::shared_ptr<FramebufferModel> plugFramebuffer()
    {
        auto model = std::make_shared<FramebufferModel>();
        DeviceRouter::instance().registerDevice("/dev/fb1", model);
        return model;
    }

    TempRoot root;
};

TEST_F(FramebufferAlpha, OnAnImx6TheOverlaysGlobalAlphaIsSwitchedOff)
{
    setSoc("i.MX6Q\n");
    const std::shared_ptr<FramebufferModel> framebuffer = plugFramebuffer();
    MessageLog log;
    disableFramebufferGlobalAlpha();
    ASSERT_EQ(framebuffer->calls.size(), 1u);
    EXPECT_EQ(framebuffer->calls[0].request, 0x40084621u);
    EXPECT_EQ(framebuffer->calls[0].words[0], 0u) << "alpha off";
    EXPECT_EQ(framebuffer->calls[0].words[1], 0u) << "alpha 0";
    EXPECT_TRUE(log.of('W').isEmpty()) << log.lines.join('\n').toStdString();
}

TEST_F(FramebufferAlpha, EachFailureIsWarnedAndStartUpGoesOn)
{
    // i.MX6DL must be handled like i.MX6Q, so the check covers more than one i.MX6 variant.
    setSoc("i.MX6DL\n");
    {
        MessageLog log;
        disableFramebufferGlobalAlpha(); // no /dev/fb1 under the root
        EXPECT_EQ(log.of('W'), QStringList{QStringLiteral("Failed to open framebuffer")});
    }
    {
        // A plain file opens, but it is no framebuffer: the kernel refuses the request.
        root.writeFile("/dev/fb1", "");
        MessageLog log;
        disableFramebufferGlobalAlpha();
        EXPECT_EQ(log.of('W'), QStringList{QStringLiteral("Failed to set framebuffer alpha")});
    }
    {
        const std::shared_ptr<FramebufferModel> framebuffer = plugFramebuffer();
        // The model now fails the request with EINVAL. The call is still recorded exactly once, so
        // the function does not retry.
        framebuffer->result = -1;
        MessageLog log;
        disableFramebufferGlobalAlpha();
        EXPECT_EQ(framebuffer->calls.size(), 1u);
        EXPECT_EQ(log.of('W'), QStringList{QStringLiteral("Failed to set framebuffer alpha")});
    }
}

TEST_F(FramebufferAlpha, AnotherSystemOnChipLeavesTheFramebufferAlone)
{
    const std::shared_ptr<FramebufferModel> framebuffer = plugFramebuffer();
    // A single model serves all three names, so an empty call list at the end proves that none of
    // them touched the device.
    for (const char* soc : {"i.MX8MP\n", "i.MX7D\n", ""}) {
        setSoc(soc);
        MessageLog log;
        disableFramebufferGlobalAlpha();
        EXPECT_TRUE(framebuffer->calls.empty()) << soc;
        EXPECT_TRUE(log.lines.isEmpty()) << soc;
    }
}

} // namespace
