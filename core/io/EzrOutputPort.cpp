#include "io/EzrOutputPort.hpp"

#include "Lock/ScopedLock.hpp"
#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "io/EzrOutputFakeDdc.hpp"
#include "io/EzrOutputHdcpManager.hpp"
#include "io/EzrOutputMuteManager.hpp"
#include "io/EzrOutputVideoSettingsNode.hpp"

EzrIoPort::Setup EzrOutputPort::asOutput(Setup setup)
{
    setup.isOutput = true;
    return setup;
}

EzrOutputPort::EzrOutputPort(const Setup& setup) : EzrIoPort(asOutput(setup))
{
    QxPbFifoOutput* output = &link().output();
    fakeDdc_ = std::make_unique<EzrOutputFakeDdc>(output, stateLock_);
    hdcp_ = std::make_unique<EzrOutputHdcpManager>(output, stateLock_);
    mute_ = std::make_unique<EzrOutputMuteManager>(output, stateLock_);
    std::unique_ptr<VideoSettingsNode::PropertyContainer> container =
        EzrOutputVideoSettingsNode::createContainer(chipKind());
    auto node =
        std::make_shared<EzrOutputVideoSettingsNode>(hdcp_.get(), "VIDEOSETTINGS", output, container.get());
    setVideoSettingsNode(std::move(container), std::move(node));
}

EzrOutputPort::~EzrOutputPort() = default;

void EzrOutputPort::attachLeadingListeners()
{
    videoStatusReceiver().addUpdater(hdcp_.get());
}

void EzrOutputPort::setPortConfig(const PortConfig* config)
{
    VideoSettingsMessage message;
    PbVideoSettings view(&message);
    view.clear();
    ScopedLock hold(stateLock_);
    fakeDdc_->fillSettings(config, view);
    hdcp_->fillSettings(config, view);
    mute_->fillSettings(config, view);
    // Always sent, empty too: the board learns that the switch is over.
    (void)view.send(link().output());
}

void EzrOutputPort::onVideoSettingsSent()
{
    // The VIDEOSETTINGS node's whole message carries its own mute (false) and so unmutes the
    // board: the mute that follows must not be taken for one the board still holds, or a board
    // that reboots while muted would stay unmuted.
    mute_->boardUnmuted();
}

void EzrOutputPort::sendMute(bool on)
{
    mute_->setDestinationMute(on);
}

void EzrOutputPort::sendInitialSettings()
{
    EzrIoPort::sendInitialSettings();
    fakeDdc_->resendExpected();
    hdcp_->send(true);
}
