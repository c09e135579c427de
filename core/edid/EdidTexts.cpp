#include "edid/EdidTexts.hpp"

#include <cstdio>
#include <cstring>

#include "edid/CeaLookups.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"

namespace {

// The base block has four 18-byte descriptor slots; edidDescriptorView takes indices 0 to 3.
constexpr unsigned kBaseDescriptors = 4;
constexpr uint8_t kProductNameTag = 0xFC;
// SVR values 129 to 144 select the 1st to 16th detailed timing, so svr - 129 gives 0 to 15: 131
// selects edidNthDtd(edid, 2).
constexpr uint8_t kFirstDtdSvr = 129;
constexpr uint8_t kLastDtdSvr = 144;
// SVD values 129 to 192 carry the native flag in bit 7, so their VIC is the low seven bits.
constexpr uint8_t kLastNativeSvd = 192;
constexpr size_t kSadNameSize = 16;

// The pixel clock comes in units of 10 kHz, and the product is taken in 64 bits before the float
// division. Example: 14850 * 10000 / (2200 * 1125) = 60.0. A zero total gives 0 instead of a
// division by zero. Callers pass the vertical active before any interlace doubling, so an
// interlaced timing gives its field rate.
float refreshRate(uint64_t pixelClock, uint64_t horizontalTotal, uint64_t verticalTotal)
{
    if (horizontalTotal == 0 || verticalTotal == 0) {
        return 0.0f;
    }
    return static_cast<float>(pixelClock * 10000) / static_cast<float>(horizontalTotal * verticalTotal);
}

// Example: blanking 280, sync 44 and front porch 88 give 148. The cast wraps when sync and front
// porch together exceed the blanking.
uint16_t backPorch(unsigned blanking, unsigned sync, unsigned front)
{
    return static_cast<uint16_t>(blanking - sync - front);
}

// The first counted CEA extension, or false.
bool countedCea(EdidHandle edid, CeaHandle& cea)
{
    if (!edidHasCeaExtension(edid)) {
        return false;
    }
    ceaInit(cea, edidCeaExtensionBlock(edid));
    return true;
}

// The preferred timing of the attached DisplayID block's first Type I block, if any.
bool displayIdPreferred(EdidHandle edid, DisplayIdTiming& timing)
{
    if (!edidHasDisplayIdBlock(edid)) {
        return false;
    }
    DisplayIdHandle displayId;
    displayIdInit(displayId, edidDisplayIdBlock(edid));
    if (!displayIdHasBlock(displayId, kDisplayIdTimingTag)) {
        return false;
    }
    timing = displayIdTimingBlockPreferred(displayIdTimingBlock(displayId));
    // The timing is copied out even when it is not flagged as preferred; returning false then lets
    // edidPreferredTiming fall through to the CEA rules.
    return displayIdTimingIsPreferred(timing);
}

// Rule 2 of the preferred timing: what the counted CEA extension prefers, if it says.
bool ceaPreferred(EdidHandle edid, VideoTimingInfo& info)
{
    CeaHandle cea;
    if (!countedCea(edid, cea)) {
        return false;
    }
    // The first SVR of a Video Format Preference block wins over every other rule when it names a
    // DTD or a VIC.
    uint8_t* preference = ceaFindExtendedBlock(cea, CeaExtVideoFormatPreference, 0);
    if (preference != nullptr && dataBlockPayloadLength(CeaDataBlockView(preference)) > 0) {
        const uint8_t svr = dataBlockPayloadByte(CeaDataBlockView(preference), 0);
        if (svr >= kFirstDtdSvr && svr <= kLastDtdSvr) {
            info = timingInfoFromDtd(edidNthDtd(edid, svr - kFirstDtdSvr));
            return true;
        }
        // SVRs below 129 or above 192 are VICs as they stand. Values 145 to 192 fall through to
        // the native-DTD and first-SVD rules below.
        if (svr < kFirstDtdSvr || svr > kLastNativeSvd) {
            info = timingInfoFromVic(svr);
            return true;
        }
    }
    // A native timing count of at least 1 makes the first detailed timing the preferred one.
    if (ceaNativeTimingCount(cea) >= 1) {
        info = timingInfoFromDtd(edidNthDtd(edid, 0));
        return true;
    }
    const CeaVideoBlockView video = ceaFindVideoBlock(cea, 0);
    if (video.isEmpty()) {
        return false;
    }
    const uint8_t svd = videoBlockSvd(video, 0);
    // Example: SVD 144 has the native flag set and gives VIC 16. SVDs outside 129 to 192 are used
    // unchanged.
    const uint8_t vic = svd >= kFirstDtdSvr && svd <= kLastNativeSvd ? static_cast<uint8_t>(svd & 0x7F) : svd;
    // VIC 0 names no timing, so the caller falls back to the first detailed timing.
    if (vic == 0) {
        return false;
    }
    info = timingInfoFromVic(vic);
    return true;
}

// Appends "token;" while there is room; the first token that does not fit is cut and ends the
// list.
class TokenList {
public:
    // The buffer holds an empty string from the start, so the text is valid even if no token is
    // ever added. A size of 0 writes nothing.
    TokenList(char* buffer, size_t size) : buffer_(buffer), remaining_(size)
    {
        if (remaining_ != 0) {
            buffer_[0] = '\0';
        }
    }

    void add(const char* token)
    {
        if (remaining_ == 0) {
            return;
        }
        // snprintf returns the length it needed. A value of remaining_ or more means the token was
        // cut, though still NUL-terminated, and remaining_ = 0 blocks every later add. Example:
        // with 5 bytes left, "YUV444;" needs 7, so "YUV4" stays and the list ends.
        const int written = std::snprintf(buffer_ + used_, remaining_, "%s;", token);
        if (written < 0 || static_cast<size_t>(written) >= remaining_) {
            remaining_ = 0;
            return;
        }
        used_ += static_cast<size_t>(written);
        remaining_ -= static_cast<size_t>(written);
    }

private:
    // used_ is the offset of the terminating NUL. remaining_ counts the bytes from there,
    // including the NUL, and 0 means the list is closed.
    char* buffer_;
    size_t remaining_;
    size_t used_ = 0;
};

// Adds exactly one of VGA, DP, HDMI or DVI, in that order of precedence. HDMI2 is added only after
// HDMI.
void addSignalType(EdidHandle edid, TokenList& list)
{
    const EdidDisplayParamsView params = edidDisplayParamsView(edid);
    if (displayIsAnalog(params)) {
        list.add("VGA");
        return;
    }
    // The display interface field is consulted only for revisions above 3, where EDID 1.4 defines
    // it.
    if (versionRevision(edidVersionView(edid)) > 3 && displayInterface(params) == EdidInterfaceDisplayPort) {
        list.add("DP");
        return;
    }
    CeaHandle cea;
    // A digital display is reported as HDMI only when its counted CEA extension carries an HDMI
    // VSDB; any other digital display is reported as DVI.
    if (countedCea(edid, cea) && !ceaFindHdmiVsdb(cea, 0).isEmpty()) {
        list.add("HDMI");
        if (!ceaFindHfVsdb(cea).isEmpty()) {
            list.add("HDMI2");
        }
        return;
    }
    list.add("DVI");
}

void addCeaTokens(CeaHandle cea, TokenList& list)
{
    if (ceaYcbcr444(cea)) {
        list.add("YUV444");
    }
    if (ceaYcbcr422(cea)) {
        list.add("YUV422");
    }
    if (ceaHasExtendedBlock(cea, CeaExtY420Video) || ceaHasExtendedBlock(cea, CeaExtY420CapabilityMap)) {
        list.add("YUV420");
    }

    const HdmiVsdbView hdmi = ceaFindHdmiVsdb(cea, 0);
    // The deep-color flags sit in the sixth payload byte of the HDMI VSDB, so shorter blocks add
    // no DC token.
    if (!hdmi.isEmpty() && dataBlockPayloadLength(hdmi) >= 6) {
        // Depth indices 0, 1 and 2 stand for 30, 36 and 48 bits per pixel.
        const char* const kDepths[] = {"DC30", "DC36", "DC48"};
        for (unsigned depth = 0; depth < 3; ++depth) {
            if (hdmiVsdbDeepColor(hdmi, depth)) {
                list.add(kDepths[depth]);
            }
        }
        if (hdmiVsdbFlag(hdmi, HdmiDcY444)) {
            list.add("YUVDC");
        }
    }
    const HfVsdbView forum = ceaFindHfVsdb(cea);
    if (!forum.isEmpty()) {
        const char* const kDepths[] = {"YUV420_DC30", "YUV420_DC36", "YUV420_DC48"};
        for (unsigned depth = 0; depth < 3; ++depth) {
            if (hfVsdbDeepColor420(forum, depth)) {
                list.add(kDepths[depth]);
            }
        }
    }

    const CeaAudioBlockView audio = ceaFindAudioBlock(cea, 0);
    if (!audio.isEmpty() && audioBlockIsValid(audio)) {
        unsigned channels = 0;
        for (unsigned i = 0; i < audioBlockSadCount(audio); ++i) {
            // The token reports the largest channel count among the SADs. Example: SADs with 2 and
            // 8 channels give "8CH_AUD".
            const unsigned sadChannelCount = sadChannels(audioBlockSad(audio, i));
            channels = sadChannelCount > channels ? sadChannelCount : channels;
        }
        if (channels > 0) {
            char token[24];
            std::snprintf(token, sizeof(token), "%uCH_AUD", channels);
            list.add(token);
        }
    }
    if (ceaHasExtendedBlock(cea, CeaExtHdrStaticMetadata)) {
        list.add("HDR");
    }
    if (!hdmi.isEmpty() && hdmiVsdb3dPresent(hdmi)) {
        list.add("3D");
    }
}

} // namespace

void edidManufacturerText(EdidHandle edid, char* buffer)
{
    vendorManufacturerId(edidVendorView(edid), buffer);
}

void edidPreferredResolutionText(EdidHandle edid, char* buffer)
{
    const VideoTimingInfo info = edidPreferredTiming(edid);
    // Example: 1920, 1080, progressive and 60.0 give "1920x1080p60.00Hz". A timing that was not
    // found prints as "0x0p0.00Hz", and longer texts are cut at 19 characters.
    std::snprintf(buffer, kEdidPreferredResolutionTextSize, "%ux%u%c%.2fHz", unsigned{info.horizontalActive},
                  unsigned{info.verticalActive}, info.interlaced != 0 ? 'i' : 'p',
                  static_cast<double>(info.refreshRate));
}

void edidMonitorNameText(EdidHandle edid, char* buffer)
{
    buffer[0] = '\0';
    for (unsigned i = 0; i < kBaseDescriptors; ++i) {
        const DescriptorView descriptor = edidDescriptorView(edid, i);
        const uint8_t* b = descriptor.bytes();
        // Display descriptors begin with a zero pixel clock in bytes 0 and 1 and carry their tag
        // in byte 3. The first product name found wins.
        if (b[0] == 0 && b[1] == 0 && b[3] == kProductNameTag) {
            textDescriptorText(descriptor, buffer, kEdidMonitorNameTextSize);
            return;
        }
    }
}

void edidAudioInfoText(EdidHandle edid, char* buffer)
{
    buffer[0] = '\0';
    CeaHandle cea;
    if (!countedCea(edid, cea)) {
        return;
    }
    const CeaAudioBlockView audio = ceaFindAudioBlock(cea, 0);
    size_t used = 0;
    for (unsigned i = 0; i < audioBlockSadCount(audio); ++i) {
        char name[kSadNameSize];
        sadFormatName(audioBlockSad(audio, i), name, sizeof(name));
        // Every name after the first is preceded by a comma. The first name that does not fit is
        // left cut by snprintf, the text stays terminated, and the loop ends.
        const int written =
            std::snprintf(buffer + used, kEdidAudioInfoTextSize - used, "%s%s", i == 0 ? "" : ",", name);
        if (written < 0 || static_cast<size_t>(written) >= kEdidAudioInfoTextSize - used) {
            return;
        }
        used += static_cast<size_t>(written);
    }
}

bool edidInfoText(EdidHandle edid, char* buffer, size_t size)
{
    // The list is set up before the validity check, so an invalid EDID still leaves an empty text
    // in a buffer of nonzero size.
    TokenList list(buffer, size);
    if (!edidIsValid(edid)) {
        return false;
    }
    addSignalType(edid, list);
    CeaHandle cea;
    if (countedCea(edid, cea)) {
        addCeaTokens(cea, list);
    }
    return true;
}

// Order of precedence: the DisplayID preferred timing, then the CEA rules, then the first detailed
// timing. When none is valid the result is all zero, because timingInfoFromDtd rejects the invalid
// descriptor in slot 0.
VideoTimingInfo edidPreferredTiming(EdidHandle edid)
{
    DisplayIdTiming preferred;
    if (displayIdPreferred(edid, preferred)) {
        return timingInfoFromDisplayId(preferred);
    }
    VideoTimingInfo info;
    if (ceaPreferred(edid, info)) {
        return info;
    }
    return timingInfoFromDtd(edidNthDtd(edid, 0));
}

DetailedTimingView edidNthDtd(EdidHandle edid, unsigned n)
{
    unsigned position = 0;
    for (unsigned i = 0; i < kBaseDescriptors; ++i) {
        const DetailedTimingView dtd(edidDescriptorView(edid, i).bytes());
        // position counts only valid DTDs and is advanced after the comparison, and it carries on
        // into the CEA timing slots. Example: base slots 0 and 2 valid, slot 1 a name descriptor:
        // n = 1 returns slot 2, and n = 2 returns the first valid CEA DTD.
        if (dtdIsValid(dtd) && position++ == n) {
            return dtd;
        }
    }
    CeaHandle cea;
    if (countedCea(edid, cea)) {
        for (unsigned i = 0; i < ceaTimingSlotCount(cea); ++i) {
            const DetailedTimingView dtd(ceaTimingSlot(cea, i));
            if (dtdIsValid(dtd) && position++ == n) {
                return dtd;
            }
        }
    }
    for (unsigned i = 0; i < kBaseDescriptors; ++i) {
        const DetailedTimingView dtd(edidDescriptorView(edid, i).bytes());
        if (dtdIsValid(dtd)) {
            return dtd;
        }
    }
    return DetailedTimingView(edidDescriptorView(edid, 0).bytes());
}

VideoTimingInfo timingInfoFromDtd(DetailedTimingView dtd)
{
    VideoTimingInfo info;
    // An invalid DTD leaves every field 0.
    if (!dtdIsValid(dtd)) {
        return info;
    }
    info.horizontalActive = static_cast<uint16_t>(dtdHorizontalActive(dtd));
    info.verticalActive = static_cast<uint16_t>(dtdVerticalActive(dtd));
    info.interlaced = dtdIsInterlaced(dtd) ? 1 : 0;
    info.horizontalFrontPorch = static_cast<uint16_t>(dtdHorizontalFrontPorch(dtd));
    info.horizontalSyncWidth = static_cast<uint16_t>(dtdHorizontalSyncWidth(dtd));
    info.horizontalBackPorch =
        backPorch(dtdHorizontalBlanking(dtd), info.horizontalSyncWidth, info.horizontalFrontPorch);
    info.verticalFrontPorch = static_cast<uint16_t>(dtdVerticalFrontPorch(dtd));
    info.verticalSyncWidth = static_cast<uint16_t>(dtdVerticalSyncWidth(dtd));
    info.verticalBackPorch =
        backPorch(dtdVerticalBlanking(dtd), info.verticalSyncWidth, info.verticalFrontPorch);
    info.refreshRate = dtdRefreshRate(dtd);
    return info;
}

VideoTimingInfo timingInfoFromRecord(const TimingRecord& record)
{
    VideoTimingInfo info;
    const bool interlaced = (record.flags & TimingInterlaced) != 0;
    info.horizontalActive = record.horizontalActive;
    // An interlaced record holds field lines, so the active height is doubled to frame lines (540
    // becomes 1080). The refresh rate uses the undoubled value and so stays a field rate.
    info.verticalActive = static_cast<uint16_t>(record.verticalActive * (interlaced ? 2 : 1));
    info.interlaced = interlaced ? 1 : 0;
    info.horizontalFrontPorch = record.horizontalFrontPorch;
    info.horizontalSyncWidth = record.horizontalSyncWidth;
    info.horizontalBackPorch =
        backPorch(record.horizontalBlanking, record.horizontalSyncWidth, record.horizontalFrontPorch);
    info.verticalFrontPorch = record.verticalFrontPorch;
    info.verticalSyncWidth = record.verticalSyncWidth;
    info.verticalBackPorch =
        backPorch(record.verticalBlanking, record.verticalSyncWidth, record.verticalFrontPorch);
    info.refreshRate = refreshRate(record.pixelClock, record.horizontalActive + record.horizontalBlanking,
                                   record.verticalActive + record.verticalBlanking);
    return info;
}

VideoTimingInfo timingInfoFromVic(uint32_t vic)
{
    VideoTimingInfo info = timingInfoFromRecord(*lookupTiming(static_cast<int32_t>(timingIndexFromVic(vic))));
    // vic is set only here, which marks the timing as coming from a VIC.
    info.vic = vic;
    return info;
}

VideoTimingInfo timingInfoFromDisplayId(const DisplayIdTiming& timing)
{
    VideoTimingInfo info;
    const bool interlaced = displayIdTimingIsInterlaced(timing);
    const unsigned horizontalActive = displayIdTimingHorizontalActive(timing);
    const unsigned horizontalBlanking = displayIdTimingHorizontalBlanking(timing);
    const unsigned verticalActive = displayIdTimingVerticalActive(timing);
    const unsigned verticalBlanking = displayIdTimingVerticalBlanking(timing);
    info.horizontalActive = static_cast<uint16_t>(horizontalActive);
    // The active height is doubled as in timingInfoFromRecord, while the refresh rate uses the
    // undoubled vertical total.
    info.verticalActive = static_cast<uint16_t>(verticalActive * (interlaced ? 2 : 1));
    info.interlaced = interlaced ? 1 : 0;
    info.horizontalFrontPorch = static_cast<uint16_t>(displayIdTimingHorizontalFrontPorch(timing));
    info.horizontalSyncWidth = static_cast<uint16_t>(displayIdTimingHorizontalSyncWidth(timing));
    info.horizontalBackPorch =
        backPorch(horizontalBlanking, info.horizontalSyncWidth, info.horizontalFrontPorch);
    info.verticalFrontPorch = static_cast<uint16_t>(displayIdTimingVerticalFrontPorch(timing));
    info.verticalSyncWidth = static_cast<uint16_t>(displayIdTimingVerticalSyncWidth(timing));
    info.verticalBackPorch = backPorch(verticalBlanking, info.verticalSyncWidth, info.verticalFrontPorch);
    info.refreshRate = refreshRate(displayIdTimingPixelClock(timing), horizontalActive + horizontalBlanking,
                                   verticalActive + verticalBlanking);
    return info;
}
