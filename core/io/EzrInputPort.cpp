/*
 * Builds an input board's port: forces the setup to input, creates the PortConfig extractor with
 * the port as its publisher, and installs the input video settings node wired to that extractor.
 * The extractor listens on the video status, video settings and audio status receivers. Each
 * changed record is pushed to the video layer.
 */
#include "io/EzrInputPort.hpp"

#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "io/EzrInputVideoSettingsNode.hpp"

EzrIoPort::Setup EzrInputPort::asInput(Setup setup)
{
    setup.isOutput = false;
    return setup;
}

// The extractor must exist before the settings node, which is handed a raw pointer to it.
EzrInputPort::EzrInputPort(const Setup& setup) : EzrIoPort(asInput(setup))
{
    EzrInputPortConfigExtractor::Publisher* publisher = this;
    extractor_ = std::make_unique<EzrInputPortConfigExtractor>(getPortIndex(), publisher);
    std::unique_ptr<VideoSettingsNode::PropertyContainer> container =
        EzrInputVideoSettingsNode::createContainer(chipKind());
    auto node = std::make_shared<EzrInputVideoSettingsNode>("VIDEOSETTINGS", &link().output(), false,
                                                            container.get(), false, extractor_.get());
    setVideoSettingsNode(std::move(container), std::move(node));
}

EzrInputPort::~EzrInputPort() = default;

void EzrInputPort::attachLeadingListeners()
{
    videoStatusReceiver().addUpdater(extractor_.get());
    videoSettingsReceiver().addUpdater(extractor_.get());
    audioStatusReceiver().addUpdater(extractor_.get());
}

bool EzrInputPort::isHdcpStrict() const
{
    return extractor_->isHdcpStrict();
}

void EzrInputPort::markHdcpRepeaterChanged()
{
    channels().markRepeaterResend();
}

void EzrInputPort::storePortConfig(const PortConfig& config)
{
    EzrIoPort::storePortConfig(config);
}

void EzrInputPort::propagatePortConfig()
{
    // The layers exist before any board starts; without one there is nobody to feed.
    Layer* video = PhysicalCrosspointManager::instance().getLayer(LayerType_video);
    if (video != nullptr) {
        // Layer input numbers are 1-based, so port index 0 is input 1.
        video->propagatePortConfig(PortDirection::Input, static_cast<uint16_t>(getPortIndex() + 1));
    }
}
