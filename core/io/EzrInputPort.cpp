#include "io/EzrInputPort.hpp"

#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

EzrIoPort::Setup EzrInputPort::asInput(Setup setup)
{
    setup.isOutput = false;
    return setup;
}

EzrInputPort::EzrInputPort(const Setup& setup) : EzrIoPort(asInput(setup))
{
    EzrInputPortConfigExtractor::Publisher* publisher = this;
    extractor_ = std::make_unique<EzrInputPortConfigExtractor>(getPortIndex(), publisher);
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
        video->propagatePortConfig(PortDirection::Input, static_cast<uint16_t>(getPortIndex() + 1));
    }
}
