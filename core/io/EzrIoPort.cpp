/*
 * Runs one video port over a board link. The constructor builds the link, the channel set, the
 * message receivers and the status nodes. init wires them in a fixed order: properties, listeners
 * on each receiver, children, relay routes, and finally the parent and the link thread. Messages
 * reach the receivers through the link's relay and fan out to their updaters. The first video
 * status triggers sendInitialSettings, which also gates mute sends. Boot configuration messages
 * pass through onBootConfig, which records the first request in the board's shared result and
 * answers it once enableBootConfigAnswer has been called.
 */
#include "io/EzrIoPort.hpp"

#include <cstdio>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/PortSettingsMessage.pb.h"
#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "boardlink/CecNode.hpp"
#include "boardlink/LogNode.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/health/HealthNode.hpp"
#include "io/AudioSettingsNode.hpp"
#include "io/AudioStatusNode.hpp"
#include "io/DisplayPortVideoStatusNode.hpp"
#include "io/EzrIoAir.hpp"
#include "io/EzrIoHealth.hpp"
#include "io/EzrIoModuleBootConfigResult.hpp"
#include "io/EzrIoPortUart.hpp"
#include "io/EzrPortGuiStatusGenerator.hpp"
#include "io/FakeAudioStatusGenerator.hpp"
#include "io/FirmwareImageLookupInterface.hpp"
#include "io/HdmiVideoStatusNode.hpp"
#include "io/MediaInputReporter.hpp"
#include "io/VideoStatusAviIfFiller.hpp"
#include "io/VideoStatusPortStatusGenerator.hpp"
#include "rooms/AutoselectEngine.hpp"

namespace {

constexpr uint32_t typeVideoSettings = 96;
constexpr int mediaVideoOnly = 1;
constexpr int mediaAudioOnly = 2;

const PropertyEnum::Entry operationModes[] = {{0, "NORMAL"}, {1, "STANDBY"}};

// Same rule as the module, but applied to this port's own frame index: kind 2 is DP; otherwise an
// add-on version below 20 is Ep and anything else is Sii.
EzrIoPortChipKind chipKindOf(const FrameDescriptor& frame, uint32_t portIndex, bool isOutput,
                             uint32_t version)
{
    if (frame.videoPortKind(static_cast<uint8_t>(portIndex), isOutput) == 2) {
        return EzrIoPortChipKind::Dp;
    }
    return version < 20 ? EzrIoPortChipKind::Ep : EzrIoPortChipKind::Sii;
}

} // namespace

// The port's own listeners: the boot configuration and standby answers (through the channel
// set) and the video status, whose first arrival initialises the port.
class EzrIoPort::Receivers : public BootConfigUpdaterInterface,
                             public PortSettingsUpdaterInterface,
                             public VideoStatusUpdateInterface {
public:
    explicit Receivers(EzrIoPort& port) : port_(port) {}

    // Boot configuration and port settings arrive through the channel set, and video status
    // through the video status receiver.
    void update(const BootConfigInterface& message) override { port_.onBootConfig(message); }
    void update(const PortSettingsInterface& message) override { port_.onPortSettings(message); }
    // Only the arrival of a video status matters here, not its content.
    void update(VideoStatusInterface&) override { port_.onVideoStatus(); }

private:
    EzrIoPort& port_;
};

// The label, such as "PORT_O3" with the 1-based port number, tags every unknown enum and
// unshowable value that the receivers and nodes report.
EzrIoPort::EzrIoPort(const Setup& setup)
    : Qx3Node(""), setup_(setup), frame_(setup.frame != nullptr ? setup.frame : currentFrameDescriptor()),
      log_(setup.log != nullptr ? setup.log : getCoreLog()),
      chipKind_(chipKindOf(*frame_, getPortIndex(), setup.isOutput, setup.addonVersion)),
      link_(std::make_unique<BoardPortLink>(setup.spiAddress)),
      operationMode_(std::make_shared<PropertyEnum>("PortOperationMode", operationModes, 2)),
      enableTestLoop_(std::make_shared<PropertyBool>("EnableTestLoop")),
      sendBootConfigMessage_(std::make_shared<ObjectMethod<EzrIoPort>>("sendBootConfigMessage", this,
                                                                       &EzrIoPort::sendBootConfigMethod, 0))
{
    BoardPortChannels::Setup channels;
    channels.isOutput = setup.isOutput;
    channels.portIndex = getPortIndex();
    channels.displayPort = isDisplayPort();
    channels.hdcpLogic = setup.hdcpLogic;
    channels.coreLog = setup.log;
    channels_ = std::make_unique<BoardPortChannels>(*link_, channels);
    receivers_ = std::make_unique<Receivers>(*this);
    videoStatus_ = std::make_unique<PbVideoStatusReceiver>();
    audioStatus_ = std::make_unique<PbAudioStatusReceiver>();
    videoSettings_ = std::make_unique<PbVideoSettingsReceiver>();
    audioSettings_ = std::make_unique<PbAudioSettingsReceiver>();
    std::snprintf(label_, sizeof label_, "PORT_%c%u", setup.isOutput ? 'O' : 'I', portNumber());
    videoStatus_->reportUnknownEnums(log_, label_);
    audioStatus_->reportUnknownEnums(log_, label_);
    videoSettings_->reportUnknownEnums(log_, label_);
    audioSettings_->reportUnknownEnums(log_, label_);
    physicalPort_ = PhysicalCrosspoint::lookupPort(
        LayerType_video, setup.isOutput ? PortDirection::Output : PortDirection::Input,
        static_cast<uint16_t>(portNumber()), 0);
    guiStatus_ = std::make_unique<EzrPortGuiStatusGenerator>(physicalPort_, isDisplayPort());
    // The status listeners: values a node cannot show as sent are reported once per field.
    reporter_ = std::make_unique<MediaInputReporter>(log_, label_);
    if (isDisplayPort()) {
        videoNode_ = std::make_shared<DisplayPortVideoStatusNode>("VIDEO", setup.isOutput);
    } else {
        videoNode_ = std::make_shared<HdmiVideoStatusNode>("VIDEO", setup.isOutput);
    }
    videoNode_->setReporter(reporter_.get());
    filler_ = std::make_unique<VideoStatusAviIfFiller>(setup.isOutput);
    filler_->setReporter(reporter_.get());
    portStatus_ = std::make_unique<VideoStatusPortStatusGenerator>(physicalPort_);
    // Audio mode selector: 1 video only, 2 audio only, 0 both (or none).
    const int media = mediaKind();
    // Example: mediaKind 1 (video only) selects 1, 2 (audio only) selects 2, and any other value
    // selects 0.
    const uint32_t audioSelector = media == mediaVideoOnly ? 1u : media == mediaAudioOnly ? 2u : 0u;
    audioSettingsNode_ =
        std::make_shared<AudioSettingsNode>("AUDIOSETTINGS", &link_->output(), setup.isOutput, audioSelector);
    audioNode_ = std::make_shared<AudioStatusNode>("AUDIO");
    audioNode_->setReporter(reporter_.get());
    (void)audioNode_->linkAudioMode(*audioSettingsNode_);
    EzrIoHealth::Setup health;
    health.access = &channels_->status();
    health.isOutput = setup.isOutput;
    health.chipKind = chipKind_;
    // Health watches analog audio unless the port is video only.
    health.hasAnalogAudio = mediaKind() != mediaVideoOnly;
    health.audioOnly = mediaKind() == mediaAudioOnly;
    health.timers = setup.timers;
    health_ = std::make_unique<EzrIoHealth>(health);
    air_ = std::make_shared<EzrIoAir>();
    fakeAudio_ = std::make_unique<FakeAudioStatusGenerator>(physicalPort_);
    // Every port of the board resets the shared result as it is built, so the board starts with
    // nothing received and no update flags.
    if (setup_.result != nullptr) {
        setup_.result->reset();
    }
}

EzrIoPort::~EzrIoPort()
{
    // Children are removed only if init added them.
    if (childrenAdded_) {
        removeChild(health_->healthNode());
        removeChild(air_);
        removeChild(videoNode_);
        removeChild(audioNode_);
        removeChild(audioSettingsNode_);
        if (videoSettingsNode_) {
            removeChild(videoSettingsNode_);
        }
    }
    // The settings nodes send through the link: they go before it, the container after them.
    videoSettingsNode_.reset();
    videoSettingsContainer_.reset();
    audioNode_.reset();
    audioSettingsNode_.reset();
    // The channels use the link: they go first; the receivers outlive the relay.
    channels_.reset();
    link_.reset();
}

VideoStatusUpdateInterface* EzrIoPort::selfListener()
{
    return receivers_.get();
}

void EzrIoPort::setVideoSettingsNode(std::unique_ptr<VideoSettingsNode::PropertyContainer> container,
                                     std::shared_ptr<VideoSettingsNode> node)
{
    videoSettingsContainer_ = std::move(container);
    videoSettingsNode_ = std::move(node);
}

int EzrIoPort::mediaKind() const
{
    return frame_->portMediaKind(static_cast<uint8_t>(getPortIndex()), setup_.isOutput);
}

// The thread_local copy is shared by all ports on that thread, so a returned reference stays valid
// only until the same thread's next call on any port.
const PortConfig& EzrIoPort::getPortConfig() const
{
    // One per thread: a switching thread's copy is never rewritten by another reader.
    thread_local PortConfig snapshot;
    ScopedLock hold(portConfigLock_);
    snapshot = portConfig_;
    return snapshot;
}

void EzrIoPort::storePortConfig(const PortConfig& config)
{
    ScopedLock hold(portConfigLock_);
    portConfig_ = config;
}

// Always returns 0. The node is renamed to PORTn, with n the 1-based index on the board.
int EzrIoPort::init(const std::shared_ptr<Qx3Node>& self, Qx3Node* parent)
{
    operationMode_->setReadOnly(true);
    operationMode_->setDescription("[\"NORMAL\" | \"STANDBY\"] Operation mode of the port");
    addProperty(operationMode_);
    enableTestLoop_->setDescription("[\"true\" | \"false\"] Runs the echo test of the board link");
    addProperty(enableTestLoop_);
    sendBootConfigMessage_->setDescription("For debug purposes only");
    addMethod(sendBootConfigMessage_);
    addChild(link_->loggerNode());
    char name[16];
    std::snprintf(name, sizeof name, "PORT%u", setup_.indexOnBoard + 1);
    setName(name);
    // The channels attach under this node, and their boot configuration and port settings go to
    // the receivers.
    channels_->init(this);
    channels_->attachBootConfig(receivers_.get(), receivers_.get());
    if (setup_.isOutput && isDisplayPort()) {
        uart_ = std::make_shared<EzrIoPortUart>(channels_->uartControl(), channels_->uartData(), setup_.log);
        addChild(uart_);
        channels_->attachUart(uart_.get(), uart_.get());
    }
    attachLeadingListeners();
    // Autoselect is attached only for input ports.
    if (!setup_.isOutput && setup_.autoselect != nullptr) {
        setup_.autoselect->attachInputPort(*videoStatus_, portNumber());
    }
    // The rest of the table of listeners, in its order.
    const bool audioOnly = mediaKind() == mediaAudioOnly;
    videoStatus_->addUpdater(receivers_.get());
    videoStatus_->addUpdater(filler_.get());
    // For an audio-only output, the fake audio generator pushes once and then follows the audio
    // status, and the video port status generator is not attached.
    if (setup_.isOutput && audioOnly) {
        fakeAudio_->push();
        audioStatus_->addUpdater(fakeAudio_.get());
    } else {
        videoStatus_->addUpdater(portStatus_.get());
    }
    videoStatus_->addUpdater(guiStatus_.get());
    videoStatus_->addUpdater(videoNode_.get());
    audioStatus_->addUpdater(audioNode_.get());
    if (videoSettingsNode_) {
        videoSettings_->addUpdater(videoSettingsNode_.get());
    }
    videoSettings_->addUpdater(health_.get());
    audioSettings_->addUpdater(audioSettingsNode_.get());
    // Health follows audio settings on inputs only.
    if (!setup_.isOutput) {
        audioSettings_->addUpdater(health_.get());
    }
    // An audio-only port shows no VIDEO node and no video settings node.
    if (!audioOnly) {
        addChild(videoNode_);
        if (videoSettingsNode_) {
            addChild(videoSettingsNode_);
        }
    }
    addChild(audioNode_);
    addChild(audioSettingsNode_);
    channels_->status().setCallback(health_.get());
    addChild(health_->healthNode());
    addChild(air_);
    // Set only after every child is in place, so the destructor removes exactly what was added.
    childrenAdded_ = true;
    // The relay routes are added before the port joins its parent and before the link is attached
    // to the link thread.
    QxPbMessageRelay& relay = link_->relay();
    relay.addReceiver(QxPbMessageType::FirmwareInfo, air_.get());
    relay.addReceiver(QxPbMessageType::VideoStatus, videoStatus_.get());
    relay.addReceiver(QxPbMessageType::AudioStatus, audioStatus_.get());
    relay.addReceiver(QxPbMessageType::VideoSettings, videoSettings_.get());
    relay.addReceiver(QxPbMessageType::AudioSettings, audioSettings_.get());
    if (parent != nullptr) {
        parent->addChild(self);
    }
    if (setup_.linkThread != nullptr) {
        link_->init(setup_.linkThread);
    }
    return 0;
}

// Runs on the I/O thread. A failed read of EnableTestLoop keeps the test loop off.
void EzrIoPort::tick()
{
    bool testLoop = false;
    (void)enableTestLoop_->getValue(testLoop);
    channels_->tick(testLoop, isHdcpStrict());
}

void EzrIoPort::processReceivedMessages()
{
    (void)link_->processReceivedMessages();
}

bool EzrIoPort::isInitialized() const
{
    ScopedLock hold(muteLock_);
    return initialized_;
}

void EzrIoPort::sendMute(bool on)
{
    VideoSettingsMessage message;
    message.set_mute(on);
    (void)link_->output().send(typeVideoSettings, message);
}

void EzrIoPort::setMute(bool on)
{
    // The lock spans storing and sending, so a mute cannot slip in between sendInitialSettings
    // sending mute_ and setting initialized_. Before initialization, only mute_ changes.
    ScopedLock hold(muteLock_);
    mute_ = on;
    if (initialized_) {
        sendMute(on);
    }
}

// Sends the full set: video settings if a node is set, then audio settings (only the audio mode on
// a video-only port), then the LOG node's stored levels, and last the remembered mute. Each
// boot-done report calls it again and resends everything.
void EzrIoPort::sendInitialSettings()
{
    if (videoSettingsNode_) {
        videoSettingsNode_->sendInitialSettings();
        onVideoSettingsSent();
    }
    if (mediaKind() != mediaVideoOnly) {
        audioSettingsNode_->sendInitialSettings();
    } else {
        audioSettingsNode_->sendInitialAudioMode();
    }
    channels_->logNode().loadSettings();
    ScopedLock hold(muteLock_);
    sendMute(mute_);
    initialized_ = true;
}

void EzrIoPort::setStandby(bool on)
{
    // Only sends the request; operationMode_ changes when the board echoes its port settings.
    PortSettingsMessage message;
    PbPortSettings view(&message);
    view.setStandby(on);
    (void)view.send(&link_->output());
}

void EzrIoPort::prepareSwitch()
{
    // Outputs only: sends a video settings message with port hardware index 0.
    if (!setup_.isOutput) {
        return;
    }
    VideoSettingsMessage message;
    message.set_porthardwareindex(0);
    (void)link_->output().send(typeVideoSettings, message);
}

void EzrIoPort::setPortConfig(const PortConfig* config)
{
    (void)config;
    if (!setup_.isOutput) {
        return;
    }
    // What the new source needs comes with the output's video settings; until they exist the
    // board only learns that the switch is over.
    VideoSettingsMessage message;
    (void)link_->output().send(typeVideoSettings, message);
}

void EzrIoPort::refreshCecOsdName(const char* name)
{
    if (CecNode* cec = channels_->cecNode(); cec != nullptr && name != nullptr) {
        cec->setOsdName(name);
    }
}

void EzrIoPort::onVideoStatus()
{
    // Only the first video status initializes the port; later ones do nothing.
    if (isInitialized()) {
        return;
    }
    log_->log(1, "SW", 0, "Initializing %s%d port after receiving VideoStatus message", direction(),
              static_cast<int>(portNumber()));
    sendInitialSettings();
}

void EzrIoPort::onPortSettings(const PortSettingsInterface& message)
{
    // Standby true maps to 1 (STANDBY) and false to 0 (NORMAL).
    if (message.hasStandby()) {
        (void)operationMode_->setNumericValue(message.getStandby() ? 1 : 0);
    }
}

void EzrIoPort::sendBootConfig(bool siiUpdate, bool dpUpdate, bool withAck)
{
    // withAck adds protocol version 1 and the ack flag. The port always announces itself as an
    // HDCP repeater.
    BootConfigMessage message;
    PbBootConfig view(&message);
    view.setIsOutput(setup_.isOutput);
    view.setIsHdmi(!isDisplayPort());
    view.setHasAudio(frame_->portHasAudio(static_cast<uint8_t>(getPortIndex()), setup_.isOutput));
    view.setCardHwVersion(setup_.addonVersion);
    view.setIsHdcpRepeater(true);
    view.setIsSiiFwUpdateNeeded(siiUpdate);
    view.setIsDpFwUpdateNeeded(dpUpdate);
    if (withAck) {
        view.setProtocolVersion(1);
        view.setAck(true);
    }
    (void)view.send(&link_->output());
    log_->log(1, "SW", 0, "BootConfigRequest sent for %s%d board (SiiFw=%d,DpFw=%d)", direction(),
              static_cast<int>(boardNumber()), siiUpdate ? 1 : 0, dpUpdate ? 1 : 0);
}

void EzrIoPort::enableBootConfigAnswer()
{
    // Enables answers to later requests and answers right away with the board's current update
    // flags. The ack goes out only when the board reported a nonzero protocol version. Without a
    // shared result, a plain message with no flags is sent.
    answerEnabled_ = true;
    if (setup_.result == nullptr) {
        sendBootConfig(false, false, false);
        return;
    }
    sendBootConfig(setup_.result->isSiiUpdateNeeded(), setup_.result->isDpUpdateNeeded(),
                   setup_.result->hasProtocolVersion());
}

Qx3ErrorCode EzrIoPort::sendBootConfigMethod(ArgumentList&, char*, uint32_t)
{
    // This debug method always sends with the ack and no update flags.
    sendBootConfig(false, false, true);
    return Qx3Error::success;
}

void EzrIoPort::onBootConfig(const BootConfigInterface& message)
{
    // The shared result sees the message first, so enableBootConfigAnswer already reads the
    // protocol version of this request.
    if (setup_.result != nullptr) {
        setup_.result->update(message);
    }
    if (message.hasIsBootConfigRequest() && message.getIsBootConfigRequest()) {
        if (!message.hasProtocolVersion()) {
            log_->log(1, "SW", 0, "BootConfigRequest received for %s%d board", direction(),
                      static_cast<int>(boardNumber()));
        }
        if (answerEnabled_) {
            enableBootConfigAnswer();
        }
    } else {
        // Any message that is not a request is handled as a boot status report.
        onBootStatusReport(message);
    }
    // An input resends its EDID after every boot configuration message, a request included.
    if (!setup_.isOutput) {
        channels_->onBootConfig();
    }
}

void EzrIoPort::onBootStatusReport(const BootConfigInterface& message)
{
    const char* dir = direction();
    const int board = static_cast<int>(boardNumber());
    const int port = static_cast<int>(portNumber());
    if (!message.hasFwUpdateProgress()) {
        log_->log(1, "SW", 0,
                  "BootConfigRequest for %s%d port: [hasBootDone=%d,isBootDone=%d,hasNewFw=%d,"
                  "hasSiiFwUpdateNeeded=%d,isSiiFwUpdated=%d,hasDpFwUpdateNeeded=%d,isDpFwUpdateNeeded=%d]",
                  dir, port, message.hasIsBootDone() ? 1 : 0, message.getIsBootDone() ? 1 : 0,
                  message.hasIsNewFw() ? 1 : 0, message.hasIsSiiFwUpdateNeeded() ? 1 : 0,
                  message.getIsSiiFwUpdateNeeded() ? 1 : 0, message.hasIsDpFwUpdateNeeded() ? 1 : 0,
                  message.getIsDpFwUpdateNeeded() ? 1 : 0);
    }
    // A boot-done report, or any report that carries isNewFw, initializes the port. The board's
    // claims are then checked: isNewFw against hasUpdatableVideoChip, and isDpPort against the
    // frame's DP kind.
    if ((message.hasIsBootDone() && message.getIsBootDone()) || message.hasIsNewFw()) {
        sendInitialSettings();
        if (!message.hasIsNewFw()) {
            log_->log(3, "SW", 0, "No board MCU info received from %s%d", dir, port);
        } else if (message.getIsNewFw() != hasUpdatableVideoChip()) {
            log_->log(3, "SW", 0, "Wrong HW version in UID for %s%d board", dir, board);
        }
        if (!message.hasIsDpPort()) {
            log_->log(3, "SW", 0, "No board connector type info received from %s%d", dir, port);
        } else if (message.getIsDpPort() != isDisplayPort()) {
            log_->log(3, "SW", 0, "Wrong video connector type in variant for %s%d board", dir, board);
        }
    }
    // The callbacks are read once, so every use within this report sees the same pair.
    Callback* sii = siiCallback_;
    Callback* dp = dpCallback_;
    if (message.hasIsSiiFwUpdateNeeded()) {
        if (sii != nullptr) {
            sii->onChipUpdated(message.getIsSiiFwUpdateNeeded());
            log_->log(1, "SW", 0, "Processed  SiiFwUpdateNeeded for %s%d", dir, port);
        } else {
            log_->log(3, "SW", 0, "No SiiUpdatedCallback registered for %s%d", dir, port);
        }
    }
    if (message.hasIsDpFwUpdateNeeded()) {
        if (dp != nullptr) {
            dp->onChipUpdated(message.getIsDpFwUpdateNeeded());
            log_->log(1, "SW", 0, "Processed  DpFwUpdateNeeded for %s%d", dir, port);
        } else {
            log_->log(3, "SW", 0, "No DpConverterUpdatedCallback registered for %s%d", dir, port);
        }
    }
    // An ASIC update result goes to the DP callback.
    if (message.hasAsicUpdated()) {
        if (dp != nullptr) {
            dp->onChipUpdated(message.getAsicUpdated());
            if (!message.getAsicUpdated()) {
                log_->log(3, "SW", 0, "Asic update failed on %s%d", dir, port);
            }
        } else {
            log_->log(3, "SW", 0, "No DpConverterUpdatedCallback registered for %s%d", dir, port);
        }
    }
    // Progress goes to each callback that is set.
    if (message.hasFwUpdateProgress()) {
        if (sii != nullptr) {
            sii->onChipUpdateProgress(message.getFwUpdateProgress());
        }
        if (dp != nullptr) {
            dp->onChipUpdateProgress(message.getFwUpdateProgress());
        }
    }
}

void EzrIoPort::setFirmwareUpdateNeeded(bool sii, bool dp)
{
    // Only sets flags, and for the whole board. They are cleared through the module or through a
    // reset.
    if (setup_.result == nullptr) {
        return;
    }
    if (sii) {
        setup_.result->setSiiUpdateNeeded(true);
    }
    if (dp) {
        setup_.result->setDpUpdateNeeded(true);
    }
}

bool EzrIoPort::isBootConfigReceived() const
{
    return setup_.result != nullptr && setup_.result->isReceived();
}

// Returns -1 when nothing can be judged: no result or images, no request yet, protocol version 0,
// or no loadable image. Returns 0 at the first loadable image whose digest differs, and 1 when
// every loadable image matched. Example: a DP input with images 0 and 3 loadable, a matching Stm32
// digest and a different Mcdp digest gives 0.
int EzrIoPort::compareDigests() const
{
    if (setup_.result == nullptr || setup_.images == nullptr || !setup_.result->isReceived() ||
        !setup_.result->hasProtocolVersion()) {
        return -1;
    }
    struct Check {
        unsigned image;
        PbDigest digest;
    };
    Check checks[3];
    unsigned count = 0;
    checks[count++] = {0, setup_.result->getStm32Digest()};
    // Which image each digest is compared with depends on direction, on DP kind, and for DP
    // outputs on whether the add-on version is below 13.
    checks[count++] = {setup_.isOutput ? 1u : 2u, setup_.result->getSii9396Digest()};
    if (isDisplayPort()) {
        if (setup_.isOutput) {
            checks[count++] = {setup_.addonVersion < 13 ? 4u : 5u, setup_.result->getAsicDigest()};
        } else {
            checks[count++] = {3, setup_.result->getMcdpDigest()};
        }
    }
    unsigned compared = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (!setup_.images->isImageLoadable(checks[i].image)) {
            continue;
        }
        ++compared;
        if (!setup_.images->hasDigest(checks[i].image, checks[i].digest)) {
            return 0;
        }
    }
    return compared == 0 ? -1 : 1;
}

bool EzrIoPort::isFirmwareUpdateNeeded() const
{
    // Unknown (-1) counts as neither needing an update nor being up to date.
    return compareDigests() == 0;
}

bool EzrIoPort::isFirmwareUpToDate() const
{
    // With no loadable image nothing is known to be up to date.
    return compareDigests() == 1;
}
