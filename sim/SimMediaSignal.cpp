/*
 * Builds the simulated signal a source sends and turns it into the status a board reports.
 * SimSignal::parse reads the command words and takes the timing either from a VIC in the timing
 * database or from an EDID file. For an EDID it uses the CTA-861 video format preference, else the
 * first detailed timing. parse also reads the colour, audio, HDCP and DisplayPort options.
 * fillVideo and fillAudio then write the protobuf status messages, deriving the TMDS clock,
 * InfoFrames, channel status and trained link rate from those fields. parse has to succeed first,
 * since a default SimTiming is all zero.
 */
#include "SimMediaSignal.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "edid/CeaDataBlock.hpp"
#include "edid/CeaExtension.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/EdidContainer.hpp"
#include "edid/EdidTexts.hpp"
#include "edid/TimingDatabase.hpp"

namespace {

// Preference values 129 to 144 point at detailed timings. simTimingFromEdid uses svr minus this as
// the descriptor index, so 129 is the first and 144 the sixteenth.
constexpr uint8_t kFirstDtdSvr = 129;
constexpr uint8_t kLastDtdSvr = 144;
// Values from 145 up to this one are taken neither as a descriptor nor as a VIC, so the EDID falls
// back to its first detailed timing.
constexpr uint8_t kLastNativeSvd = 192;
// Above this TMDS clock, fillVideo turns on scrambling and the 1/40 clock ratio.
constexpr double tmdsScramblingLimitMHz = 340.0;

// Sampling frequencies: the word, the audio status enum, the channel status code (byte 3).
struct Frequency {
    const char* word;
    unsigned field;
    uint8_t channelStatusCode;
};
// parse maps a freq word to the enum, and channelStatus maps the enum back to its code; e.g. "48"
// gives 2 and code 2. Neither loop stops at its first hit, so the last matching row wins.
constexpr Frequency frequencies[] = {
    {"44.1", 1, 0}, {"48", 2, 2},  {"32", 3, 3},  {"22.05", 4, 4},  {"24", 5, 6},
    {"88.2", 6, 8}, {"768", 7, 9}, {"96", 8, 10}, {"176.4", 9, 12}, {"192", 10, 14},
};

// Payload bits per lane and link rate (video status enum 1-3) after 8b/10b coding, Mbit/s.
constexpr double laneCapacityMbps[] = {0.0, 1296.0, 2160.0, 4320.0};

// A database record gives total blanking, so each back porch is the blanking minus front porch and
// sync. E.g. blanking 280, front porch 88 and sync 44 give a back porch of 148. The caller passes
// the VIC, as the record holds none.
void fromRecord(const TimingRecord& record, uint32_t vic, SimTiming& timing)
{
    timing.horizontalActive = record.horizontalActive;
    timing.horizontalFrontPorch = record.horizontalFrontPorch;
    timing.horizontalSyncWidth = record.horizontalSyncWidth;
    timing.horizontalBackPorch =
        record.horizontalBlanking - record.horizontalFrontPorch - record.horizontalSyncWidth;
    timing.verticalActive = record.verticalActive;
    timing.verticalFrontPorch = record.verticalFrontPorch;
    timing.verticalSyncWidth = record.verticalSyncWidth;
    timing.verticalBackPorch = record.verticalBlanking - record.verticalFrontPorch - record.verticalSyncWidth;
    timing.pixelClock = record.pixelClock;
    timing.interlaced = (record.flags & TimingInterlaced) != 0;
    timing.horizontalPositive = (record.flags & TimingHorizontalSyncPositive) != 0;
    timing.verticalPositive = (record.flags & TimingVerticalSyncPositive) != 0;
    timing.vic = vic;
}

// Returns false, leaving timing untouched, when dtdIsValid rejects the descriptor.
bool fromDtd(DetailedTimingView dtd, SimTiming& timing)
{
    if (!dtdIsValid(dtd)) {
        return false;
    }
    const unsigned hBlank = dtdHorizontalBlanking(dtd);
    const unsigned vBlank = dtdVerticalBlanking(dtd);
    timing.horizontalActive = dtdHorizontalActive(dtd);
    timing.horizontalFrontPorch = dtdHorizontalFrontPorch(dtd);
    timing.horizontalSyncWidth = dtdHorizontalSyncWidth(dtd);
    // A descriptor whose porch and sync exceed its blanking has no back porch.
    const unsigned hUsed = timing.horizontalFrontPorch + timing.horizontalSyncWidth;
    timing.horizontalBackPorch = hBlank > hUsed ? hBlank - hUsed : 0;
    timing.verticalActive = dtdVerticalActive(dtd);
    timing.verticalFrontPorch = dtdVerticalFrontPorch(dtd);
    timing.verticalSyncWidth = dtdVerticalSyncWidth(dtd);
    const unsigned vUsed = timing.verticalFrontPorch + timing.verticalSyncWidth;
    timing.verticalBackPorch = vBlank > vUsed ? vBlank - vUsed : 0;
    timing.pixelClock = dtdPixelClock(dtd);
    timing.interlaced = dtdIsInterlaced(dtd);
    timing.horizontalPositive = dtdHorizontalSyncPositive(dtd);
    timing.verticalPositive = dtdVerticalSyncPositive(dtd);
    timing.vic = 0;
    // The VIC whose timing this is, as a source puts it into its InfoFrame.
    for (uint32_t index = 0; index < kTimingCount; ++index) {
        const uint32_t vic = vicFromTimingIndex(index);
        const TimingRecord* record = lookupTiming(static_cast<int32_t>(index));
        // A match needs the same clock, active sizes, total blankings and scan. Porches and
        // polarities are not compared, and the first matching database entry wins.
        if (vic != 0 && record->pixelClock == timing.pixelClock &&
            record->horizontalActive == timing.horizontalActive && record->horizontalBlanking == hBlank &&
            record->verticalActive == timing.verticalActive && record->verticalBlanking == vBlank &&
            ((record->flags & TimingInterlaced) != 0) == timing.interlaced) {
            timing.vic = vic;
            break;
        }
    }
    return true;
}

// True only when the word is the key, '=' and at least one more character. E.g. "depth=10" with
// "depth" gives "10", while "depth=" and "depthx=10" give false.
bool wordValue(const std::string& word, const char* key, std::string& value)
{
    const size_t length = std::strlen(key);
    if (word.size() <= length + 1 || word.compare(0, length, key) != 0 || word[length] != '=') {
        return false;
    }
    value = word.substr(length + 1);
    return true;
}

// One of the texts, its index into index.
template <size_t N> bool oneOf(const std::string& value, const char* const (&texts)[N], unsigned& index)
{
    // The match is exact and case-sensitive. An empty entry in texts never matches, since
    // wordValue never yields an empty value.
    for (size_t i = 0; i < N; ++i) {
        if (value == texts[i]) {
            index = static_cast<unsigned>(i);
            return true;
        }
    }
    return false;
}

} // namespace

uint32_t SimTiming::horizontalTotal() const
{
    return horizontalActive + horizontalFrontPorch + horizontalSyncWidth + horizontalBackPorch;
}

uint32_t SimTiming::verticalActiveFrame() const
{
    return interlaced ? 2 * verticalActive : verticalActive;
}

uint32_t SimTiming::verticalTotalFrame() const
{
    const uint32_t field = verticalActive + verticalFrontPorch + verticalSyncWidth + verticalBackPorch;
    // E.g. an interlaced field of 562 lines gives a frame of 1125.
    return interlaced ? 2 * field + 1 : field;
}

// A VIC with no database index, or whose record has a zero pixel clock, is refused and timing is
// left untouched.
bool simTimingFromVic(uint32_t vic, SimTiming& timing)
{
    const uint32_t index = timingIndexFromVic(vic);
    if (index == kNoTimingIndex) {
        return false;
    }
    const TimingRecord* record = lookupTiming(static_cast<int32_t>(index));
    if (record->pixelClock == 0) {
        return false;
    }
    fromRecord(*record, vic, timing);
    return true;
}

bool simTimingFromEdid(const std::vector<uint8_t>& bytes, SimTiming& timing, std::string& error)
{
    // Input shorter than one EDID block is refused. Longer input is cut to the buffer size, and
    // shorter input is padded with the buffer's zeros.
    if (bytes.size() < kEdidBlockSize) {
        error = "not an EDID";
        return false;
    }
    uint8_t buffer[kEdidBufferSize] = {};
    std::memcpy(buffer, bytes.data(), std::min(bytes.size(), sizeof buffer));
    EdidHandle edid;
    edidInit(edid, buffer);
    if (edidHasCeaExtension(edid)) {
        CeaHandle cea;
        ceaInit(cea, edidCeaExtensionBlock(edid));
        // Only the first value of the video format preference block counts. 129 to 144 pick a
        // detailed timing, and values below 129 or above 192 are looked up as VICs. A failed
        // lookup or any other value falls through to the first detailed timing.
        uint8_t* preference = ceaFindExtendedBlock(cea, CeaExtVideoFormatPreference, 0);
        if (preference != nullptr && dataBlockPayloadLength(CeaDataBlockView(preference)) > 0) {
            const uint8_t svr = dataBlockPayloadByte(CeaDataBlockView(preference), 0);
            if (svr >= kFirstDtdSvr && svr <= kLastDtdSvr &&
                fromDtd(edidNthDtd(edid, svr - kFirstDtdSvr), timing)) {
                return true;
            }
            if ((svr < kFirstDtdSvr || svr > kLastNativeSvd) && simTimingFromVic(svr, timing)) {
                return true;
            }
        }
    }
    if (!fromDtd(edidNthDtd(edid, 0), timing)) {
        error = "the EDID has no preferred timing";
        return false;
    }
    return true;
}

// Words apply in order, so a later word overrides an earlier one with the same key, and unnamed
// fields keep their values. The first bad word stops parsing and leaves the fields set before it
// changed. One format or edid word is required.
bool SimSignal::parse(const std::vector<std::string>& words, std::string& error)
{
    static const char* const depths[] = {"8", "10", "12", "16"};
    static const char* const spaces[] = {"rgb", "yuv422", "yuv444", "yuv420"};
    static const char* const ranges[] = {"default", "limited", "full"};
    static const char* const digits[] = {"0", "1", "2"};
    static const char* const audios[] = {"none", "pcm", "compressed"};
    static const char* const signals[] = {"hdmi", "dvi"};
    static const char* const switches[] = {"off", "on"};
    static const char* const links[] = {"", "rbr", "hbr", "hbr2"};
    static const char* const laneCounts[] = {"", "1", "2", "", "4"};
    bool haveTiming = false;
    for (const std::string& word : words) {
        std::string value;
        unsigned index = 0;
        if (wordValue(word, "format", value)) {
            unsigned long vic = 0;
            // Takes "VIC" and one to three digits, e.g. "VIC16" gives 16. stoul sees only digits
            // here. VIC0, or a VIC without a database timing, fails.
            const bool isVic = value.size() > 3 && value.compare(0, 3, "VIC") == 0;
            if (!isVic || value.find_first_not_of("0123456789", 3) != std::string::npos || value.size() > 6 ||
                (vic = std::stoul(value.substr(3))) == 0 ||
                !simTimingFromVic(static_cast<uint32_t>(vic), timing)) {
                error = "no timing for " + value;
                return false;
            }
            haveTiming = true;
        } else if (wordValue(word, "edid", value)) {
            // The whole file is read as bytes. A file that cannot be opened fails before any EDID
            // parsing.
            std::ifstream file(value, std::ios::binary);
            if (!file) {
                error = "cannot read " + value;
                return false;
            }
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                             std::istreambuf_iterator<char>());
            if (!simTimingFromEdid(bytes, timing, error)) {
                return false;
            }
            haveTiming = true;
        } else if (wordValue(word, "depth", value) && oneOf(value, depths, index)) {
            // Maps index 0, 1, 2, 3 to 8, 10, 12 and 16 bits; the last needs the extra 2.
            depth = 8 + 2 * index + (index == 3 ? 2 : 0);
        } else if (wordValue(word, "space", value) && oneOf(value, spaces, index)) {
            space = static_cast<Space>(index);
        } else if (wordValue(word, "range", value) && oneOf(value, ranges, index)) {
            quantization = index;
        } else if (wordValue(word, "hdcp", value) && oneOf(value, digits, index)) {
            hdcp = index;
        } else if (wordValue(word, "type", value) && oneOf(value, digits, index) && index < 2) {
            streamType = index;
        } else if (wordValue(word, "audio", value) && oneOf(value, audios, index)) {
            audio = static_cast<Audio>(index);
        } else if (wordValue(word, "freq", value)) {
            bool known = false;
            for (const Frequency& frequency : frequencies) {
                if (value == frequency.word) {
                    samplingFreq = frequency.field;
                    known = true;
                }
            }
            if (!known) {
                error = "no sampling frequency " + value;
                return false;
            }
        } else if (wordValue(word, "signal", value) && oneOf(value, signals, index)) {
            dvi = index == 1;
        } else if (wordValue(word, "totals", value) && oneOf(value, switches, index)) {
            totals = static_cast<int>(index);
        } else if (wordValue(word, "link", value) && !value.empty() && oneOf(value, links, index)) {
            dpLinkRate = index;
        } else if (wordValue(word, "lanes", value) && !value.empty() && oneOf(value, laneCounts, index)) {
            dpLanes = index;
        } else {
            error = "bad option " + word;
            return false;
        }
    }
    if (!haveTiming) {
        error = "format=VIC<n> or edid=<file> missing";
        return false;
    }
    return true;
}

// pixelClock is in 10 kHz units, e.g. 14850 gives 148.5 MHz.
double SimSignal::pixelClockMHz() const
{
    return timing.pixelClock / 100.0;
}

// E.g. 148.5 MHz at 10-bit 4:4:4 gives 185.625 MHz, and at 8-bit 4:2:0 it gives 74.25 MHz. DVI
// ignores space and depth.
double SimSignal::tmdsClockMHz() const
{
    if (dvi) {
        return pixelClockMHz();
    }
    double clock = space == Space::Yuv420 ? pixelClockMHz() / 2.0 : pixelClockMHz();
    // 4:2:2 carries up to 12 bits per component at the 8-bit clock.
    if (space != Space::Yuv422) {
        clock = clock * depth / 8.0;
    }
    return clock;
}

std::vector<uint8_t> SimSignal::aviInfoFrame() const
{
    std::vector<uint8_t> frame(16, 0);
    const uint32_t width = timing.horizontalActive;
    const uint32_t height = timing.verticalActiveFrame();
    // 4:3 up to a little wider than 4:3 (720x480), else 16:9.
    const uint8_t aspect = width * 3 * 100 <= height * 4 * 115 ? 1 : 2;
    frame[0] = 0x82;
    // Version 3 when the VIC does not fit in the seven bits of version 2.
    frame[1] = timing.vic > 127 ? 3 : 2;
    // HB2, the payload length: data bytes 1 to 13 at indices 3 to 15, all zero after data byte 4.
    frame[2] = 13;
    frame[3] = static_cast<uint8_t>(static_cast<unsigned>(space) << 5 | 0x10); // Y, active format present
    frame[4] = static_cast<uint8_t>((space != Space::Rgb ? 0x80 : 0x00) | aspect << 4 | 0x08); // C, M, R
    // Q1 Q0 sit at bits 3 and 2 of data byte 3, e.g. limited (1) gives 0x04.
    frame[5] = static_cast<uint8_t>(quantization << 2);
    frame[6] = static_cast<uint8_t>(timing.vic);
    return frame;
}

std::vector<uint8_t> SimSignal::channelStatus() const
{
    uint8_t code = 1; // not indicated
    for (const Frequency& frequency : frequencies) {
        if (frequency.field == samplingFreq) {
            code = frequency.channelStatusCode;
        }
    }
    // Compressed audio sets the non-PCM bit and leaves the word length byte zero.
    const bool compressed = audio == Audio::Compressed;
    // Byte 0: bit 1 non-PCM, bit 2 no copyright; byte 4: a 24-bit PCM word.
    return {static_cast<uint8_t>(compressed ? 0x06 : 0x04), 0x00, 0x00, code,
            static_cast<uint8_t>(compressed ? 0x00 : 0x0B)};
}

std::vector<uint8_t> SimSignal::audioInfoFrame() const
{
    // Three header bytes and ten data bytes, of which only data byte 1 is set.
    std::vector<uint8_t> frame(13, 0);
    frame[0] = 0x84;
    frame[1] = 0x01;
    frame[2] = 10;
    frame[3] = 0x01; // two channels, coding and rate as the stream says
    return frame;
}

// E.g. 148.5 MHz 8-bit RGB needs 3564 Mbit/s. Four lanes carry it at rate 1 (5184), two lanes need
// rate 2 (4320), and one lane needs rate 3 (4320). A signal that no rate carries still gets 3.
unsigned SimSignal::trainedLinkRate() const
{
    if (dpLinkRate != 0) {
        return dpLinkRate;
    }
    const double bitsPerPixel = space == Space::Yuv420   ? 1.5 * depth
                                : space == Space::Yuv422 ? 2.0 * depth
                                                         : 3.0 * depth;
    const double needed = pixelClockMHz() * bitsPerPixel;
    for (unsigned rate = 1; rate <= 3; ++rate) {
        if (needed <= laneCapacityMbps[rate] * dpLanes) {
            return rate;
        }
    }
    return 3;
}

void SimSignal::fillVideo(VideoStatusMessage& status, bool isOutput, bool displayPort) const
{
    // totals -1 follows the board: inputs report totals, outputs do not.
    const bool reportTotals = totals < 0 ? !isOutput : totals == 1;
    const unsigned bits = dvi ? 8 : depth;
    const double tmds = tmdsClockMHz();
    status.set_signalpresent(true);
    status.set_signaltype(displayPort ? VideoStatusMessage::SignalType_Dp
                          : dvi       ? VideoStatusMessage::SignalType_Dvi
                                      : VideoStatusMessage::SignalType_Hdmi);
    uint32_t width = timing.horizontalActive;
    // E.g. 1920 active pixels at 10 bits report 2400. 4:2:2, DisplayPort and reported totals keep
    // the pixel width.
    if (isOutput && !reportTotals && !displayPort && space != Space::Yuv422) {
        width = width * bits / 8; // the transmitter counts TMDS clocks
    }
    status.set_activex(static_cast<int32_t>(width));
    status.set_activey(static_cast<int32_t>(timing.verticalActiveFrame()));
    if (reportTotals) {
        status.set_totalx(static_cast<int32_t>(timing.horizontalTotal()));
        status.set_totaly(static_cast<int32_t>(timing.verticalTotalFrame()));
    }
    // DisplayPort reports the pixel clock; HDMI and DVI report the TMDS clock.
    status.set_pixelclock(static_cast<float>(displayPort ? pixelClockMHz() : tmds));
    status.set_colordepth(static_cast<int32_t>(bits));
    static const VideoStatusMessage::ColorSpace spaceFields[] = {
        VideoStatusMessage::ColorSpace_Rgb, VideoStatusMessage::ColorSpace_Yuv422,
        VideoStatusMessage::ColorSpace_Yuv444, VideoStatusMessage::ColorSpace_Yuv420};
    // DVI is reported as RGB whatever space says, and its depth as 8.
    const Space shown = dvi ? Space::Rgb : space;
    // A DisplayPort transmitter sends the colour format in its stream attributes and reports it.
    if (!isOutput || displayPort) {
        status.set_colorspace(spaceFields[static_cast<unsigned>(shown)]);
    }
    if (!isOutput) {
        // Without a range in the InfoFrame: limited for YCbCr and the CE formats, else full.
        const bool limited =
            quantization == 1 || (quantization != 2 && !dvi && (shown != Space::Rgb || timing.vic > 1));
        // An explicit range wins. With default, HDMI YCbCr or any VIC above 1 is limited, while
        // HDMI RGB with VIC 0 or 1, and any DVI signal, is full.
        status.set_colorrange(limited ? VideoStatusMessage::ColorRange_Limited
                                      : VideoStatusMessage::ColorRange_Full);
    }
    status.set_embeddedaudiopresent(audio != Audio::None && !dvi);
    if (!dvi) {
        const std::vector<uint8_t> avi = aviInfoFrame();
        status.set_aviif(avi.data(), avi.size());
        status.set_aviiferror(VideoStatusMessage::AviIfError_NoErrorDetected);
    }
    status.set_activehdcpversion(hdcp);
    // The stream type is set only with HDCP 2.x.
    if (hdcp >= 2) {
        status.set_hdcp2streamtype(streamType);
    }
    status.set_scan(timing.interlaced ? VideoStatusMessage::Scan_Interlaced
                                      : VideoStatusMessage::Scan_Progressive);
    // HDMI and DVI stop here, with scrambling on above 340 MHz. The link and timing fields below
    // are DisplayPort only.
    if (!displayPort) {
        const bool high = tmds > tmdsScramblingLimitMHz;
        status.set_enablescrambling(high);
        status.set_tmdsclockratio(high ? VideoStatusMessage::TmdsBitClockRatio_1_40
                                       : VideoStatusMessage::TmdsBitClockRatio_1_10);
        return;
    }
    status.set_dplinkrate(static_cast<VideoStatusMessage::DpLinkRate>(trainedLinkRate()));
    status.set_dplanecount(static_cast<VideoStatusMessage::DpLaneCount>(dpLanes));
    status.set_hnumberoftotalpixels(timing.horizontalTotal());
    status.set_hnumberofactivepixels(timing.horizontalActive);
    status.set_hsyncpulsewidth(timing.horizontalSyncWidth);
    status.set_hsyncbackporch(timing.horizontalBackPorch);
    status.set_hsyncfrontporch(timing.horizontalFrontPorch);
    status.set_hsyncpolarity(timing.horizontalPositive ? 1 : 0);
    status.set_vnumberoftotalpixels(timing.verticalTotalFrame());
    status.set_vnumberofactivepixels(timing.verticalActiveFrame());
    status.set_vsyncpulsewidth(timing.verticalSyncWidth);
    status.set_vsyncbackporch(timing.verticalBackPorch);
    status.set_vsyncfrontporch(timing.verticalFrontPorch);
    const double frame = static_cast<double>(timing.horizontalTotal()) * timing.verticalTotalFrame();
    // E.g. 1080p: 14850 * 1e4 / (2200 * 1125) = 60 Hz, sent as 600 in tenths. An interlaced frame
    // rate is doubled to the field rate, and zero totals give 0.
    const double fieldRate = frame > 0 ? timing.pixelClock * 1e4 / frame * (timing.interlaced ? 2 : 1) : 0;
    status.set_vsyncfrequency(static_cast<uint32_t>(std::lround(fieldRate * 10)));
    status.set_vsyncpolarity(timing.verticalPositive ? 1 : 0);
}

void SimSignal::fillAudio(AudioStatusMessage& status) const
{
    // DVI and audio=none report only that no audio is present.
    const bool present = audio != Audio::None && !dvi;
    status.set_signalpresent(present);
    if (!present) {
        return;
    }
    status.set_samplingfreq(static_cast<AudioStatusMessage::SamplingFreq>(samplingFreq));
    const std::vector<uint8_t> bytes = channelStatus();
    status.set_chst(bytes.data(), bytes.size());
    const std::vector<uint8_t> frame = audioInfoFrame();
    status.set_audioif(frame.data(), frame.size());
}
