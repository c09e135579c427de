/*
 * Turns each audio status message from the board into the read-only properties of the port's AUDIO
 * node. A message whose signalPresent is false clears the signal-dependent properties and stops
 * there. Otherwise the audio InfoFrame and channel status are copied, the audio type comes from
 * channel status byte 0, and the sampling frequency comes from the message or else from channel
 * status byte 3. Lengths that do not fit go to the optional reporter, while the values shown stay
 * limited to the bytes received.
 */
#include "io/AudioStatusNode.hpp"

#include <cstdio>
#include <iterator>

#include "io/MediaInputReporter.hpp"
#include "nodes/SymlinkProperty.hpp"

namespace {

// AudioType 0 shows an empty text and stands for no signal or no channel status; 1 and 2 follow
// the compressed bit.
const PropertyEnum::Entry audioTypes[] = {{0, ""}, {1, "PCM"}, {2, "COMPRESSED"}};

constexpr uint32_t chStField = MediaInputReporter::audioField + 6;
constexpr uint32_t audioIfField = MediaInputReporter::audioField + 7;

// Byte 0 bit 1 of the IEC 60958 channel status: not linear PCM.
constexpr uint8_t compressedBit = 0x02;
// Index of the byte whose low four bits give the frequency code, so a channel status needs at
// least four bytes for it.
constexpr uint32_t freqByte = 3;

} // namespace

const char* AudioStatusNode::samplingFreqText(uint32_t value)
{
    static const char* const texts[] = {"UNDEFINED", "44.1", "48", "32",    "22.05", "24",
                                        "88.2",      "768",  "96", "176.4", "192"};
    // Past the 11 entries, for example 11 or 200, the text is UNKNOWN instead of a read beyond the
    // table.
    return value < std::size(texts) ? texts[value] : "UNKNOWN";
}

const char* AudioStatusNode::channelStatusFreqText(uint32_t code)
{
    static const char* const texts[] = {"44.1",  "UNKNOWN",   "48",   "32",       "22.05", "UNDEFINED",
                                        "24",    "UNDEFINED", "88.2", "768",      "96",    "UNDEFINED",
                                        "176.4", "UNDEFINED", "192",  "UNDEFINED"};
    // The mask keeps bits 0-3, so the 16 entries are always in range; for example, byte 0x42
    // selects entry 2, which is "48".
    return texts[code & 0x0F];
}

AudioStatusNode::AudioStatusNode(const char* name)
    : Qx3Node(name), connected_(std::make_shared<PropertyBool>("Connected")),
      signalPresent_(std::make_shared<PropertyBool>("SignalPresent")),
      samplingFreq_(std::make_shared<PropertyText>("SamplingFreq", "", 64)),
      audioType_(std::make_shared<PropertyEnum>("AudioType", audioTypes, 3)),
      chSt_(std::make_shared<PropertyBinary>("ChSt")), audioIf_(std::make_shared<PropertyBinary>("AudioIf"))
{
    connected_->setDescription("[\"false\" | \"true\"] Indicates cable or device connected");
    signalPresent_->setDescription("[\"false\" | \"true\"] Indicates valid signal present on the port");
    samplingFreq_->setDescription(
        "[<sampling_freqency> | \"UNKNOWN\" | \"UNDEFINED\"] Audio sampling frequency");
    audioType_->setDescription("[<audio_type> | \"PCM\" | \"COMPRESSED\"] Shows the audio coding.");
    chSt_->setDescription("[*{2_hex_octet}] Channel status");
    audioIf_->setDescription("[*{2_hex_octet}] HDMI Audio info frame");
    for (const std::shared_ptr<Property>& property : std::initializer_list<std::shared_ptr<Property>>{
             connected_, signalPresent_, samplingFreq_, audioType_, chSt_, audioIf_}) {
        property->setReadOnly(true);
        addProperty(property);
    }
}

AudioStatusNode::~AudioStatusNode() = default;

// Refuses when the settings node lacks AudioMode or an alias already exists, so a second call
// returns -1 and adds nothing.
int AudioStatusNode::linkAudioMode(Qx3Node& settingsNode)
{
    std::shared_ptr<Property> target = settingsNode.getProperty("AudioMode");
    if (target == nullptr || audioMode_ != nullptr) {
        return -1;
    }
    audioMode_ = std::make_shared<SymlinkProperty>("AudioMode", std::move(target));
    addProperty(audioMode_);
    return 0;
}

void AudioStatusNode::report(uint32_t field, const char* what, const char* how)
{
    if (reporter_ != nullptr) {
        reporter_->report(field, what, how);
    }
}

// The signal check returns before the payload is read, so a no-signal message leaves the
// InfoFrame, channel status and frequency cleared even when it carries them.
void AudioStatusNode::update(AudioStatusInterface& status)
{
    if (status.hasConnected()) {
        connected_->setValue(status.getConnected());
    }
    if (status.hasSignalPresent()) {
        signalPresent_->setValue(status.getSignalPresent());
        if (!signalPresent_->value()) {
            clearSignalStatus();
            return;
        }
    }
    takeAudioIf(status);
    takeChannelStatus(status);
    // The message's own frequency wins over the channel status's.
    if (status.hasSamplingFreq()) {
        samplingFreq_->setValue(samplingFreqText(status.getSamplingFreq()));
    }
}

// An absent or empty frame keeps the stored one. Byte 2 is the payload length, clamped to the
// bytes after the header: for size 10 with length 10, follow is 7, a report is made and 7 bytes
// are shown.
void AudioStatusNode::takeAudioIf(const AudioStatusInterface& status)
{
    const uint32_t size = status.getAudioIfSize();
    if (!status.hasAudioIf() || size == 0) {
        return;
    }
    const uint8_t* data = status.getAudioIfData();
    if (size <= 2 || data[2] == 0) {
        // Only the 1-byte case is reported; 2 bytes or a zero length byte are shown empty without
        // a report.
        if (size == 1) {
            report(audioIfField, "audioIf", "of 1 byte has no length byte: shown empty");
        }
        audioIf_->setValue(nullptr, 0);
        return;
    }
    const uint32_t length = data[2];
    const uint32_t follow = size - 3;
    if (length > follow) {
        char how[80];
        std::snprintf(how, sizeof how, "length byte %u but %u bytes follow the header: %u shown", length,
                      follow, follow);
        report(audioIfField, "audioIf", how);
    }
    const uint32_t count = length < follow ? length : follow;
    audioIf_->setValue(count == 0 ? nullptr : data + 3, count);
}

// Without a channel status, AudioType drops to 0 but ChSt keeps its bytes; a status of 0x06 in
// byte 0 has bit 1 set and gives AudioType 2.
void AudioStatusNode::takeChannelStatus(const AudioStatusInterface& status)
{
    if (!status.hasChSt()) {
        audioType_->setNumericValue(0);
        return;
    }
    const uint32_t size = status.getChStSize();
    const uint8_t* data = status.getChStData();
    chSt_->setValue(size == 0 ? nullptr : data, size);
    audioType_->setNumericValue(size == 0 ? 0 : (data[0] & compressedBit) != 0 ? 2 : 1);
    if (size <= freqByte) {
        char how[96];
        std::snprintf(how, sizeof how, "of %u bytes has no sampling frequency code: %s", size,
                      status.hasSamplingFreq() ? "the message's frequency shown" : "frequency kept");
        report(chStField, "chSt", how);
        return;
    }
    if (!status.hasSamplingFreq()) {
        samplingFreq_->setValue(channelStatusFreqText(data[freqByte]));
    }
}

// Connected, SignalPresent and the AudioMode alias are left as they are.
void AudioStatusNode::clearSignalStatus()
{
    chSt_->setValue(nullptr, 0);
    audioIf_->setValue(nullptr, 0);
    samplingFreq_->setValue("");
    audioType_->setNumericValue(0);
}
