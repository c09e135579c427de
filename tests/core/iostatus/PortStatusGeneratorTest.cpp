/*
 * Tests the generator that folds the connected, signal, HDCP and embedded-audio facts of video
 * status messages into the port's 16-bit status word. The word is kept both in the generator and
 * in the port it was given. Facts a message leaves out keep their last value, and without a port
 * the word is still computed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "StatusTesting.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "io/VideoStatusPortStatusGenerator.hpp"

namespace {

using Fill = std::function<void(PbVideoStatus&)>;

void send(VideoStatusPortStatusGenerator& generator, const Fill& fill)
{
    VideoMessage message;
    fill(message.view);
    generator.update(message.view);
}

TEST(PortStatusGenerator, FoldsTheFourFactsIntoTheCrosspointPortsWord)
{
    PhysicalPort port(PortDirection::Input, 1, 0);
    VideoStatusPortStatusGenerator generator(&port);
    // Before any message the port holds 0xAA.
    EXPECT_EQ(port.getPortStatus().getStatus(), 0xAA);

    struct Step {
        Fill fill;
        uint16_t word;
    };
    // Sending the same facts twice gives the same word, and the final empty message leaves the
    // word as it was.
    const Step steps[] = {
        {[](PbVideoStatus& s) {
             s.setConnected(true);
             s.setSignalPresent(true);
             s.setActiveHdcpVersion(2);
             s.setEmbeddedAudioPresent(false);
         },
         0xBF},
        {[](PbVideoStatus& s) {
             s.setConnected(true);
             s.setSignalPresent(true);
             s.setActiveHdcpVersion(2);
             s.setEmbeddedAudioPresent(false);
         },
         0xBF},
        {[](PbVideoStatus& s) { s.setSignalPresent(false); }, 0xBB},
        {[](PbVideoStatus& s) {
             s.setEmbeddedAudioPresent(true);
             s.setActiveHdcpVersion(0);
         },
         0xEB},
        {[](PbVideoStatus&) {}, 0xEB},
    };
    for (const Step& step : steps) {
        send(generator, step.fill);
        // The generator's word and the port's word must agree after every step.
        EXPECT_EQ(generator.status(), step.word);
        EXPECT_EQ(port.getPortStatus().getStatus(), step.word);
    }
}

TEST(PortStatusGenerator, APortMissingFromTheVideoLayerIsSkipped)
{
    VideoStatusPortStatusGenerator generator(nullptr);
    send(generator, [](PbVideoStatus& s) { s.setConnected(true); });
    // With no port the word is still kept; connected alone gives 0xAB.
    EXPECT_EQ(generator.status(), 0xAB);
}

} // namespace
