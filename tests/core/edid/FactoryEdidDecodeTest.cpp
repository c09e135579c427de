// Every built-in EDID the product offers, read by an independent decoder (Debian's edid-decode
// in check mode): each block must be read as what it is, and the decoder may only remark on
// the few points where the built-in EDIDs deliberately differ from what the standards prefer.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DecoderTool.hpp"
#include "EdidTestSupport.hpp"
#include "TempRoot.hpp"
#include "edid/FactoryEdidSynthesis.hpp"

namespace {

// A decoder remark that the built-in EDIDs keep on purpose, matched as a substring of the remark
// line, with the reason it is kept.
struct Deliberate {
    const char* message; // a part of the decoder's remark
    const char* reason;
};

const Deliberate kDeliberate[] = {
    {"but the display size is not specified anywhere",
     "DTD image sizes are the pixel counts in mm: the real display size is unknown, the screen size is 0"},
    {"'Bare Limits' is not allowed for EDID < 1.4",
     "single-timing EDIDs are EDID 1.3 with range limits around their one timing"},
    {"Missing VCDB, needed for Set Selectable RGB Quantization",
     "the built-in CEA block carries no video capability block"},
    {"Some timings are out of range of the Monitor Ranges",
     "the range limits cover the listed timing (or the class's clock cap), not every established, standard "
     "or default VIC timing"},
    {"timings are missing in the established timings and the SVD list",
     "the 640x480 established timing is only set on request, and the boot does not ask for it"},
    {"Multiple native progressive timings are defined",
     "a single timing is native both as the first SVD and as the native DTD; the universal video data "
     "block marks VICs 16, 4 and 3 native"},
    {"Native progressive timings are a mix of several resolutions",
     "the universal video data block marks VICs 16, 4 and 3 native"},
    {"Multiple native interlaced timings are defined",
     "an interlaced single timing is native both as the first SVD and as the native DTD"},
    {"A native interlaced timing is present, but not a native progressive timing",
     "an interlaced single timing is the EDID's only (native) timing"},
    {"requires EDID 1.3 instead of 1.4",
     "universal EDIDs are EDID 1.4 for their CVT range limits, also for HDMI"},
    {"HDMI VIC Codes must have their CTA-861 VIC equivalents in the VSB",
     "the 297 MHz universal EDIDs list HDMI VICs 1-4 beside a fixed SVD list without VICs 93-95 and 98"},
    {"DTD is similar but not identical to DMT",
     "the display timings are the product's own (848x480 and 1366x768 at 60 Hz), not the DMT ones"},
    // Only when the DisplayID block is counted for the check.
    {"(possible PNP QXR)", "the DisplayID vendor ID is the three manufacturer letters in ASCII"},
    {"requires a Block Map Extension in Block 1 if there are more than 2 blocks",
     "the check counts the DisplayID block, which the EDID itself does not count"},
    {"Missing DisplayID Display Parameters Data Block",
     "the DisplayID section carries only the product identification and Type I timings"},
    {"Missing DisplayID Display Interface Features Data Block",
     "the DisplayID section carries only the product identification and Type I timings"},
};

// The decoder's remarks: the lines of its Warnings and Failures sections that start a remark.
std::vector<std::string> remarks(const std::string& output)
{
    // Collects remark lines only between a "Warnings:" or "Failures:" header and the next line
    // starting with "EDID conformity".
    std::vector<std::string> found;
    std::istringstream in(output);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line == "Warnings:" || line == "Failures:") {
            inSection = true;
            continue;
        }
        // Checked before the remark test, so the conformity line itself is never collected.
        if (line.rfind("EDID conformity", 0) == 0) {
            inSection = false;
        }
        // Two spaces start a remark; deeper lines are its details.
        if (inSection && line.rfind("  ", 0) == 0 && line.rfind("    ", 0) != 0) {
            found.push_back(line.substr(2));
        }
    }
    return found;
}

// Returns the first table entry whose message occurs in the remark, or nullptr; on overlapping
// messages the table order decides.
const Deliberate* deliberate(const std::string& remark)
{
    for (const Deliberate& d : kDeliberate) {
        if (remark.find(d.message) != std::string::npos) {
            return &d;
        }
    }
    return nullptr;
}

class FactoryEdidDecode : public testing::Test {
protected:
    void SetUp() override
    {
        // A non-empty text from decoderMissing is its reason for skipping, so every test of the
        // fixture is skipped when the decoder cannot run.
        if (const std::string missing = decoderMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }

    // Each call overwrites the same edid.bin in the temporary root. Only a negative status fails
    // here; what the decoder says is judged by the remark checks.
    std::string decode(const uint8_t* bytes, size_t size)
    {
        const std::string path = root_.path() + "/edid.bin";
        EXPECT_TRUE(writeFileBytes(path, bytes, size));
        const DecoderRun run = runDecoder({"--check", path});
        EXPECT_GE(run.status, 0) << run.output;
        return run.output;
    }

    // Every remark must be a deliberate one; tallies them.
    void expectOnlyDeliberate(const std::string& output)
    {
        for (const std::string& remark : remarks(output)) {
            const Deliberate* d = deliberate(remark);
            EXPECT_NE(d, nullptr) << "unexpected decoder remark: " << remark << "\n" << output;
            if (d != nullptr) {
                // Keyed by the table message, so differently worded remarks that match one entry
                // are tallied together.
                ++tally_[d->message];
            }
        }
    }

    TempRoot root_;
    std::map<std::string, unsigned> tally_;
};

TEST_F(FactoryEdidDecode, EveryOfferedEdidReadsAsBuilt)
{
    const FactoryEdidParams params("QXR", 1);
    for (uint8_t index : kFactoryEdidProducts) {
        const char* name = factoryEdidName(index);
        SCOPED_TRACE(name);
        EdidBuffer buffer;
        ASSERT_EQ(synthesizeFactoryEdid(params, buffer.edid(), index), 1u);
        const FactoryEdidCaps caps = factoryEdidCaps(index);

        // The EDID proper, as far as byte 126 counts it.
        const size_t counted = kEdidBlockSize * (1u + edidExtensionCount(buffer.edid()));
        const std::string text = decode(buffer.bytes(), counted);
        EXPECT_NE(text.find("Block 0, Base EDID:"), std::string::npos) << text;
        EXPECT_NE(text.find("Display Product Name: '" + std::string(name) + "'"), std::string::npos) << text;
        EXPECT_NE(text.find("DTD 1:"), std::string::npos) << text;
        // Any "should be" in the output is taken as a checksum complaint.
        EXPECT_EQ(text.find("should be"), std::string::npos) << "checksum: " << text;
        // The decoder must find a CTA-861 block exactly when the caps say the EDID has one.
        EXPECT_EQ(capsHasCea(caps), text.find("Block 1, CTA-861 Extension Block:") != std::string::npos)
            << text;
        expectOnlyDeliberate(text);

        if (!capsHasDisplayId(caps)) {
            continue;
        }
        // The DisplayID block, counted for the check so the decoder reads it too.
        edidSetExtensionCount(buffer.edid(), edidExtensionCount(buffer.edid()) + 1u);
        edidFixChecksums(buffer.edid());
        const std::string withDisplayId = decode(buffer.bytes(), counted + kEdidBlockSize);
        EXPECT_NE(withDisplayId.find("DisplayID Extension Block:"), std::string::npos) << withDisplayId;
        EXPECT_NE(withDisplayId.find("Product Identification Data Block"), std::string::npos)
            << withDisplayId;
        EXPECT_NE(withDisplayId.find("Video Timing Modes Type 1 - Detailed Timings Data Block:"),
                  std::string::npos)
            << withDisplayId;
        // The DisplayID timing must be read as the preferred one.
        EXPECT_NE(withDisplayId.find("preferred)"), std::string::npos) << withDisplayId;
        EXPECT_EQ(withDisplayId.find("should be"), std::string::npos) << "checksum: " << withDisplayId;
        expectOnlyDeliberate(withDisplayId);
    }
    // The tally shows how often each deliberate remark came up over all offered EDIDs, both
    // decodes included.
    std::printf("\n  decoder remarks over the %zu offered EDIDs:\n", kFactoryEdidProductCount);
    for (const auto& [message, count] : tally_) {
        std::printf("  %4u  %s\n", count, message.c_str());
    }
}

} // namespace
