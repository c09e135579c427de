/*
 * Shared builders and loaders for the EDID tests. `hexBytes` turns spaced hex text into bytes, and
 * `fillDtd1080p60` writes one fixed detailed timing. `buildCompliantBase13` and `addCeaExtension`
 * assemble a base block and a first CEA extension through the library's own setters, then fix the
 * checksums last. `loadRealEdids` and `builtInIndex` reach test-data files and the factory EDID
 * table by name.
 */
#include "EdidTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "TestData.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/FactoryEdidTable.hpp"
#include "edid/RangeLimits.hpp"

EdidBuffer::EdidBuffer(const std::vector<uint8_t>& data) : EdidBuffer()
{
    // Copies at most `kEdidBufferSize` bytes, so oversized input is cut off; anything past the
    // data keeps what the default constructor left.
    std::memcpy(bytes_.get(), data.data(), std::min(data.size(), kEdidBufferSize));
}

std::vector<uint8_t> hexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        // Each whitespace-separated word is read as hex. A non-hex word makes `std::stoul` throw,
        // and a value above FF is cut to its low byte by the cast.
        bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

void fillDtd1080p60(uint8_t* descriptor)
{
    const DetailedTimingView dtd(descriptor);
    // Zeroing first means every bit no setter touches, such as the borders and stereo bits, is
    // zero. The pixel clock is in 10 kHz units: 14850 is 148.5 MHz.
    std::memset(descriptor, 0, kEdidDescriptorSize);
    dtdSetPixelClock(dtd, 14850);
    dtdSetHorizontalActive(dtd, 1920);
    dtdSetHorizontalBlanking(dtd, 280);
    dtdSetVerticalActive(dtd, 1080);
    dtdSetVerticalBlanking(dtd, 45);
    dtdSetHorizontalFrontPorch(dtd, 88);
    dtdSetHorizontalSyncWidth(dtd, 44);
    dtdSetVerticalFrontPorch(dtd, 4);
    dtdSetVerticalSyncWidth(dtd, 5);
    dtdSetHorizontalImageSize(dtd, 527);
    dtdSetVerticalImageSize(dtd, 296);
    dtdSetDigitalSeparateSync(dtd, true, true);
}

void buildCompliantBase13(EdidHandle edid)
{
    // The `ASSERT_TRUE` checks below return only from this helper on failure, so callers must
    // check for a fatal failure themselves. The checksums are fixed last, after every byte has
    // been written.
    edidInitHeader(edid);
    ASSERT_TRUE(vendorSetManufacturerId(edidVendorView(edid), "ZRS"));
    vendorSetProductCode(edidVendorView(edid), 0x1234);
    ASSERT_TRUE(vendorSetDate(edidVendorView(edid), 2020, 10));
    ASSERT_TRUE(versionSet(edidVersionView(edid), 1, 3));
    ASSERT_TRUE(displaySetColorBitDepth(edidDisplayParamsView(edid), 0));
    edid.bytes()[21] = 53;
    edid.bytes()[22] = 30;
    ASSERT_TRUE(gammaSet(edidGammaView(edidDisplayParamsView(edid)), 2.2f));
    for (unsigned i = 0; i < 8; ++i) {
        standardTimingSetUnused(edidStandardTimingView(edid, i));
    }
    fillDtd1080p60(edidDescriptorView(edid, 0).bytes());
    const DescriptorView range = edidDescriptorView(edid, 1);
    rangeLimitsInit(range);
    ASSERT_TRUE(rangeLimitsSetVerticalRates(range, 50, 75));
    ASSERT_TRUE(rangeLimitsSetHorizontalRates(range, 30, 83));
    ASSERT_TRUE(rangeLimitsSetMaxPixelClock(range, 170));
    textDescriptorInit(edidDescriptorView(edid, 2), TextDescriptorProductName);
    ASSERT_TRUE(textDescriptorSetText(edidDescriptorView(edid, 2), "ZR2S TEST"));
    dummyDescriptorInit(edidDescriptorView(edid, 3));
    edidFixChecksums(edid);
}

void addCeaExtension(EdidHandle edid, const std::vector<std::string>& dataBlocks)
{
    CeaHandle cea;
    // The extension is built in block 1, directly after the base block. The collection has to be
    // closed before a timing can be appended after it.
    ceaInit(cea, edid.bytes() + kEdidBlockSize);
    ASSERT_TRUE(ceaInitExtension(cea, 0));
    for (const std::string& hex : dataBlocks) {
        std::vector<uint8_t> block = hexBytes(hex);
        ASSERT_TRUE(ceaAppendBlock(cea, CeaDataBlockView(block.data()))) << hex;
    }
    ASSERT_TRUE(ceaCloseCollection(cea));
    uint8_t dtd[kEdidDescriptorSize];
    fillDtd1080p60(dtd);
    ASSERT_TRUE(ceaAddTiming(cea, DetailedTimingView(dtd)));
    // The count is raised only once the block is complete, and checksums are recomputed for both
    // blocks afterwards.
    edidSetExtensionCount(edid, 1);
    edidFixChecksums(edid);
}

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Returns an empty list when no test-data directory or no `edid-real` folder exists. Each `.bin`
// file gets its `.txt` sibling as `reading`, which is empty if that file is absent. The list is
// sorted by name because directory iteration order is unspecified.
std::vector<RealEdid> loadRealEdids()
{
    std::vector<RealEdid> edids;
    const std::string root = testDataDirectory();
    if (root.empty() || !std::filesystem::is_directory(std::filesystem::path(root) / "edid-real")) {
        return edids;
    }
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "edid-real")) {
        if (entry.path().extension() != ".bin") {
            continue;
        }
        RealEdid edid;
        edid.name = entry.path().stem().string();
        const std::string bytes = readFile(entry.path());
        edid.bytes.assign(bytes.begin(), bytes.end());
        std::filesystem::path text = entry.path();
        text.replace_extension(".txt");
        edid.reading = readFile(text);
        edids.push_back(std::move(edid));
    }
    std::sort(edids.begin(), edids.end(),
              [](const RealEdid& a, const RealEdid& b) { return a.name < b.name; });
    return edids;
}

uint32_t builtInIndex(const char* name)
{
    // Factory indices run from 1 to `kFactoryEdidCount`. An unknown name records a non-fatal
    // failure and returns 0, which no entry uses.
    for (uint32_t index = 1; index <= kFactoryEdidCount; ++index) {
        if (std::strcmp(factoryEdidName(index), name) == 0) {
            return index;
        }
    }
    ADD_FAILURE() << "no built-in EDID " << name;
    return 0;
}
