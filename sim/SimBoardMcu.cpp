/*
 * Simulates one board port's microcontroller, with all work driven by the core's SPI transfers.
 * Each exchange first advances the port's clock (boot frames, repeated boot requests, feature
 * timers, chip update progress, status), then swaps bytes one for one: a queued outgoing byte for
 * each incoming one. Incoming bytes are cut into frames, decoded by their leading type varint,
 * parsed, logged and dispatched to the boot handshake, port settings, the media side or the
 * feature channels. Outgoing messages get the same type varint, are framed, optionally damaged and
 * appended to a bounded byte queue. Public methods lock mutex_, while the private helpers expect
 * it to be held already.
 */
#include "SimBoardMcu.hpp"

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <cstdio>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "EzrPbCommon/PortSettingsMessage.pb.h"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "PbCec/CecMessage.pb.h"
#include "PbConsole/ConsoleMessage.pb.h"
#include "PbDebugProtocol/DebugProtocolRequest.pb.h"
#include "PbDebugProtocol/DebugProtocolResponse.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureCommandMessage.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureDataMessage.pb.h"
#include "PbEdid/EdidMessage.pb.h"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "PbLog/LogMessage.pb.h"
#include "PbLog/LogSettingsMessage.pb.h"
#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"

namespace {

// Sent in place of queued bytes while outgoing damage is Endless; it is non-zero, so the core
// never sees a frame delimiter.
constexpr uint8_t endlessFill = 0x55;
// Types this file sends or dispatches itself; each matches the class messageFor gives for the same
// number.
constexpr uint32_t typeStatus = 52;
constexpr uint32_t typeFirmwareInfo = 53;
constexpr uint32_t typeBootConfig = 54;
constexpr uint32_t typePortSettings = 112;

// Built-in firmware digest: byte i is seed + 7·i, truncated to 8 bits; e.g. seed 0x10 gives 0x10,
// 0x17, 0x1E, ...
std::string digest(uint8_t seed, size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(seed + i * 7);
    }
    return bytes;
}

// The type varint at the payload's start: its length in bytes, 0 when unreadable.
size_t readType(const std::vector<uint8_t>& payload, uint32_t& type)
{
    // Little-endian base-128, low seven bits per byte, at most five bytes: 0x7D alone gives type
    // 125 and length 1; 0x80 0x01 gives 128 and length 2. An empty payload, or five bytes all with
    // the high bit set, returns 0.
    type = 0;
    for (size_t i = 0; i < payload.size() && i < 5; ++i) {
        type |= static_cast<uint32_t>(payload[i] & 0x7F) << (7 * i);
        if ((payload[i] & 0x80) == 0) {
            return i + 1;
        }
    }
    return 0;
}

} // namespace

// A fresh, empty message of the class for a type, or null for an unknown type. Type 123 depends on
// direction: handleFrame asks with fromCore true (the capture command), sendMessage with false
// (the capture data).
std::unique_ptr<google::protobuf::Message> SimBoardMcu::messageFor(uint32_t type, bool fromCore)
{
    switch (type) {
    case 17:
        return std::make_unique<UartControlMessage>();
    case 30:
        return std::make_unique<LogMessage>();
    case 31:
        return std::make_unique<LogSettingsMessage>();
    case 33:
        return std::make_unique<UartDataMessage>();
    case 39:
        return std::make_unique<HdcpRepeaterMessage>();
    case 42:
        return std::make_unique<VideoStatusMessage>();
    case 47:
        return std::make_unique<AudioSettingsMessage>();
    case 52:
        return std::make_unique<StatusMessage>();
    case 53:
        return std::make_unique<FirmwareInfoMessage>();
    case 54:
        return std::make_unique<BootConfigMessage>();
    case 55:
        return std::make_unique<TestLoopMessage>();
    case 77:
        return std::make_unique<EdidMessage>();
    case 84:
        return std::make_unique<AudioStatusMessage>();
    case 92:
        return std::make_unique<CecMessage>();
    case 96:
        return std::make_unique<VideoSettingsMessage>();
    case 112:
        return std::make_unique<PortSettingsMessage>();
    case 123:
        if (fromCore) {
            return std::make_unique<DisplayportAuxCaptureCommandMessage>();
        }
        return std::make_unique<DisplayportAuxCaptureDataMessage>();
    case 125:
        return std::make_unique<DebugProtocolRequest>();
    case 126:
        return std::make_unique<DebugProtocolResponse>();
    case 127:
        return std::make_unique<ConsoleMessage>();
    default:
        return nullptr;
    }
}

// A null clock falls back to steady_clock; the features and media sides are built for the board's
// kind.
SimBoardMcu::SimBoardMcu(bool isOutput, unsigned portIndex, Clock clock, std::chrono::milliseconds phase)
    : isOutput_(isOutput), portIndex_(portIndex),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      phase_(phase), features_(isOutput), media_(isOutput, portIndex)
{
}

// Callback handed to the media and feature sides. Messages queued while booting_ is set are
// dropped, so nothing precedes the boot frames; queueFrame also drops everything while the board
// is silent.
SimBoardFeatures::Queue SimBoardMcu::queue()
{
    return [this](uint32_t type, const google::protobuf::Message& message) {
        // Before its boot frames the microcontroller says nothing; it reports the world after.
        if (!booting_) {
            queueMessage(type, message);
        }
    };
}

SimBoardMedia::EdidSender SimBoardMcu::edidSender()
{
    // Media sends an EDID by running the features' own "edid send" command, through the
    // booting-gated queue.
    return [this](const std::string& path) { return features_.command({"edid", "send", path}, queue()); };
}

std::string SimBoardMcu::mediaCommand(MediaCommand command, const std::vector<std::string>& words)
{
    std::lock_guard hold(mutex_);
    // No plugged or reset check here: the world changes anyway, and anything it tries to report is
    // dropped by queueFrame while the board is silent.
    switch (command) {
    case MediaCommand::SourcePlug:
    case MediaCommand::SourceUnplug:
        return media_.sourceCommand(command == MediaCommand::SourcePlug, words, queue());
    case MediaCommand::DisplayPlug:
    case MediaCommand::DisplayUnplug:
        return media_.displayCommand(command == MediaCommand::DisplayPlug, words, queue(), edidSender());
    case MediaCommand::Status:
        return media_.statusCommand(words, queue());
    }
    // Reached only for a value outside the enum's members.
    return "ERR unknown media command";
}

std::string SimBoardMcu::featureCommand(const std::vector<std::string>& arguments)
{
    std::lock_guard hold(mutex_);
    if (!plugged_) {
        return "ERR board not plugged";
    }
    if (held_) {
        return "ERR board held in reset";
    }
    // Unlike queue(), this callback does not wait for the boot frames; queueFrame's silence check
    // still applies.
    return features_.command(arguments, [this](uint32_t type, const google::protobuf::Message& message) {
        queueMessage(type, message);
    });
}

SimBoardMcu::~SimBoardMcu() = default;

// A port that is already plugged boots again as well.
void SimBoardMcu::plug(bool displayPort)
{
    std::lock_guard hold(mutex_);
    plugged_ = true;
    displayPort_ = displayPort;
    media_.setDisplayPort(displayPort);
    startBoot();
}

void SimBoardMcu::setFlashReader(FlashReader reader)
{
    std::lock_guard hold(mutex_);
    flashReader_ = std::move(reader);
}

// Resets everything that belongs to one run: queues, frame reader, chip updates, handshake, and a
// new SimBoardFeatures, so registers, modes and a stored EDID are lost. The log, counters and
// damage settings survive. The first boot frames go out at now + phase, the first status one
// statusPeriod later.
void SimBoardMcu::startBoot()
{
    halted_ = false;
    chipUpdates_[0] = ChipUpdate();
    chipUpdates_[1] = ChipUpdate();
    outgoing_.clear();
    reader_ = simboard::FrameReader();
    features_ = SimBoardFeatures(isOutput_);
    media_.reboot();
    handshake_ = Handshake();
    booting_ = true;
    bootAt_ = clock_() + phase_;
    nextStatus_ = bootAt_ + statusPeriod;
}

void SimBoardMcu::holdInReset(bool held)
{
    std::lock_guard hold(mutex_);
    // A repeated call with the same value does nothing, so releasing twice does not reboot twice.
    if (held == held_) {
        return;
    }
    held_ = held;
    if (held) {
        outgoing_.clear();
        // Clearing booting_ stops a pending boot; releasing the line starts a fresh one through
        // startBoot.
        booting_ = false;
    } else if (plugged_) {
        startBoot();
    }
}

bool SimBoardMcu::reboot()
{
    std::lock_guard hold(mutex_);
    if (!plugged_) {
        return false;
    }
    // While held, the board reports true but waits for the release, which boots it.
    if (!held_) {
        startBoot();
    }
    return true;
}

void SimBoardMcu::setFirmware(const Firmware& firmware)
{
    std::lock_guard hold(mutex_);
    firmware_ = firmware;
}

SimBoardMcu::Firmware SimBoardMcu::firmware() const
{
    std::lock_guard hold(mutex_);
    return firmware_;
}

SimBoardMcu::Handshake SimBoardMcu::handshake() const
{
    std::lock_guard hold(mutex_);
    return handshake_;
}

void SimBoardMcu::sendBootRequest()
{
    BootConfigMessage boot;
    boot.set_isoutput(isOutput_);
    boot.set_ishdmi(!displayPort_);
    boot.set_isdpport(displayPort_);
    boot.set_cardhwversion(1);
    boot.set_isbootconfigrequest(true);
    // Cleared on each request and set again only from a flash reading, so an old-firmware board
    // never counts as an STM32 board.
    stm32Board_ = false;
    if (!firmware_.old) {
        const size_t length = firmware_.digestLength;
        boot.set_protocolversion(1);
        // The flash is read again at every repeated request, not only at the first one.
        const FlashState flash = flashReader_ ? flashReader_() : FlashState();
        stm32Board_ = flash.stm32Board;
        if (flash.known) {
            // As many bytes as the firmware reports, the flash's digest first.
            auto sized = [length](std::string bytes) {
                bytes.resize(length, '\0');
                return bytes;
            };
            boot.set_firmwarestm32hash(sized(flash.stm32));
            boot.set_firmwaresii9396hash(sized(flash.sii));
            boot.set_firmwaremcdphash(sized(flash.mcdp));
            boot.set_firmwaretelvarahash(sized(flash.asic));
        } else {
            // Only the first digest depends on the port: port 2 uses seed 0x12.
            boot.set_firmwarestm32hash(digest(static_cast<uint8_t>(0x10 + portIndex_), length));
            boot.set_firmwaresii9396hash(digest(0x20, length));
            boot.set_firmwaremcdphash(digest(0x30, length));
            boot.set_firmwaretelvarahash(digest(0x40, length));
        }
    }
    queueMessage(typeBootConfig, boot);
    handshake_.requests += 1;
    // tickClock resends once this time has passed, until an answer is taken.
    nextRequest_ = clock_() + requestPeriod;
}

void SimBoardMcu::handleBootAnswer(const google::protobuf::Message& received)
{
    const auto& answer = static_cast<const BootConfigMessage&>(received);
    // The board's own request type coming back with the request flag set is not an answer.
    if (answer.has_isbootconfigrequest() && answer.isbootconfigrequest()) {
        return;
    }
    handshake_.answers += 1;
    // Chip updates start before the ack check, so even an answer that is not taken can start one;
    // startChipUpdate ignores a repeat while one runs.
    if (answer.issiifwupdateneeded()) {
        startChipUpdate(false);
    }
    if (answer.isdpfwupdateneeded()) {
        startChipUpdate(true);
    }
    // What the core tells the board must match what the board is.
    auto contradicts = [this](const char* field, bool present, bool value, bool expected) {
        if (present && value == expected) {
            return;
        }
        // An absent field counts as a contradiction too, e.g. "isHdmi=absent". Every contradiction
        // is printed, but only the first maxContradictions are kept.
        std::string text = std::string(field) + "=" + (present ? (value ? "true" : "false") : "absent");
        std::fprintf(stderr, "sim board %s port %u: boot configuration answer contradicts the board: %s\n",
                     isOutput_ ? "out" : "in", portIndex_, text.c_str());
        if (handshake_.contradictions.size() < maxContradictions) {
            handshake_.contradictions.push_back(std::move(text));
        }
    };
    contradicts("isOutput", answer.has_isoutput(), answer.isoutput(), isOutput_);
    contradicts("isHdmi", answer.has_ishdmi(), answer.ishdmi(), !displayPort_);
    contradicts("isHdcpRepeater", answer.has_ishdcprepeater(), answer.ishdcprepeater(), true);
    // Only a board that reported a protocol version is acknowledged; until the core knows it,
    // such a board takes an answer without ack as none and keeps asking.
    if (firmware_.old) {
        if (answer.has_ack()) {
            contradicts("ack", true, answer.ack(), false);
        }
    } else if (!answer.ack()) {
        return;
    }
    if (handshake_.answered) {
        return;
    }
    handshake_.answered = true;
    BootConfigMessage report;
    report.set_isbootdone(true);
    // isNewFw is (DisplayPort or STM32 board) XOR wrongFlags: an HDMI board without an STM32
    // reports false, or true when wrongFlags is set.
    report.set_isnewfw((displayPort_ || stm32Board_) != firmware_.wrongFlags);
    report.set_isdpport(displayPort_ != firmware_.wrongFlags);
    queueMessage(typeBootConfig, report);
    // The media report follows the boot report only once, on the first answer taken.
    media_.reportWorld(queue(), edidSender());
}

void SimBoardMcu::handlePortSettings(const google::protobuf::Message& received)
{
    const auto& settings = static_cast<const PortSettingsMessage&>(received);
    // Settings without standby are neither recorded nor answered.
    if (!settings.has_standby()) {
        return;
    }
    handshake_.standby = settings.standby();
    PortSettingsMessage answer;
    answer.set_standby(settings.standby());
    queueMessage(typePortSettings, answer);
}

void SimBoardMcu::startChipUpdate(bool dp)
{
    // Index 0 is the chip asked for by issiifwupdateneeded, index 1 the one asked for by
    // isdpfwupdateneeded; a request for a chip that is already updating is ignored.
    ChipUpdate& update = chipUpdates_[dp ? 1 : 0];
    if (update.running) {
        return;
    }
    update.running = true;
    update.percent = 0;
    update.next = clock_() + chipUpdateStep;
}

void SimBoardMcu::tickChipUpdates(std::chrono::steady_clock::time_point now)
{
    for (const bool dp : {false, true}) {
        ChipUpdate& update = chipUpdates_[dp ? 1 : 0];
        // Each step is rescheduled from now, so after a long gap between exchanges only one step
        // goes out, not a burst.
        if (!update.running || now < update.next) {
            continue;
        }
        update.next = now + chipUpdateStep;
        BootConfigMessage report;
        // Percent goes 25, 50, 75, 100 on four steps; the fifth step sends the result and stops,
        // so a run of frequent ticks takes five chipUpdateStep periods.
        if (update.percent < 100) {
            update.percent += 25;
            report.set_fwupdateprogress(update.percent);
        } else {
            // The result travels in the flag the request came with.
            update.running = false;
            // Success sets the request's flag to true, failure sets it to false.
            const bool ok = !firmware_.chipUpdateFails;
            if (dp) {
                report.set_isdpfwupdateneeded(ok);
            } else {
                report.set_issiifwupdateneeded(ok);
            }
        }
        queueMessage(typeBootConfig, report);
    }
}

void SimBoardMcu::sendBootFrames()
{
    booting_ = false;
    if (flashReader_) {
        const FlashState flash = flashReader_();
        // A known flash that cannot run halts the board: it stays silent until the next startBoot
        // clears halted_.
        if (flash.known && !flash.runs) {
            halted_ = true;
            return;
        }
    }
    // A board that just started idles for a byte before its first frame, which ends whatever
    // the core was still collecting from the board before.
    outgoing_.push_back(0x00);
    sendBootRequest();
    FirmwareInfoMessage firmware;
    media_.fillFirmware(firmware);
    queueMessage(typeFirmwareInfo, firmware);
}

// Features, media and chip updates stay as they were until the next plug runs startBoot.
void SimBoardMcu::unplug()
{
    std::lock_guard hold(mutex_);
    plugged_ = false;
    booting_ = false;
    handshake_ = Handshake();
    outgoing_.clear();
    reader_ = simboard::FrameReader();
    damageOut_ = Damage::None;
    damageIn_ = Damage::None;
}

bool SimBoardMcu::isPlugged() const
{
    std::lock_guard hold(mutex_);
    return plugged_;
}

bool SimBoardMcu::isDisplayPort() const
{
    std::lock_guard hold(mutex_);
    return displayPort_;
}

void SimBoardMcu::queueFrame(std::vector<uint8_t> wire)
{
    if (isSilent()) {
        return;
    }
    // A frame that does not fit is dropped whole; the bytes already queued stay, and the damage
    // waits for the next frame.
    if (outgoing_.size() + wire.size() > maxQueuedBytes) {
        counters_.framesDropped += 1;
        return;
    }
    switch (damageOut_) {
    case Damage::Header:
        // Each damage hits one frame and then resets to None. The counters below include damaged
        // frames.
        wire[0] = 0x07;
        damageOut_ = Damage::None;
        break;
    case Damage::Checksum:
        // 01 01 (sum 0) becomes 02 01, any other sum changes by one.
        if (wire[0] == 0x01) {
            wire[0] = 0x02;
        } else {
            // 0xFF wraps to 0x01 rather than to 0x00.
            wire[1] = static_cast<uint8_t>(wire[1] == 0xFF ? 0x01 : wire[1] + 1);
        }
        damageOut_ = Damage::None;
        break;
    case Damage::Delimiter:
        // Drops the frame's last byte, so the core's reader runs this frame into the next one.
        wire.pop_back();
        damageOut_ = Damage::None;
        break;
    default:
        break;
    }
    counters_.framesOut += 1;
    counters_.bytesOut += wire.size();
    outgoing_.insert(outgoing_.end(), wire.begin(), wire.end());
}

void SimBoardMcu::queueMessage(uint32_t type, const google::protobuf::Message& message)
{
    std::vector<uint8_t> payload;
    // Same varint as readType: 125 gives 0x7D; 300 gives 0xAC 0x02.
    for (uint32_t value = type;; value >>= 7) {
        payload.push_back(static_cast<uint8_t>((value & 0x7F) | (value > 0x7F ? 0x80 : 0)));
        if (value <= 0x7F) {
            break;
        }
    }
    // Partial serialization, so messages missing required fields still go out.
    const std::string body = message.SerializePartialAsString();
    payload.insert(payload.end(), body.begin(), body.end());
    queueFrame(simboard::encodeFrame(payload));
}

bool SimBoardMcu::sendMessage(uint32_t type, const std::string& text, std::string& error)
{
    // Parsing happens before taking the lock. The class is the board-side one, so type 123 reads
    // as capture data. Messages sent this way do not wait for the boot frames.
    std::unique_ptr<google::protobuf::Message> message = messageFor(type, false);
    if (!message) {
        error = "no message has type " + std::to_string(type);
        return false;
    }
    google::protobuf::TextFormat::Parser parser;
    parser.AllowPartialMessage(true);
    if (!parser.ParseFromString(text, message.get())) {
        error = "not a " + message->GetTypeName() + " in text form";
        return false;
    }
    std::lock_guard hold(mutex_);
    if (!plugged_ || held_) {
        error = plugged_ ? "board held in reset" : "board not plugged";
        return false;
    }
    queueMessage(type, *message);
    return true;
}

void SimBoardMcu::sendRaw(const std::vector<uint8_t>& bytes)
{
    std::lock_guard hold(mutex_);
    // Raw bytes skip framing, damage and the out counters; only a drop is counted.
    if (isSilent()) {
        return;
    }
    if (outgoing_.size() + bytes.size() > maxQueuedBytes) {
        counters_.framesDropped += 1;
        return;
    }
    outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
}

void SimBoardMcu::setDamage(bool toCore, Damage damage)
{
    std::lock_guard hold(mutex_);
    (toCore ? damageOut_ : damageIn_) = damage;
}

std::vector<SimBoardMcu::LogEntry> SimBoardMcu::log() const
{
    std::lock_guard hold(mutex_);
    // A copy, so the caller can read it without holding the lock.
    return {log_.begin(), log_.end()};
}

void SimBoardMcu::clearLog()
{
    std::lock_guard hold(mutex_);
    log_.clear();
    logTextBytes_ = 0;
}

SimBoardMcu::Counters SimBoardMcu::counters() const
{
    std::lock_guard hold(mutex_);
    return counters_;
}

uint8_t SimBoardMcu::nextByte()
{
    if (isSilent()) {
        return 0x00;
    }
    // Endless takes precedence over the queue, which stays intact until the damage is set back to
    // None.
    if (damageOut_ == Damage::Endless) {
        return endlessFill;
    }
    if (outgoing_.empty()) {
        return 0x00;
    }
    const uint8_t byte = outgoing_.front();
    outgoing_.pop_front();
    return byte;
}

void SimBoardMcu::handleFrame(const std::vector<uint8_t>& payload)
{
    uint32_t type = 0;
    const size_t typeLength = readType(payload, type);
    std::unique_ptr<google::protobuf::Message> message = typeLength != 0 ? messageFor(type, true) : nullptr;
    // Every frame is logged; parsed is true only when the body parses and all required fields are
    // present.
    LogEntry entry{type, "", false};
    if (!message) {
        entry.text = "unknown type";
    } else if (!message->ParsePartialFromArray(payload.data() + typeLength,
                                               static_cast<int>(payload.size() - typeLength))) {
        entry.text = "unparsable " + message->GetTypeName();
    } else {
        entry.parsed = message->IsInitialized();
        entry.text = message->ShortDebugString();
    }
    logTextBytes_ += entry.text.size();
    log_.push_back(entry);
    // Oldest entries go first, but the newest always stays: a single 20 KiB entry is kept alone.
    while (log_.size() > maxLogEntries || (logTextBytes_ > maxLogTextBytes && log_.size() > 1)) {
        logTextBytes_ -= log_.front().text.size();
        log_.pop_front();
    }
    if (!entry.parsed) {
        return;
    }
    // Boot configuration and port settings are handled here, everything else goes to media first,
    // then to the features; an unhandled type is only logged.
    if (type == typeBootConfig) {
        handleBootAnswer(*message);
    } else if (type == typePortSettings) {
        handlePortSettings(*message);
    } else if (!media_.handle(type, *message, queue())) {
        features_.handle(type, *message, clock_(), queue());
    }
}

void SimBoardMcu::receiveByte(uint8_t byte)
{
    // Counted even when the byte is ignored below, idle zeros included.
    counters_.bytesIn += 1;
    // Before its boot frames the microcontroller is not running yet.
    if (isSilent() || booting_ || damageIn_ == Damage::Endless) {
        return;
    }
    // Swallows the first 0x00 after incoming Delimiter damage was set, whether or not a frame is
    // in progress.
    if (byte == 0x00 && damageIn_ == Damage::Delimiter) {
        damageIn_ = Damage::None; // this frame runs into the next one
        return;
    }
    if (!reader_.push(byte)) {
        return;
    }
    std::vector<uint8_t> payload;
    simboard::FrameError error = reader_.take(payload);
    // Header or Checksum damage turns a good frame into that error. If the frame is already bad,
    // its own error stands and the damage waits for the next good frame.
    if (error == simboard::FrameError::None && damageIn_ != Damage::None) {
        error = damageIn_ == Damage::Header ? simboard::FrameError::Header : simboard::FrameError::Checksum;
        damageIn_ = Damage::None;
    }
    if (error != simboard::FrameError::None) {
        counters_.badFramesIn += 1;
        return;
    }
    counters_.framesIn += 1;
    handleFrame(payload);
}

// Runs once per SPI exchange, not per byte, so timing is only as fine as the core's polling.
void SimBoardMcu::tickClock()
{
    if (isSilent()) {
        return;
    }
    const auto now = clock_();
    if (booting_) {
        if (now < bootAt_) {
            return;
        }
        sendBootFrames();
    } else if (!handshake_.answered && now >= nextRequest_) {
        sendBootRequest();
    }
    // Checked again because sendBootFrames can halt the board.
    if (isSilent()) {
        return;
    }
    features_.tick(now, [this](uint32_t type, const google::protobuf::Message& message) {
        queueMessage(type, message);
    });
    tickChipUpdates(now);
    if (now < nextStatus_) {
        return;
    }
    nextStatus_ += statusPeriod;
    // After a gap longer than a period, e.g. no exchange for 3 s, the schedule restarts from now
    // instead of sending the missed statuses in a row.
    if (nextStatus_ <= now) {
        nextStatus_ = now + statusPeriod;
    }
    StatusMessage status;
    // Cycles 40, 41, 42.
    status.set_temperature(40 + static_cast<int32_t>(statusCount_++ % 3));
    // Voltages in hundredths of a volt.
    status.set_hdmi5v(500);
    status.set_power5v(501);
    status.set_power3v3(330);
    status.set_power1v3(130);
    status.set_audio3v3(330);
    status.set_power1v2(120);
    status.set_power1v1(110);
    status.set_power1v5(150);
    status.set_power2v5(250);
    status.set_dp3v3(330);
    status.set_au3v3(330);
    media_.fillStatus(status);
    queueMessage(typeStatus, status);
}

void SimBoardMcu::exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment&)
{
    std::lock_guard hold(mutex_);
    counters_.exchanges += 1;
    tickClock();
    // Each byte goes out before the matching incoming byte is handled, so a reply queued by a
    // frame that ends at byte i can start at byte i + 1 of the same transfer. A null tx clocks in
    // idle zeros.
    for (size_t i = 0; i < length; ++i) {
        rx[i] = nextByte();
        receiveByte(tx != nullptr ? tx[i] : 0x00);
    }
}
