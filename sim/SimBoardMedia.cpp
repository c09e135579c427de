/*
 * Simulates the media side of one board port: control commands change the plugged source, the
 * display and the override fields, and each change is pushed through the caller's Queue as status
 * messages. Those messages are built on demand from the same members by videoStatus, audioStatus,
 * fillStatus and fillFirmware, so every report follows the latest command and settings. Messages
 * from the core pass through handle. It merges video and audio settings into the applied copies,
 * clamps or strips what is not a lasting setting, and answers with a read-back of the fields the
 * message carried plus a fresh video status. reboot clears only the applied settings; the source,
 * the display and the overrides remain.
 */
#include "SimBoardMedia.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "SimControl.hpp"

namespace {

// Message type ids passed to the queue with each message; handle also compares incoming types
// against the two settings ids.
constexpr uint32_t typeHdcpRepeater = 39;
constexpr uint32_t typeVideoStatus = 42;
constexpr uint32_t typeAudioSettings = 47;
constexpr uint32_t typeStatus = 52;
constexpr uint32_t typeFirmwareInfo = 53;
constexpr uint32_t typeAudioStatus = 84;
constexpr uint32_t typeVideoSettings = 96;

// Each KSV in a display's ksv option must decode to exactly this many bytes.
constexpr size_t ksvLength = 5;
// Forced voltage and pre-emphasis levels above this are clamped to it in handle: a requested 5 is
// stored and read back as 3.
constexpr uint32_t maxLaneLevel = 3;
// Upper bound passed when parsing a display's depth option.
constexpr unsigned maxRepeaterDepth = 7;
// DPCD 0x000-0x00E of a DisplayPort 1.2 sink: HBR2, four lanes, enhanced framing.
constexpr uint8_t receiverCapability[] = {0x12, 0x14, 0xC4, 0x01, 0x01, 0x00, 0x01, 0x80,
                                          0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// <field>=<value> into the message's field of that name (any case): numbers into integer
// fields within their range, the text into string fields.
bool setField(google::protobuf::Message& message, const std::string& word, std::string& error)
{
    // The name must be non-empty, so "=5" is rejected, as is a word with no '='. The value may be
    // empty, which suits string fields but fails the number checks below.
    const size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) {
        error = "not <field>=<value>: " + word;
        return false;
    }
    const std::string name = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    const google::protobuf::Descriptor* descriptor = message.GetDescriptor();
    const google::protobuf::FieldDescriptor* field = nullptr;
    // Case-insensitive match over every field. The loop does not stop at a hit, so if two names
    // differed only in case, the later one would be taken.
    for (int i = 0; i < descriptor->field_count(); ++i) {
        if (::strcasecmp(std::string(descriptor->field(i)->name()).c_str(), name.c_str()) == 0) {
            field = descriptor->field(i);
        }
    }
    if (field == nullptr) {
        error = "no field " + name;
        return false;
    }
    const google::protobuf::Reflection* reflection = message.GetReflection();
    // String fields take the text as it stands, even when it is empty.
    if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_STRING) {
        reflection->SetString(&message, field, value);
        return true;
    }
    // errno is cleared first so that an out-of-range strtoll shows up as ERANGE. parsed also needs
    // the whole text consumed, so "12abc" fails.
    char* end = nullptr;
    errno = 0;
    const long long number = value.empty() ? 0 : std::strtoll(value.c_str(), &end, 10);
    const bool parsed = !value.empty() && errno == 0 && end != nullptr && *end == '\0';
    // Range is checked per width: "-1" fits an int32 field but not a uint32 one, and "4294967296"
    // fits neither. Fields of any other C++ type, such as bool, enum or 64-bit integers, fall
    // through to the error.
    if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_INT32 && parsed &&
        number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
        reflection->SetInt32(&message, field, static_cast<int32_t>(number));
        return true;
    }
    if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_UINT32 && parsed && number >= 0 &&
        number <= std::numeric_limits<uint32_t>::max()) {
        reflection->SetUInt32(&message, field, static_cast<uint32_t>(number));
        return true;
    }
    error = "bad value for " + name + ": " + value;
    return false;
}

// Matches "<key>=<value>" only with a non-empty value, so "edid=" is no match and ends up as a bad
// option in displayCommand.
bool optionValue(const std::string& word, const char* key, std::string& value)
{
    const std::string prefix = std::string(key) + "=";
    if (word.size() <= prefix.size() || word.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    value = word.substr(prefix.size());
    return true;
}

} // namespace

// The override and applied messages start empty, so reports carry only what this code sets until
// commands or settings arrive.
SimBoardMedia::SimBoardMedia(bool isOutput, unsigned portIndex)
    : isOutput_(isOutput), portIndex_(portIndex), statusOverrides_(std::make_unique<StatusMessage>()),
      firmwareOverrides_(std::make_unique<FirmwareInfoMessage>()),
      applied_(std::make_unique<VideoSettingsMessage>()),
      appliedAudio_(std::make_unique<AudioSettingsMessage>())
{
}

SimBoardMedia::~SimBoardMedia() = default;

void SimBoardMedia::setDisplayPort(bool displayPort)
{
    displayPort_ = displayPort;
}

void SimBoardMedia::reboot()
{
    applied_->Clear();
    appliedAudio_->Clear();
}

// Unplugging takes no further words and resets the source to a default SimSignal. Plugging parses
// into a scratch signal first, so a parse error leaves the current source untouched. Both paths
// push fresh video and audio statuses.
std::string SimBoardMedia::sourceCommand(bool plug, const std::vector<std::string>& words, const Queue& queue)
{
    if (!plug) {
        if (!words.empty()) {
            return "ERR usage: source unplug <port>";
        }
        sourcePlugged_ = false;
        source_ = SimSignal();
        sendStatuses(queue);
        return "OK";
    }
    SimSignal signal;
    std::string error;
    if (!signal.parse(words, error)) {
        return "ERR " + error;
    }
    source_ = signal;
    sourcePlugged_ = true;
    sendStatuses(queue);
    // The answer is built from the parsed timing, in the form "OK <width>x<height>p vic=<n>", or
    // "i" for interlaced.
    return "OK " + std::to_string(source_.timing.horizontalActive) + "x" +
           std::to_string(source_.timing.verticalActiveFrame()) + (source_.timing.interlaced ? "i" : "p") +
           " vic=" + std::to_string(source_.timing.vic);
}

std::string SimBoardMedia::displayCommand(bool plug, const std::vector<std::string>& words,
                                          const Queue& queue, const EdidSender& sendEdid)
{
    // Only output ports carry a display; inputs refuse both plug and unplug.
    if (!isOutput_) {
        return "ERR displays sit on outputs";
    }
    if (!plug) {
        if (!words.empty()) {
            return "ERR usage: display unplug <port>";
        }
        // Unplugging resets the whole Display, so the receiver report that follows has no KSVs,
        // depth 0 and neither downstream flag set.
        display_ = Display();
        sendReceivers(queue);
        sendStatuses(queue);
        return "OK";
    }
    // Options fill a local Display, so any bad option returns before display_ is touched.
    Display display;
    display.plugged = true;
    for (const std::string& word : words) {
        std::string value;
        unsigned long number = 0;
        if (optionValue(word, "edid", value)) {
            display.edidPath = value;
        } else if (optionValue(word, "hdcp", value) && parseControlNumber(value, 2, number)) {
            display.hdcp = static_cast<unsigned>(number);
        } else if (optionValue(word, "depth", value) && parseControlNumber(value, maxRepeaterDepth, number)) {
            display.depth = static_cast<unsigned>(number);
        } else if (optionValue(word, "ksv", value)) {
            // Splits on commas. The loop runs while at <= size, so a trailing comma yields an
            // empty piece, which fails the length check. Two 5-byte pieces joined by a comma give
            // two receivers. Once the list holds maxReceivers entries, the next KSV fails.
            for (size_t at = 0; at <= value.size();) {
                const size_t comma = std::min(value.find(',', at), value.size());
                std::vector<uint8_t> bytes;
                if (!parseControlHex({value.substr(at, comma - at)}, 0, bytes) || bytes.size() != ksvLength ||
                    display.receivers.size() == maxReceivers) {
                    return "ERR a KSV is 5 bytes in hex, comma-separated: " + value;
                }
                display.receivers.emplace_back(bytes.begin(), bytes.end());
                at = comma + 1;
            }
        } else {
            return "ERR bad option " + word;
        }
    }
    std::string answer = "OK";
    // The EDID is sent before the display is committed. An answer not starting with OK is returned
    // as it is and leaves the previous display in place. A successful EDID answer becomes this
    // command's answer.
    if (!display.edidPath.empty()) {
        answer = sendEdid(display.edidPath);
        if (answer.rfind("OK", 0) != 0) {
            return answer;
        }
    }
    // Receivers are queued before statuses, the same order reportWorld uses.
    display_ = display;
    sendReceivers(queue);
    sendStatuses(queue);
    return answer;
}

std::string SimBoardMedia::statusCommand(const std::vector<std::string>& words, const Queue& queue)
{
    // With no words, answers the current status, the applied video settings and the applied audio
    // settings in one line, tagged 52, 96 and 47.
    if (words.empty()) {
        StatusMessage status;
        fillStatus(status);
        return "OK 52:" + status.ShortDebugString() + " | 96:" + applied_->ShortDebugString() +
               " | 47:" + appliedAudio_->ShortDebugString();
    }
    const bool firmware = words[0] == "firmware";
    if (firmware && words.size() == 1) {
        return "ERR usage: status <port> firmware <field>=<value>...";
    }
    // All or nothing: a bad word changes no field.
    std::unique_ptr<google::protobuf::Message> changed(
        firmware ? static_cast<google::protobuf::Message*>(firmwareOverrides_->New())
                 : static_cast<google::protobuf::Message*>(statusOverrides_->New()));
    // New() gives an empty message of the override's own type. Copying the current overrides in
    // lets each command add to earlier ones rather than replace them.
    changed->CopyFrom(firmware ? static_cast<const google::protobuf::Message&>(*firmwareOverrides_)
                               : static_cast<const google::protobuf::Message&>(*statusOverrides_));
    std::string error;
    // After "firmware", the fields start at index 1; a firmware command with no fields was refused
    // above.
    for (size_t i = firmware ? 1 : 0; i < words.size(); ++i) {
        if (!setField(*changed, words[i], error)) {
            return "ERR " + error;
        }
    }
    // Only the message kind that changed is re-sent, rebuilt through fillFirmware or fillStatus so
    // that the overrides sit over the defaults.
    if (firmware) {
        firmwareOverrides_->CopyFrom(*changed);
        FirmwareInfoMessage info;
        fillFirmware(info);
        queue(typeFirmwareInfo, info);
    } else {
        statusOverrides_->CopyFrom(*changed);
        StatusMessage status;
        fillStatus(status);
        queue(typeStatus, status);
    }
    return "OK";
}

bool SimBoardMedia::handle(uint32_t type, const google::protobuf::Message& message, const Queue& queue)
{
    // Audio settings accumulate in appliedAudio_. Only audioMode is read back, and only when this
    // message carried it.
    if (type == typeAudioSettings) {
        const auto& settings = static_cast<const AudioSettingsMessage&>(message);
        appliedAudio_->MergeFrom(settings);
        if (settings.has_audiomode()) {
            AudioSettingsMessage back;
            back.set_audiomode(settings.audiomode());
            queue(typeAudioSettings, back);
        }
        return true;
    }
    if (type != typeVideoSettings) {
        return false;
    }
    const auto& settings = static_cast<const VideoSettingsMessage&>(message);
    // Merging keeps fields set by earlier messages, so a message carrying only mute leaves the
    // forced DisplayPort values in place.
    applied_->MergeFrom(settings);
    // One-shot requests are not settings.
    applied_->clear_porthardwareindex();
    applied_->clear_dplinktrainrequest();
    // Clamping happens after the merge, so the stored level and the read-back below both show the
    // clamped value.
    if (applied_->has_dpoutforcedvoltagelevel()) {
        applied_->set_dpoutforcedvoltagelevel(std::min(applied_->dpoutforcedvoltagelevel(), maxLaneLevel));
    }
    if (applied_->has_dpoutforcedpreemphasislevel()) {
        applied_->set_dpoutforcedpreemphasislevel(
            std::min(applied_->dpoutforcedpreemphasislevel(), maxLaneLevel));
    }
    // What it applied, as it applied it.
    VideoSettingsMessage back;
    // Each field is echoed only if this message set it, never from earlier merges. The forced
    // levels echo the clamped stored value rather than the request.
    if (settings.has_enable5v()) {
        back.set_enable5v(settings.enable5v());
    }
    if (settings.has_enablescrambling()) {
        back.set_enablescrambling(settings.enablescrambling());
    }
    if (settings.has_enablehdmi2tmdsclockratio()) {
        back.set_enablehdmi2tmdsclockratio(settings.enablehdmi2tmdsclockratio());
    }
    if (settings.has_mute()) {
        back.set_mute(settings.mute());
    }
    // DisplayPort fields are echoed only on boards marked DisplayPort. On other boards they are
    // still stored in applied_, but they are not read back.
    if (displayPort_) {
        if (settings.has_dpoutforcedmode()) {
            back.set_dpoutforcedmode(settings.dpoutforcedmode());
        }
        if (settings.has_dpoutforcedlanecount()) {
            back.set_dpoutforcedlanecount(settings.dpoutforcedlanecount());
        }
        if (settings.has_dpoutforcedlinkrate()) {
            back.set_dpoutforcedlinkrate(settings.dpoutforcedlinkrate());
        }
        if (settings.has_dpoutforcedvoltagelevel()) {
            back.set_dpoutforcedvoltagelevel(applied_->dpoutforcedvoltagelevel());
        }
        if (settings.has_dpoutforcedpreemphasislevel()) {
            back.set_dpoutforcedpreemphasislevel(applied_->dpoutforcedpreemphasislevel());
        }
        if (settings.has_dpoutenablepower()) {
            back.set_dpoutenablepower(settings.dpoutenablepower());
        }
    }
    // A message carrying none of the echoed fields gets no read-back, but the video status below
    // is queued after every video settings message.
    if (back.ByteSizeLong() != 0) {
        queue(typeVideoSettings, back);
    }
    queue(typeVideoStatus, videoStatus());
    return true;
}

void SimBoardMedia::reportWorld(const Queue& queue, const EdidSender& sendEdid)
{
    // The EDID answer is ignored here. With nothing plugged, nothing at all is queued.
    if (display_.plugged) {
        if (!display_.edidPath.empty()) {
            sendEdid(display_.edidPath);
        }
        sendReceivers(queue);
    }
    if (display_.plugged || sourcePlugged_) {
        sendStatuses(queue);
    }
}

VideoStatusMessage SimBoardMedia::videoStatus() const
{
    VideoStatusMessage status;
    status.set_porthardwareindex(portIndex_);
    // On an output, connected follows the display and the HDCP version is the display's, or 0 when
    // it is unplugged. On an input, connected follows the source.
    if (isOutput_) {
        status.set_connected(display_.plugged);
        status.set_maxsupportedhdcpversion(display_.plugged ? display_.hdcp : 0);
    } else {
        status.set_connected(sourcePlugged_);
    }
    if (sourcePlugged_) {
        source_.fillVideo(status, isOutput_, displayPort_);
    } else {
        status.set_signalpresent(false);
    }
    // The link report is added only for a plugged display on a DisplayPort output.
    if (isOutput_ && displayPort_ && display_.plugged) {
        fillDisplayPortLink(status);
    }
    return status;
}

AudioStatusMessage SimBoardMedia::audioStatus() const
{
    AudioStatusMessage status;
    status.set_connected(isOutput_ ? display_.plugged : sourcePlugged_);
    if (sourcePlugged_) {
        source_.fillAudio(status);
    } else {
        status.set_signalpresent(false);
    }
    return status;
}

void SimBoardMedia::fillDisplayPortLink(VideoStatusMessage& status) const
{
    // Without a source, the link defaults to rate value 3 and four lanes. Forced mode overrides
    // both with the applied values, adding one to the link-rate field to get the status enum
    // value.
    unsigned rate = sourcePlugged_ ? source_.trainedLinkRate() : 3;
    unsigned lanes = sourcePlugged_ ? source_.dpLanes : 4;
    // Swing and pre-emphasis report 0 unless forced mode is on.
    uint32_t swing = 0;
    uint32_t preemphasis = 0;
    if (applied_->dpoutforcedmode()) {
        rate = static_cast<unsigned>(applied_->dpoutforcedlinkrate()) + 1;
        lanes = static_cast<unsigned>(applied_->dpoutforcedlanecount());
        swing = applied_->dpoutforcedvoltagelevel();
        preemphasis = applied_->dpoutforcedpreemphasislevel();
    }
    status.set_dplinkrate(static_cast<VideoStatusMessage::DpLinkRate>(rate));
    status.set_dplanecount(static_cast<VideoStatusMessage::DpLaneCount>(lanes));
    // One bit per active lane, for both clock recovery and symbol lock: four lanes give 0xF and
    // two give 0x3.
    status.set_dpclockrecovery((1u << lanes) - 1);
    status.set_dpsymbollock((1u << lanes) - 1);
    status.set_dpswing(swing);
    status.set_dppreemphasis(preemphasis);
    // Power reads as on unless a settings message explicitly turned it off.
    const bool powered = !applied_->has_dpoutenablepower() || applied_->dpoutenablepower();
    status.set_dppower(powered ? VideoStatusMessage::DpPower_On : VideoStatusMessage::DpPower_Off);
    status.set_dpreceivercapability(receiverCapability, sizeof receiverCapability);
}

void SimBoardMedia::fillStatus(StatusMessage& status) const
{
    // The overrides merge last, so a commanded hdmi5v wins over the zero set for a disabled 5 V
    // output.
    if (isOutput_ && applied_->has_enable5v() &&
        applied_->enable5v() == VideoSettingsMessage::ForceMode_Disabled) {
        status.set_hdmi5v(0);
    }
    status.MergeFrom(*statusOverrides_);
}

void SimBoardMedia::fillFirmware(FirmwareInfoMessage& firmware) const
{
    // Fixed identity strings per direction; any field set by "status firmware" replaces them
    // through the merge below.
    firmware.set_firmwareversion("1.0.0");
    firmware.set_firmwarename(isOutput_ ? "SIM OUTPUT BOARD" : "SIM INPUT BOARD");
    firmware.set_dateofrelease("2026-01-01");
    firmware.set_timeofrelease("00:00:00");
    firmware.MergeFrom(*firmwareOverrides_);
}

void SimBoardMedia::sendStatuses(const Queue& queue) const
{
    queue(typeVideoStatus, videoStatus());
    queue(typeAudioStatus, audioStatus());
}

void SimBoardMedia::sendReceivers(const Queue& queue) const
{
    HdcpRepeaterMessage receivers;
    for (const std::string& ksv : display_.receivers) {
        receivers.add_receiveridlist(ksv);
    }
    receivers.set_depth(display_.depth);
    receivers.set_maxdevsexceeded(false);
    // The repeater flag needs a plugged display with depth above 0 and HDCP 2 or more; the HDCP 1
    // flag needs exactly version 1. maxDevsExceeded is always sent as false.
    receivers.set_hdcp20repeaterdownstream(display_.plugged && display_.depth > 0 && display_.hdcp >= 2);
    receivers.set_hdcp1devicedownstream(display_.plugged && display_.hdcp == 1);
    queue(typeHdcpRepeater, receivers);
}
