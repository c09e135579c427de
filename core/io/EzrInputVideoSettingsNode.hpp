#pragma once

#include <cstdint>
#include <memory>

#include "io/VideoSettingsPropertyContainer.hpp"

class HdcpStrictInterface;
enum class EzrIoPortChipKind : uint8_t;

// The "VIDEOSETTINGS" node of an input port: the container's settings of the input's chip,
// the DisplayPort input settings and "dpLinkTrain" on DisplayPort inputs. Every change of
// "HdcpVersion" tells the input's configuration extractor whether the input is strict (3).
class EzrInputVideoSettingsNode : public VideoSettingsNode {
public:
    class EzrInputEpPropertyContainer;
    class EzrInputSiiPropertyContainer;
    class EzrInputMcdpPropertyContainer;

    // The container of an input with that chip; the port keeps it as long as the node.
    static std::unique_ptr<PropertyContainer> createContainer(EzrIoPortChipKind kind);

    // output, container and extractor are not owned and outlive the node; extractor may be
    // null (nothing is told). The ports pass isOutput false and flag false.
    EzrInputVideoSettingsNode(const char* name, QxPbFifoOutput* output, bool isOutput,
                              PropertyContainer* container, bool flag, HdcpStrictInterface* extractor);
    ~EzrInputVideoSettingsNode() override;

    // "HdcpVersion" is 3 (HDCP 2.2 strict). Any thread.
    bool isHdcpStrict() const;
    void handlePropertyChange(Property* changed) override;

private:
    HdcpStrictInterface* extractor_;
};

// An input with the older HDMI chip: the default input settings.
class EzrInputVideoSettingsNode::EzrInputEpPropertyContainer : public PropertyContainerDefaultInput {};

// An input with the newer HDMI chip: no HDCP 1.x level and no forced hot-plug.
class EzrInputVideoSettingsNode::EzrInputSiiPropertyContainer : public PropertyContainerDefaultInput {
public:
    EzrInputSiiPropertyContainer();
    const char* helpText(unsigned field) const override;
};

// A DisplayPort input: no hot-plug setting, but lane count and link rate capability, DP_PWR
// power, the test pattern and the colour conversion.
class EzrInputVideoSettingsNode::EzrInputMcdpPropertyContainer : public PropertyContainerDefaultInput {
public:
    EzrInputMcdpPropertyContainer();
    int32_t defaultValue(unsigned field) const override;
    const char* helpText(unsigned field) const override;
};
