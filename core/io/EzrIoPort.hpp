#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "EzrPbCommon/Controller/Linux/PbBootConfig.hpp"
#include "Lock/Lock.hpp"
#include "boardlink/BoardPortChannels.hpp"
#include "boardlink/BoardPortLink.hpp"
#include "io/PortConfig.hpp"
#include "io/VideoSettingsPropertyContainer.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

class AudioSettingsNode;
class AudioStatusNode;
class EzrIoAir;
class EzrIoHealth;
class EzrIoModuleBootConfigResult;
class EzrIoPortUart;
class EzrPortGuiStatusGenerator;
class FakeAudioStatusGenerator;
class PbAudioSettingsReceiver;
class PbAudioStatusReceiver;
class PbVideoSettingsReceiver;
class PbVideoStatusReceiver;
class FirmwareImageLookupInterface;
class HdcpRepeaterLogic;
class Log;
class MediaInputReporter;
class PhysicalPort;
class QxPbCommThread;
class TimerService;
class VideoStatusAviIfFiller;
class VideoStatusNode;
class VideoStatusPortStatusGenerator;
class VideoStatusUpdateInterface;
struct FrameDescriptor;

namespace EzrAutoselect {
class AutoselectEngine;
}

// The video chip family of a port and of its board.
enum class EzrIoPortChipKind : uint8_t { Ep = 0, Sii = 1, Dp = 2 };

// One port of an I/O board: the node "PORT<n>" under its board, its link half towards the
// link thread, its feature channels, the standby answer, the initial settings once the board
// is up, the pending mute and its side of the boot configuration handshake. Everything the
// board sends and every tick run on the I/O thread; senders on any thread go through the
// output FIFO, which serialises them.
class EzrIoPort : public Qx3Node {
public:
    static constexpr uint32_t portsPerBoard = 4;

    struct Setup {
        QxPbCommThread* linkThread = nullptr; // not owned; null: the port is not linked
        uint32_t spiAddress = 0;
        bool isOutput = false;
        uint32_t indexOnBoard = 0;
        uint32_t boardIndex = 0;
        uint32_t addonVersion = 0;
        EzrIoModuleBootConfigResult* result = nullptr; // the board's, not owned
        const FrameDescriptor* frame = nullptr;        // the frame chosen at start when null
        HdcpRepeaterLogic* hdcpLogic = nullptr;
        const FirmwareImageLookupInterface* images = nullptr;
        Log* log = nullptr; // the core log when null
        // Inputs: gets the port's video status after the port's configuration (not owned).
        EzrAutoselect::AutoselectEngine* autoselect = nullptr;
        TimerService* timers = nullptr; // the HEALTH refresh; the process-wide service when null
    };

    // The firmware updater's view of a chip update.
    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void onChipUpdated(bool updated) = 0;
        virtual void onChipUpdateProgress(uint32_t progress) = 0;
    };

    explicit EzrIoPort(const Setup& setup);
    ~EzrIoPort() override;

    // Names the node "PORT<n>", wires the channels and adds the port under parent. The media
    // listeners are added in their fixed order: the direction's own first (attachLeadingListeners),
    // then the autoselect receiver of an input, then the port's.
    int init(const std::shared_ptr<Qx3Node>& self, Qx3Node* parent);

    // I/O thread.
    virtual void tick();
    void processReceivedMessages();

    QxPbCommEndpoint* endpoint() { return link_.get(); }
    BoardPortLink& link() { return *link_; }
    BoardPortChannels& channels() { return *channels_; }
    // The "UART" node: DisplayPort outputs only, else null.
    EzrIoPortUart* uart() { return uart_.get(); }

    uint32_t getPortIndex() const { return setup_.boardIndex * portsPerBoard + setup_.indexOnBoard; }
    bool isOutput() const { return setup_.isOutput; }
    EzrIoPortChipKind chipKind() const { return chipKind_; }
    bool isDisplayPort() const { return chipKind_ == EzrIoPortChipKind::Dp; }
    bool hasUpdatableVideoChip() const { return chipKind_ != EzrIoPortChipKind::Ep; }
    float getTemperature() { return channels_->status().readValue(0); }
    bool isInitialized() const;

    // Any thread. Before the board is up the last mute waits and goes out with the initial
    // settings; after, it goes out at once (through sendMute).
    void setMute(bool on);
    void setStandby(bool on);
    // Outputs: the switch preparation and the new source's configuration (96 messages).
    virtual void prepareSwitch();
    virtual void setPortConfig(const PortConfig* config);
    // Inputs: the configuration handed to the outputs they feed, copied under the record's
    // lock into the calling thread's own snapshot; the reference holds until this thread asks
    // again. Written on the I/O thread and read by switching threads, never seen half written.
    const PortConfig& getPortConfig() const;
    void storePortConfig(const PortConfig& config);
    void refreshCecOsdName(const char* name);

    // Boot configuration handshake.
    void sendBootConfig(bool siiUpdate, bool dpUpdate, bool withAck);
    void enableBootConfigAnswer();
    bool isBootConfigAnswerEnabled() const { return answerEnabled_; }
    void onBootConfig(const BootConfigInterface& message);
    void onPortSettings(const PortSettingsInterface& message);
    void onVideoStatus();
    virtual void sendInitialSettings();
    void setSiiUpdatedCallback(Callback* callback) { siiCallback_ = callback; }
    void setDpConverterUpdatedCallback(Callback* callback) { dpCallback_ = callback; }
    void setFirmwareUpdateNeeded(bool sii, bool dp);
    bool isBootConfigReceived() const;
    bool isFirmwareUpdateNeeded() const;
    bool isFirmwareUpToDate() const;

    PropertyEnum& operationMode() { return *operationMode_; }

    // The media receivers (types 42, 84, 96, 47): their listeners are added before the I/O
    // thread starts.
    PbVideoStatusReceiver& videoStatusReceiver() { return *videoStatus_; }
    PbAudioStatusReceiver& audioStatusReceiver() { return *audioStatus_; }
    PbVideoSettingsReceiver& videoSettingsReceiver() { return *videoSettings_; }
    PbAudioSettingsReceiver& audioSettingsReceiver() { return *audioSettings_; }
    // The port's media kind from the frame table: 0 none, 1 video, 2 audio only, 3 both.
    int mediaKind() const;
    FakeAudioStatusGenerator& fakeAudio() { return *fakeAudio_; }
    EzrIoHealth& health() { return *health_; }
    EzrIoAir& air() { return *air_; }
    EzrPortGuiStatusGenerator& guiStatus() { return *guiStatus_; }
    VideoStatusAviIfFiller& aviIfFiller() { return *filler_; }
    VideoStatusPortStatusGenerator& portStatus() { return *portStatus_; }
    VideoStatusNode& videoNode() { return *videoNode_; }
    AudioStatusNode& audioNode() { return *audioNode_; }
    AudioSettingsNode& audioSettingsNode() { return *audioSettingsNode_; }
    // Null on a plain port, which has no direction's settings.
    VideoSettingsNode* videoSettingsNode() { return videoSettingsNode_.get(); }
    // The port's own video status listener (its first status initialises it).
    VideoStatusUpdateInterface* selfListener();
    // The port on the crosspoint's video layer; null when that layer or port does not exist.
    PhysicalPort* physicalPort() const { return physicalPort_; }

protected:
    // The direction's listeners that come before every other of the media receivers.
    virtual void attachLeadingListeners() {}
    // One mute message; called with the mute lock held.
    virtual void sendMute(bool on);
    // The initial settings: the VIDEOSETTINGS node has just sent its whole message.
    virtual void onVideoSettingsSent() {}
    // Inputs: the "HdcpVersion" setting asks for HDCP 2.2 strict.
    virtual bool isHdcpStrict() const { return false; }
    const Setup& setup() const { return setup_; }
    Log* log() const { return log_; }
    // The direction's "VIDEOSETTINGS" and its container, kept by the port from its constructor
    // on; init adds the node, its listener and its initial settings.
    void setVideoSettingsNode(std::unique_ptr<VideoSettingsNode::PropertyContainer> container,
                              std::shared_ptr<VideoSettingsNode> node);
    // "PORT_I3": names the port in the log.
    const char* label() const { return label_; }

private:
    // A boot configuration message that is no request: boot done, update flags, progress.
    void onBootStatusReport(const BootConfigInterface& message);
    class Receivers;

    const char* direction() const { return setup_.isOutput ? "O" : "I"; }
    uint32_t boardNumber() const { return setup_.boardIndex + 1; }
    uint32_t portNumber() const { return getPortIndex() + 1; }
    // The comparisons of the digest checks: -1 nothing comparable, 0 a difference, 1 all equal.
    int compareDigests() const;
    Qx3ErrorCode sendBootConfigMethod(ArgumentList& arguments, char* result, uint32_t resultSize);

    const Setup setup_;
    const FrameDescriptor* frame_;
    Log* log_;
    EzrIoPortChipKind chipKind_;
    std::unique_ptr<BoardPortLink> link_;
    std::unique_ptr<BoardPortChannels> channels_;
    std::unique_ptr<Receivers> receivers_;
    std::shared_ptr<EzrIoPortUart> uart_;
    std::unique_ptr<PbVideoStatusReceiver> videoStatus_;
    std::unique_ptr<PbAudioStatusReceiver> audioStatus_;
    std::unique_ptr<PbVideoSettingsReceiver> videoSettings_;
    std::unique_ptr<PbAudioSettingsReceiver> audioSettings_;
    std::unique_ptr<FakeAudioStatusGenerator> fakeAudio_;
    PhysicalPort* physicalPort_ = nullptr;
    std::unique_ptr<EzrPortGuiStatusGenerator> guiStatus_;
    std::unique_ptr<EzrIoHealth> health_;
    std::shared_ptr<EzrIoAir> air_;
    char label_[16] = {};
    std::unique_ptr<MediaInputReporter> reporter_;
    std::unique_ptr<VideoStatusAviIfFiller> filler_;
    std::unique_ptr<VideoStatusPortStatusGenerator> portStatus_;
    std::shared_ptr<VideoStatusNode> videoNode_;
    std::shared_ptr<AudioStatusNode> audioNode_;
    std::shared_ptr<AudioSettingsNode> audioSettingsNode_;
    std::unique_ptr<VideoSettingsNode::PropertyContainer> videoSettingsContainer_;
    std::shared_ptr<VideoSettingsNode> videoSettingsNode_;
    bool childrenAdded_ = false;
    std::shared_ptr<PropertyEnum> operationMode_;
    std::shared_ptr<PropertyBool> enableTestLoop_;
    std::shared_ptr<ObjectMethod<EzrIoPort>> sendBootConfigMessage_;
    // Serialises the mute with the initial settings so that the board ends with the last one.
    mutable Mutex muteLock_;
    bool initialized_ = false;
    bool mute_ = false;
    std::atomic<bool> answerEnabled_{false};
    std::atomic<Callback*> siiCallback_{nullptr};
    std::atomic<Callback*> dpCallback_{nullptr};
    // The record lock: the I/O thread writes the record, switching threads copy it.
    mutable Mutex portConfigLock_;
    PortConfig portConfig_;
};
