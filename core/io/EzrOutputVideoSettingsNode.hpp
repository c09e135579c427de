#pragma once

#include <cstdint>
#include <memory>

#include "io/VideoSettingsPropertyContainer.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"

class AlwaysEncryptInterface;
enum class EzrIoPortChipKind : uint8_t;

// The "VIDEOSETTINGS" node of an output port: the container's settings of the output's chip,
// plus "HdcpMode", which is no setting of the board's own but tells the output's HDCP manager
// whether to protect every stream (ALWAYS) or follow the source (AUTO), and "dpLinkTrain" on
// DisplayPort outputs.
class EzrOutputVideoSettingsNode : public VideoSettingsNode {
public:
    class EzrOutputEpPropertyContainer;
    class EzrOutputSiiPropertyContainer;
    class EzrDpOutputPropertyContainer;

    // The container of an output with that chip; the port keeps it as long as the node.
    static std::unique_ptr<PropertyContainer> createContainer(EzrIoPortChipKind kind);

    // hdcpManager, output and container are not owned and outlive the node; hdcpManager may
    // be null (nothing is told).
    EzrOutputVideoSettingsNode(AlwaysEncryptInterface* hdcpManager, const char* name, QxPbFifoOutput* output,
                               PropertyContainer* container);
    ~EzrOutputVideoSettingsNode() override;

    void handlePropertyChange(Property* changed) override;
    // Loads "HdcpMode" too and tells the HDCP manager after the settings went out.
    void sendInitialSettings() override;
    void onFactoryDefaults() override;

    PropertyDatabaseContainer<PropertyEnum>& hdcpMode() { return *hdcpMode_; }

private:
    void tellHdcpManager();

    AlwaysEncryptInterface* hdcpManager_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyEnum>> hdcpMode_;
};

// An output with the older HDMI chip: the default output settings.
class EzrOutputVideoSettingsNode::EzrOutputEpPropertyContainer : public PropertyContainerDefaultOutput {};

// An output with the newer HDMI chip: its conversion is OFF or 4:2:2.
class EzrOutputVideoSettingsNode::EzrOutputSiiPropertyContainer : public PropertyContainerDefaultOutput {
public:
    EzrOutputSiiPropertyContainer();
    const char* helpText(unsigned field) const override;
};

// A DisplayPort output: power on the DP_PWR pin and the forced link (mode, lane count, link
// rate, voltage and pre-emphasis levels). "DpForcedLaneLevel" takes two levels of 0-3 whose
// sum is at most 3; each SET is checked on its own items alone, so SETs on several outputs
// at once never mix.
class EzrOutputVideoSettingsNode::EzrDpOutputPropertyContainer : public PropertyContainer {
public:
    EzrDpOutputPropertyContainer();

protected:
    int32_t defaultHdcpVersion() const override { return 1; }
};
