#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeSpiAdapter.hpp"
#include "SimBoardCodec.hpp"
#include "SimBoardFeatures.hpp"
#include "SimBoardMedia.hpp"

namespace google::protobuf {
class Message;
}

// The microcontroller of one I/O board port, as the SPI slave of the board link: it answers
// 0x00 while it has nothing to say and sends its frames back to back, each byte in whatever
// transfer comes next. Whatever the core clocks in is cut into frames by the board's own codec
// (SimBoardCodec), parsed and logged as type and text form.
//
// Plugged, it sends a boot configuration request (four 20-byte firmware digests) and its
// firmware identity, then a status every second of its clock. The request is repeated every
// 500 ms until the core answers it (a board that reported a protocol version waits for an
// answer with ack); every answer is checked against the board's kind (each contradiction is
// kept and printed on stderr), the first one taken is followed by the board's boot report
// (isBootDone, isNewFw, isDpPort) and, when a source or display is plugged, its media report.
// Video and audio settings go to its media side (SimBoardMedia), which reads them back and
// answers video settings with its video status; it answers port settings with its standby;
// the feature channels behave as SimBoardFeatures says. Unplugged,
// or held in reset, it answers 0x00 and ignores what it gets; let out of reset it boots again.
class SimBoardMcu : public SpiTargetModel {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // What the next frames either way suffer.
    enum class Damage : uint8_t { None, Header, Checksum, Delimiter, Endless };

    struct LogEntry {
        uint32_t type;
        std::string text; // the text form on one line, or why it could not be parsed
        bool parsed;
    };

    struct Counters {
        uint64_t framesIn = 0; // well-formed frames received
        uint64_t badFramesIn = 0;
        uint64_t framesOut = 0;
        uint64_t bytesIn = 0;       // every byte clocked in, idle zeros too
        uint64_t bytesOut = 0;      // bytes of frames sent
        uint64_t exchanges = 0;     // SPI segments seen
        uint64_t framesDropped = 0; // frames (or raw sends) that found the queue full
    };

    static constexpr size_t maxLogEntries = 256;
    // Text the log keeps at most (its newest entry always): a storm of EDIDs, some 800 bytes of
    // text each, would otherwise hold megabytes over a large frame's ports.
    static constexpr size_t maxLogTextBytes = 16 * 1024;
    // Frames queued beyond this many bytes are dropped, as a board's full buffer would.
    static constexpr size_t maxQueuedBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds statusPeriod{1000};
    static constexpr std::chrono::milliseconds requestPeriod{500};
    static constexpr size_t maxContradictions = 16;

    // What the board's firmware reports at its boot; a change takes effect at the next boot.
    struct Firmware {
        bool old = false;             // no protocol version and no digests
        size_t digestLength = 20;     // bytes of each digest
        bool wrongFlags = false;      // isNewFw and isDpPort report the other kind
        bool chipUpdateFails = false; // a requested video chip update reports failure
    };

    // What the board's flash holds when it starts. Unknown: the built-in digests. Known but
    // not runnable (erased, or the microcontroller's image does not match its table entry):
    // the board stays silent until its next start. Digests: 20 bytes each.
    struct FlashState {
        bool known = false;
        bool runs = true;
        std::string stm32, sii, mcdp, asic;
        // The hardware version gives an HDMI board an STM32 and an updatable video chip: its
        // boot report says isNewFw, as a DisplayPort board's does.
        bool stm32Board = false;
    };
    using FlashReader = std::function<FlashState()>;

    // A requested chip update: progress every chipUpdateStep in steps of 25 %, then the result.
    static constexpr std::chrono::milliseconds chipUpdateStep{100};

    // The boot configuration handshake since the last boot.
    struct Handshake {
        uint32_t requests = 0; // requests sent
        uint32_t answers = 0;  // answers received
        bool answered = false; // an answer was taken: requests stop, the boot report went out
        bool standby = false;  // as the core last set it
        std::vector<std::string> contradictions; // "<field>=<value>" of answers, oldest first
    };

    // isOutput: the board's kind; portIndex 0-3 on the board. clock: steady_clock when null.
    // phase: how long after a plug the port starts talking, so that the ports of a chassis
    // do not all speak in the same poll.
    SimBoardMcu(bool isOutput, unsigned portIndex, Clock clock = nullptr,
                std::chrono::milliseconds phase = std::chrono::milliseconds(0));
    ~SimBoardMcu() override;

    void exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment& segment) override;

    // After its phase, a plugged port sends the boot configuration request and the firmware
    // identity.
    void plug(bool displayPort);
    void unplug();
    bool isPlugged() const;
    bool isDisplayPort() const;
    // The board's reset line: held, it is silent; released, a plugged board boots again.
    void holdInReset(bool held);
    // A plugged board boots again (as after a reset); false when unplugged.
    bool reboot();
    void setFirmware(const Firmware& firmware);
    // Read at every start; called under the board's lock, so it must not call back.
    void setFlashReader(FlashReader reader);
    Firmware firmware() const;
    Handshake handshake() const;

    // A message from its text form; false (with the reason) when the type or text is unknown.
    bool sendMessage(uint32_t type, const std::string& text, std::string& error);
    void sendRaw(const std::vector<uint8_t>& bytes);
    // The next frame the board sends (toCore) or receives gets the damage; Endless sends
    // non-zero bytes until the damage is set back to None.
    void setDamage(bool toCore, Damage damage);

    // The feature channels' commands (SimBoardFeatures): the whole answer line.
    std::string featureCommand(const std::vector<std::string>& arguments);

    // The world at the port (SimBoardMedia), given the words after the port: the answer line.
    // It changes also while the board is unplugged or held; the board reports it once it runs.
    enum class MediaCommand : uint8_t { SourcePlug, SourceUnplug, DisplayPlug, DisplayUnplug, Status };
    std::string mediaCommand(MediaCommand command, const std::vector<std::string>& words);

    std::vector<LogEntry> log() const;
    void clearLog();
    Counters counters() const;

    // The message class of a type as the board sees it (type 123: the capture command).
    static std::unique_ptr<google::protobuf::Message> messageFor(uint32_t type, bool fromCore);

private:
    // Under mutex_.
    void queueMessage(uint32_t type, const google::protobuf::Message& message);
    void queueFrame(std::vector<uint8_t> wire);
    void handleFrame(const std::vector<uint8_t>& payload);
    void receiveByte(uint8_t byte);
    uint8_t nextByte();
    void tickClock();
    void startBoot();
    void sendBootFrames();
    void sendBootRequest();
    void handleBootAnswer(const google::protobuf::Message& message);
    void handlePortSettings(const google::protobuf::Message& message);
    void startChipUpdate(bool dp);
    void tickChipUpdates(std::chrono::steady_clock::time_point now);
    bool isSilent() const { return !plugged_ || held_ || halted_; }
    SimBoardFeatures::Queue queue();
    SimBoardMedia::EdidSender edidSender();

    mutable std::mutex mutex_;
    const bool isOutput_;
    const unsigned portIndex_;
    Clock clock_;
    const std::chrono::milliseconds phase_;
    bool plugged_ = false;
    bool booting_ = false; // plugged, its first frames not sent yet
    bool held_ = false;    // reset line low
    bool halted_ = false;  // started from a flash it cannot run
    FlashReader flashReader_;
    bool stm32Board_ = false; // as the flash reader said at the last boot
    struct ChipUpdate {
        bool running = false;
        unsigned percent = 0;
        std::chrono::steady_clock::time_point next{};
    };
    ChipUpdate chipUpdates_[2]; // the video chip, the DisplayPort converter or ASIC
    Firmware firmware_;
    Handshake handshake_;
    std::chrono::steady_clock::time_point nextRequest_{}; // while requests go unanswered
    std::chrono::steady_clock::time_point bootAt_{};
    bool displayPort_ = false;
    std::chrono::steady_clock::time_point nextStatus_{};
    uint32_t statusCount_ = 0;
    std::deque<uint8_t> outgoing_;
    simboard::FrameReader reader_;
    Damage damageOut_ = Damage::None;
    Damage damageIn_ = Damage::None;
    std::deque<LogEntry> log_;
    size_t logTextBytes_ = 0;
    Counters counters_;
    SimBoardFeatures features_;
    SimBoardMedia media_;
};
