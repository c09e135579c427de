/*
 * Calls the read-only EDID codec functions over one buffer and folds every result into a single
 * 64-bit value. edidExercise reads the base block fields and descriptors, then reads each block
 * after the first both as a CEA extension and as a DisplayID section, then builds the capability
 * texts. The CEA reading descends from the block to each data block, and every data block is
 * viewed through every typed reader (video, audio, speaker, HDMI and forum VSDBs, colorimetry,
 * HDR, Y420 map, video preference). All helpers share one Fold by reference, so the order of the
 * calls fixes the final value.
 */
#include "EdidExercise.hpp"

#include <cstring>
#include <initializer_list>

#include "edid/CeaColorBlocks.hpp"
#include "edid/CeaLookups.hpp"
#include "edid/DetailedTiming.hpp"
#include "edid/DisplayId.hpp"
#include "edid/EdidBaseBlock.hpp"
#include "edid/EdidDescriptor.hpp"
#include "edid/EdidDisplayDescriptors.hpp"
#include "edid/EdidTexts.hpp"
#include "edid/RangeLimits.hpp"

namespace {

// Mixes each value into a 64-bit state by xor and then multiply, the 64-bit FNV-1a step, so every
// result changes the output and no call can be dropped as unused.
class Fold {
public:
    // Integral, bool and enum arguments land here: a bool adds 0 or 1, and a negative value adds
    // its two's-complement 64-bit pattern.
    template <typename T> void add(T value)
    {
        value_ = (value_ ^ static_cast<uint64_t>(value)) * 0x100000001B3ull;
    }
    // Being a non-template overload, it wins over the template for a float; three decimals survive
    // by truncation, so 50.5f adds 50500.
    void add(float value) { add(static_cast<uint64_t>(static_cast<int64_t>(value * 1000.0f))); }
    // A pointer is folded as its offset from the buffer start, so the value does not depend on
    // where the buffer was allocated; base + 4 adds 4, and null adds -1, all ones.
    void add(const uint8_t* pointer, const uint8_t* base) { add(pointer == nullptr ? -1 : pointer - base); }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xCBF29CE484222325ull;
};

// Folds every accessor of one detailed timing whatever dtdIsValid says, so the accessors also run
// on rejected timings.
void exerciseTiming(Fold& f, DetailedTimingView dtd)
{
    f.add(dtdIsValid(dtd));
    f.add(dtdPixelClock(dtd));
    f.add(dtdHorizontalActive(dtd));
    f.add(dtdHorizontalBlanking(dtd));
    f.add(dtdVerticalActive(dtd));
    f.add(dtdVerticalBlanking(dtd));
    f.add(dtdHorizontalFrontPorch(dtd));
    f.add(dtdHorizontalSyncWidth(dtd));
    f.add(dtdVerticalFrontPorch(dtd));
    f.add(dtdVerticalSyncWidth(dtd));
    f.add(dtdHorizontalImageSize(dtd));
    f.add(dtdVerticalImageSize(dtd));
    f.add(dtdIsInterlaced(dtd));
    f.add(dtdIsAnalogSync(dtd));
    f.add(dtdIsBipolar(dtd));
    f.add(dtdSyncOnAllRgb(dtd));
    f.add(dtdHasSerrations(dtd));
    f.add(dtdIsDigitalComposite(dtd));
    f.add(dtdIsDigitalSeparate(dtd));
    f.add(dtdVerticalSyncPositive(dtd));
    f.add(dtdHorizontalSyncPositive(dtd));
    f.add(dtdRefreshRate(dtd));
}

// Reads the same descriptor bytes under every interpretation at once (text, detailed timing, range
// limits with CVT and secondary GTF, standard timings, white points, color management, CVT codes),
// whatever descriptorKind reports.
void exerciseDescriptor(Fold& f, DescriptorView d)
{
    f.add(descriptorTagIsValid(d));
    f.add(static_cast<int>(descriptorKind(d)));
    f.add(descriptorIsCompliant(d));
    f.add(textDescriptorType(d));
    // The buffer's size, passed with it, leaves one byte beyond kTextDescriptorLength.
    char text[kTextDescriptorLength + 1];
    f.add(textDescriptorText(d, text, sizeof(text)));
    exerciseTiming(f, DetailedTimingView(d.bytes()));

    f.add(rangeLimitsOffsetFlagsValid(d));
    f.add(rangeLimitsMinVerticalRate(d));
    f.add(rangeLimitsMaxVerticalRate(d));
    f.add(rangeLimitsMinHorizontalRate(d));
    f.add(rangeLimitsMaxHorizontalRate(d));
    f.add(rangeLimitsKind(d));
    f.add(rangeLimitsIsCompliant(d));
    f.add(cvtSupportIsValid(rangeLimitsCvtSupport(d)));
    f.add(cvtSupportPreferredAspect(rangeLimitsCvtSupport(d)));
    f.add(secondaryGtfIsValid(rangeLimitsSecondaryGtf(d)));

    for (unsigned i = 0; i < kStandardTimingsPerDescriptor; ++i) {
        const StandardTimingView code = standardTimingsDescriptorCode(d, i);
        f.add(standardTimingHorizontalActive(code));
        f.add(standardTimingRefreshRate(code));
    }
    for (unsigned i = 0; i < kWhitePointsPerDescriptor; ++i) {
        const WhitePointView point = colorPointWhitePoint(d, i);
        f.add(whitePointRawX(point));
        f.add(whitePointY(point));
    }
    for (unsigned i = 0; i < 7; ++i) {
        f.add(colorManagementCoefficient(d, i));
    }
    for (unsigned i = 0; i < kCvt3ByteCodeCount; ++i) {
        f.add(cvtCodeIsValid(cvt3ByteDescriptorCode(d, i)));
    }
}

// Every index of each fixed range (deep color depths, latency fields, content type masks 0 to 15,
// VICs, 3D structures and mask bits) is asked for, whatever the block's length.
void exerciseHdmi(Fold& f, HdmiVsdbView v)
{
    f.add(hdmiVsdbIsHdmi(v));
    f.add(hdmiVsdbIsCompliant(v));
    f.add(hdmiVsdbPhysicalAddress(v));
    f.add(hdmiVsdbFlag(v, HdmiSupportsAi));
    f.add(hdmiVsdbFlag(v, HdmiDcY444));
    f.add(hdmiVsdbFlag(v, HdmiDviDual));
    for (unsigned depth = 0; depth < 4; ++depth) {
        f.add(hdmiVsdbDeepColor(v, depth));
    }
    f.add(hdmiVsdbMaxTmdsClock(v));
    f.add(hdmiVsdbLatencyKind(v));
    for (unsigned field = 0; field < 5; ++field) {
        f.add(hdmiVsdbLatencyPresent(v, field));
        f.add(hdmiVsdbLatencyAvailable(v, field));
        f.add(hdmiVsdbLatencyMs(v, field));
    }
    f.add(hdmiVsdbHdmiVideoPresent(v));
    for (unsigned mask = 0; mask < 16; ++mask) {
        f.add(hdmiVsdbContentType(v, mask));
    }
    f.add(hdmiVsdb3dPresent(v));
    f.add(hdmiVsdb3dMultiPresent(v));
    f.add(hdmiVsdbVicCount(v));
    f.add(hdmiVsdb3dLength(v));
    for (unsigned i = 0; i < 8; ++i) {
        f.add(hdmiVsdbVic(v, i));
    }
    for (unsigned s = 0; s < 4; ++s) {
        f.add(hdmiVsdb3dStructure(v, s));
    }
    for (unsigned bit = 0; bit < 17; ++bit) {
        f.add(hdmiVsdb3dMaskBit(v, bit));
    }
    // Dereferenced only when non-null; its offset from the view start is folded first, -1 when
    // null.
    const uint8_t* further = hdmiVsdbFurther3dEntries(v);
    f.add(further, v.bytes());
    if (further != nullptr) {
        f.add(*further);
    }
}

// Forum VSDB readers: the six listed flags and deep color depths 0 to 3.
void exerciseForum(Fold& f, HfVsdbView v)
{
    f.add(hfVsdbIsHf(v));
    f.add(hfVsdbIsValid(v));
    f.add(hfVsdbMaxTmdsRate(v));
    for (uint8_t flag : {HfScdcPresent, HfRrCapable, HfLte340McscScramble, HfIndependentView, HfDualView,
                         Hf3dOsdDisparity}) {
        f.add(hfVsdbFlag(v, flag));
    }
    for (unsigned depth = 0; depth < 4; ++depth) {
        f.add(hfVsdbDeepColor420(v, depth));
    }
}

// Builds every typed view over the same bytes whatever the tag, so each reader also meets blocks
// of other kinds.
void exerciseDataBlock(Fold& f, CeaDataBlockView block)
{
    f.add(dataBlockTag(block));
    f.add(dataBlockExtendedTag(block));
    f.add(dataBlockHeaderLength(block));
    f.add(dataBlockPayloadLength(block));
    f.add(dataBlockHeaderValid(block));
    // Payload indices 0 to 31 are read whatever the block's payload length.
    for (unsigned i = 0; i < 32; ++i) {
        f.add(dataBlockPayloadByte(block, i));
        f.add(dataBlockTestBits(block, i, 0x81));
    }

    const unsigned svds = videoBlockSvdCount(block);
    // Runs to svds inclusive, one index past the last descriptor: with 3 SVDs it reads indices 0
    // to 3.
    for (unsigned i = 0; i <= svds; ++i) {
        f.add(videoBlockSvdKind(block, i));
        f.add(videoBlockVic(block, i));
        f.add(videoBlockSvd(block, i));
    }
    f.add(videoBlockIsValid(CeaVideoBlockView(block.bytes())));
    f.add(y420VideoBlockIsValid(CeaY420VideoBlockView(block.bytes())));

    const CeaAudioBlockView audio(block.bytes());
    f.add(audioBlockIsValid(audio));
    const unsigned sads = audioBlockSadCount(audio);
    // Inclusive as well, so the index just past the last SAD is read too.
    for (unsigned i = 0; i <= sads; ++i) {
        const ShortAudioDescriptorView sad = audioBlockSad(audio, i);
        f.add(sadFormatCode(sad));
        f.add(sadChannels(sad));
        f.add(sadHasSampleRates(sad, 0x07));
        f.add(sadIsValid(sad));
        char name[16];
        f.add(sadFormatName(sad, name, sizeof(name)));
    }

    const CeaSpeakerBlockView speakers(block.bytes());
    f.add(speakerBlockIsValid(speakers));
    for (uint16_t speaker : {SpeakerFlFr, SpeakerLfe, SpeakerFc, SpeakerRlRr, SpeakerRc, SpeakerFlcFrc,
                             SpeakerRlcRrc, SpeakerFlwFrw, SpeakerFlhFrh, SpeakerTc, SpeakerFch}) {
        f.add(speakerBlockHas(speakers, speaker));
    }

    exerciseHdmi(f, HdmiVsdbView(block.bytes()));
    exerciseForum(f, HfVsdbView(block.bytes()));

    const CeaColorimetryBlockView colorimetry(block.bytes());
    f.add(colorimetryBlockIsValid(colorimetry));
    for (unsigned i = 0; i < 9; ++i) {
        f.add(colorimetryBlockHas(colorimetry, i));
    }
    const CeaHdrBlockView hdr(block.bytes());
    f.add(hdrBlockIsValid(hdr));
    for (unsigned i = 0; i < 5; ++i) {
        f.add(hdrBlockEotf(hdr, i));
    }
    f.add(hdrBlockStaticMetadataType1(hdr));
    f.add(hdrBlockMaxLuminance(hdr));
    f.add(hdrBlockMaxFrameAverageLuminance(hdr));
    f.add(hdrBlockMinLuminance(hdr));

    const CeaY420MapView map(block.bytes());
    f.add(y420MapIs(map));
    f.add(y420MapIsEmpty(map));
    // Every seventh index from 0 to 252, 37 lookups in all.
    for (unsigned i = 0; i < 256; i += 7) {
        f.add(y420MapSupports(map, i));
    }
    const CeaVideoPreferenceBlockView preference(block.bytes());
    f.add(videoPreferenceIs(preference));
    // Up to the payload length inclusive, again one past the last entry.
    for (unsigned i = 0; i <= dataBlockPayloadLength(block); ++i) {
        f.add(videoPreferenceIsVicReference(preference, i));
        f.add(videoPreferenceIsTimingReference(preference, i));
        f.add(videoPreferenceVic(preference, i));
        f.add(videoPreferenceTimingNumber(preference, i));
    }
}

// Reads one block as a CEA extension; pointers are folded as offsets from this block's start.
void exerciseCea(Fold& f, uint8_t* block)
{
    CeaHandle cea;
    ceaInit(cea, block);
    f.add(ceaRevision(cea));
    f.add(ceaBasicAudio(cea));
    f.add(ceaYcbcr444(cea));
    f.add(ceaYcbcr422(cea));
    f.add(ceaNativeTimingCount(cea));
    f.add(ceaBlockChecksumValid(cea));
    f.add(ceaIsCompliant(cea));
    // Standard tags 0 to 7 are looked up at index 1 and extended tags at index 0; a null pointer
    // folds as -1.
    for (uint8_t tag = 0; tag < 8; ++tag) {
        f.add(ceaCountBlocks(cea, tag));
        f.add(ceaHasBlock(cea, tag));
        f.add(ceaFindBlock(cea, tag, 1), block);
    }
    for (uint8_t tag : {0, 1, 5, 6, 13, 14, 15, 18, 32, 33, 255}) {
        f.add(ceaCountExtendedBlocks(cea, tag));
        f.add(ceaHasExtendedBlock(cea, tag));
        f.add(ceaFindExtendedBlock(cea, tag, 0), block);
    }
    // The walk starts at byte 4 whatever the first block's tag, when that byte lies before the
    // timing area.
    uint8_t* first = ceaTimingAreaStart(cea) > block + 4 ? block + 4 : nullptr;
    // Follows ceaNextBlock until it returns null, folding each block's offset and then exercising
    // it.
    for (uint8_t* b = first; b != nullptr; b = ceaNextBlock(cea, b)) {
        f.add(b, block);
        exerciseDataBlock(f, CeaDataBlockView(b));
    }
    // A second walk that steps only between video blocks.
    for (uint8_t* b = ceaFindBlock(cea, CeaTagVideo, 0); b != nullptr;
         b = ceaNextBlockWithTag(cea, CeaTagVideo, b)) {
        f.add(b, block);
    }
    f.add(ceaTimingAreaStart(cea), block);
    f.add(ceaTimingSlotCount(cea));
    f.add(ceaValidTimingCount(cea));
    // Inclusive, so one slot past ceaTimingSlotCount is asked for as well.
    for (unsigned i = 0; i <= ceaTimingSlotCount(cea); ++i) {
        f.add(ceaTimingSlot(cea, i), block);
        const DetailedTimingView timing = ceaTiming(cea, i);
        exerciseTiming(f, timing);
        // A non-empty timing is also fed to the descriptor readers.
        if (!timing.isEmpty()) {
            exerciseDescriptor(f, DescriptorView(timing.bytes()));
        }
    }
    f.add(ceaFreePosition(cea), block);
    // The typed finders for n = 0, 1 and 2 are passed on unchecked, found or not.
    for (unsigned n = 0; n < 3; ++n) {
        exerciseDataBlock(f, ceaFindAudioBlock(cea, n));
        exerciseDataBlock(f, ceaFindVideoBlock(cea, n));
        exerciseDataBlock(f, ceaFindSpeakerBlock(cea, n));
        exerciseHdmi(f, ceaFindHdmiVsdb(cea, n));
    }
    exerciseForum(f, ceaFindHfVsdb(cea));
}

// DisplayID timing accessors, plus the VideoTimingInfo conversion of which only refresh rate and
// vertical back porch are folded.
void exerciseDisplayIdTiming(Fold& f, const DisplayIdTiming& t)
{
    f.add(displayIdTimingPixelClock(t));
    f.add(displayIdTimingHorizontalActive(t));
    f.add(displayIdTimingHorizontalBlanking(t));
    f.add(displayIdTimingHorizontalFrontPorch(t));
    f.add(displayIdTimingHorizontalSyncWidth(t));
    f.add(displayIdTimingVerticalActive(t));
    f.add(displayIdTimingVerticalBlanking(t));
    f.add(displayIdTimingVerticalFrontPorch(t));
    f.add(displayIdTimingVerticalSyncWidth(t));
    f.add(displayIdTimingIsInterlaced(t));
    f.add(displayIdTimingIsPreferred(t));
    const VideoTimingInfo info = timingInfoFromDisplayId(t);
    f.add(info.refreshRate);
    f.add(info.verticalBackPorch);
}

// Reads one block as a DisplayID section: checksum and validity, tag lookups, the product block's
// manufacturer and name, and the timing block's entries.
void exerciseDisplayId(Fold& f, uint8_t* block)
{
    DisplayIdHandle displayId;
    displayIdInit(displayId, block);
    f.add(displayIdSectionChecksumValid(displayId));
    f.add(displayIdIsValid(displayId));
    for (uint8_t tag : {0x00, 0x01, 0x03, 0x7F, 0xFF}) {
        f.add(displayIdHasBlock(displayId, tag));
        f.add(displayIdBlockOffset(displayId, tag));
    }
    const DisplayIdDataBlockView product = displayIdProductBlock(displayId);
    f.add(displayIdBlockTag(product));
    f.add(displayIdBlockTotalLength(product));
    f.add(displayIdBlockIsValid(product));
    char letters[3];
    displayIdProductManufacturerId(product, letters);
    // Packs the three letters in base 256: 'A', 'B', 'C' give 65 + 66 * 256 + 67 * 65536.
    f.add(letters[0] + letters[1] * 256 + letters[2] * 65536);
    char name[256];
    size_t length = 0;
    // The name buffer's size bounds the copy; the returned value and the length written back are
    // both folded.
    f.add(displayIdProductName(product, name, length, sizeof(name)).getValue());
    f.add(length);

    const DisplayIdDataBlockView timings = displayIdTimingBlock(displayId);
    f.add(displayIdTimingBlockIsValid(timings));
    const unsigned count = displayIdTimingBlockCount(timings);
    f.add(count);
    // Past the count as well: a display's length byte may promise more than the section holds.
    for (unsigned i = 0; i <= count + 1 && i < 14; ++i) {
        // With count 3 this reads entries 0 to 4; with count 20 the i < 14 bound stops it at 13,
        // so at most 14 entries.
        exerciseDisplayIdTiming(f, displayIdTimingBlockTiming(timings, i));
    }
    exerciseDisplayIdTiming(f, displayIdTimingBlockPreferred(timings));
}

// All capability texts share one kEdidInfoTextSize buffer and only their lengths are folded;
// strnlen stops at the buffer's end even if a text is unterminated.
void exerciseTexts(Fold& f, EdidHandle edid)
{
    char text[kEdidInfoTextSize];
    edidManufacturerText(edid, text);
    f.add(text[0] + text[1] * 256 + text[2] * 65536);
    edidPreferredResolutionText(edid, text);
    f.add(strnlen(text, sizeof(text)));
    edidAudioInfoText(edid, text);
    f.add(strnlen(text, sizeof(text)));
    edidMonitorNameText(edid, text);
    f.add(strnlen(text, sizeof(text)));
    f.add(edidInfoText(edid, text, sizeof(text)));
    f.add(strnlen(text, sizeof(text)));
    const VideoTimingInfo info = edidPreferredTiming(edid);
    f.add(info.refreshRate);
    f.add(info.horizontalActive);
    f.add(info.verticalActive);
    f.add(info.horizontalBackPorch);
    f.add(info.vic);
    // Detailed timings 0 to 11, whether or not each exists.
    for (unsigned n = 0; n < 12; ++n) {
        exerciseTiming(f, edidNthDtd(edid, n));
    }
}

} // namespace

// Base block first, then the extension blocks, then the texts; each step folds into the same
// state.
uint64_t edidExercise(EdidHandle edid)
{
    Fold f;
    uint8_t* base = edid.bytes();
    f.add(edidHasValidHeader(edid));
    f.add(edidBaseChecksumValid(edid));
    f.add(edidIsValid(edid));
    f.add(edidIsCompliant(edid));
    f.add(edidExtensionCount(edid));
    // Folds, for each listed tag, whether an extension carries it and its index.
    for (uint8_t tag : {0x00, 0x02, 0x10, 0x40, 0x70, 0xF0, 0xFF}) {
        f.add(edidHasExtensionTag(edid, tag));
        f.add(edidExtensionIndex(edid, tag));
    }
    f.add(edidHasCeaExtension(edid));
    f.add(edidHasDisplayIdExtension(edid));
    f.add(edidHasDisplayIdBlock(edid));
    // Block pointers are folded as offsets from the buffer start, null as -1.
    f.add(edidCeaExtensionBlock(edid), base);
    f.add(edidCountedDisplayIdBlock(edid), base);
    f.add(edidFreeExtensionBlock(edid), base);
    f.add(edidDisplayIdBlock(edid), base);

    const EdidVendorView vendor = edidVendorView(edid);
    char letters[4];
    vendorManufacturerId(vendor, letters);
    // Only the first three letters are packed, in base 256 as in exerciseDisplayId.
    f.add(letters[0] + letters[1] * 256 + letters[2] * 65536);
    f.add(vendorProductCode(vendor));
    f.add(vendorIsModelYear(vendor));
    f.add(vendorWeek(vendor));
    f.add(vendorModelYear(vendor));
    f.add(vendorYearOfManufacture(vendor));
    f.add(versionNumber(edidVersionView(edid)));
    f.add(versionRevision(edidVersionView(edid)));

    const EdidDisplayParamsView params = edidDisplayParamsView(edid);
    f.add(displayIsAnalog(params));
    f.add(displaySeparateSync(params));
    f.add(displayCompositeSyncOnHorizontal(params));
    f.add(displaySyncOnGreen(params));
    f.add(displaySerrations(params));
    f.add(displayColorBitDepth(params));
    f.add(displayInterface(params));
    f.add(displayScreenSizeKnown(params));
    f.add(displayIsLandscape(params));
    f.add(displayIsPortrait(params));
    f.add(displayVerticalSizeCm(params));
    // Chromaticity indices 0 to 8, each folded raw and converted.
    for (unsigned i = 0; i < 9; ++i) {
        f.add(chromaRaw(edidChromaView(edid), i));
        f.add(chromaValue(edidChromaView(edid), i));
    }
    for (unsigned i = 0; i < 8; ++i) {
        const StandardTimingView code = edidStandardTimingView(edid, i);
        f.add(standardTimingIsUnused(code));
        f.add(standardTimingHorizontalActive(code));
        f.add(standardTimingRefreshRate(code));
    }
    for (unsigned i = 0; i < 4; ++i) {
        exerciseDescriptor(f, edidDescriptorView(edid, i));
    }
    // Blocks 1 and 2 are read as CEA extensions whatever they hold: an EDID from a display may
    // put anything there.
    // The same for the DisplayID reading.
    for (unsigned block = 1; block < kEdidBlockCount; ++block) {
        // Each block is read twice from its start, base + block * kEdidBlockSize, first as CEA
        // then as DisplayID, and the results fold in that order.
        exerciseCea(f, base + block * kEdidBlockSize);
        exerciseDisplayId(f, base + block * kEdidBlockSize);
    }
    exerciseTexts(f, edid);
    // The final state, which depends on every result above and on the order they were folded.
    return f.value();
}
