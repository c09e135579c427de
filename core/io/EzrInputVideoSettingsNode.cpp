/*
 * Builds the per-chip property containers for an input's video settings and the node that carries
 * them. createContainer picks a container by chip kind. The Sii and DisplayPort containers replace
 * "HdcpVersion" with their own levels and add or drop fields in their constructors, then answer
 * help texts and defaults field by field. The node constructor describes and adds whichever
 * DisplayPort fields the container holds, and adds the link training method only for a DisplayPort
 * container. Each change of the HDCP level is passed on to the extractor as a strict or non-strict
 * state before the base node handles it.
 */
#include "io/EzrInputVideoSettingsNode.hpp"

#include "io/EzrIoPort.hpp"
#include "io/HdcpSettingInterfaces.hpp"

namespace {

using Entry = PropertyEnum::Entry;
using Container = VideoSettingsNode::PropertyContainer;

// Each table maps a setting's stored number to the text shown. The Sii level table leaves out 1
// (HDCP 1.x), which the DisplayPort table offers.
const Entry siiHdcpVersions[] = {{0, "0"}, {2, "2"}, {3, "3"}};
// Only 0 and 2 are offered here, so the stored value never takes 1 on this chip.
const Entry siiHpdModes[] = {{0, "AUTO"}, {2, "OFF"}};
const Entry dpHdcpVersions[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}};
const Entry laneCounts[] = {{1, "1"}, {2, "2"}, {4, "4"}};
const Entry linkRates[] = {{0, "RBR"}, {1, "HBR"}, {2, "HBR2"}};
const Entry dpConversions[] = {{0, "OFF"}, {1, "422"}, {2, "420"}};

// Matches the "3" entry of both HdcpVersion tables, so strictness is read the same way on every
// chip.
constexpr int32_t strictHdcpVersion = 3;

const char* const siiHdcpHelp =
    "[\"0\" | \"2\" | \"3\"] Shows maximum enabled HDCP level (0=HDCP disabled, 2=HDCP "
    "2.2, 3=HDCP 2.2 Strict)";
const char* const siiHpdHelp =
    "[\"AUTO\" | \"OFF\"] Sets the HPD signal state (AUTO: state matches input 5V state)";
const char* const dpHdcpHelp =
    "[\"0\" | \"1\" | \"2\" | \"3\"] Shows maximum enabled HDCP level (0=HDCP disabled, "
    "1=HDCP 1.x, 2=HDCP 2.2, 3=HDCP 2.2 Strict)";
const char* const dpLaneCountHelp = "[1|2|4] DisplayPort input lane count capability";
const char* const dpLinkRateHelp = "[RBR|HBR|HBR2] DisplayPort max link rate availability";
const char* const dpPowerHelp = "[true|false] Enables or disables 3v3 powering on DP_PWR pin";
const char* const tpgHelp = "[0 | 1] 0 - Test pattern disabled, 1 - Test pattern enabled";
// Two blanks after the bracket: the text the product has always shown.
const char* const dpConversionHelp = "[\"OFF\" | \"422\" | \"420\"]  0 - No conversion, 1 - RGB to YUV422 "
                                     "conversion enable, 2 - RGB to YUV420 conversion enable";

} // namespace

EzrInputVideoSettingsNode::EzrInputSiiPropertyContainer::EzrInputSiiPropertyContainer()
{
    // The counts passed must equal the table lengths: 3 levels and 2 hot-plug modes.
    makeEnum(HdcpVersion, "HdcpVersion", siiHdcpVersions, 3);
    makeEnum(EnableHpd, "EnableHPD", siiHpdModes, 2);
}

const char* EzrInputVideoSettingsNode::EzrInputSiiPropertyContainer::helpText(unsigned field) const
{
    if (field == HdcpVersion) {
        return siiHdcpHelp;
    }
    return field == EnableHpd ? siiHpdHelp : PropertyContainerDefaultInput::helpText(field);
}

EzrInputVideoSettingsNode::EzrInputMcdpPropertyContainer::EzrInputMcdpPropertyContainer()
{
    // Four levels, 1 included, replace the default level choices.
    makeEnum(HdcpVersion, "HdcpVersion", dpHdcpVersions, 4);
    // The hot-plug setting is dropped, so this container holds no "EnableHPD" field.
    remove(EnableHpd);
    makeEnum(DpMaxLaneCount, "DpMaxLaneCount", laneCounts, 3);
    makeEnum(DpMaxLinkRate, "DpMaxLinkRate", linkRates, 3);
    makeBool(EnablePower, "EnablePower");
    makeBoolOneZero(TpgMode, "TpgMode");
    makeEnum(DpConversion, "Conversion", dpConversions, 3);
}

// Lane count defaults to 4 and link rate to 2, the top entries of their tables. Every other field
// takes the default input container's value.
int32_t EzrInputVideoSettingsNode::EzrInputMcdpPropertyContainer::defaultValue(unsigned field) const
{
    switch (field) {
    case DpMaxLaneCount:
        return 4;
    case DpMaxLinkRate:
        return 2; // HBR2
    default:
        return PropertyContainerDefaultInput::defaultValue(field);
    }
}

const char* EzrInputVideoSettingsNode::EzrInputMcdpPropertyContainer::helpText(unsigned field) const
{
    switch (field) {
    case HdcpVersion:
        return dpHdcpHelp;
    case DpMaxLaneCount:
        return dpLaneCountHelp;
    case DpMaxLinkRate:
        return dpLinkRateHelp;
    case EnablePower:
        return dpPowerHelp;
    case TpgMode:
        return tpgHelp;
    case DpConversion:
        return dpConversionHelp;
    default:
        return PropertyContainerDefaultInput::helpText(field);
    }
}

// The Ep kind and any kind not listed get the default input container.
std::unique_ptr<VideoSettingsNode::PropertyContainer>
EzrInputVideoSettingsNode::createContainer(EzrIoPortChipKind kind)
{
    switch (kind) {
    case EzrIoPortChipKind::Sii:
        return std::make_unique<EzrInputSiiPropertyContainer>();
    case EzrIoPortChipKind::Dp:
        return std::make_unique<EzrInputMcdpPropertyContainer>();
    case EzrIoPortChipKind::Ep:
    default:
        return std::make_unique<EzrInputEpPropertyContainer>();
    }
}

EzrInputVideoSettingsNode::EzrInputVideoSettingsNode(const char* name, QxPbFifoOutput* output, bool isOutput,
                                                     PropertyContainer* container, bool flag,
                                                     HdcpStrictInterface* extractor)
    : VideoSettingsNode(name, output, isOutput, container, flag), extractor_(extractor)
{
    // Walks the numeric range DpMaxLaneCount..DpConversion, so those fields must stay contiguous
    // in the container's numbering. A field the container does not hold yields null and is
    // skipped.
    for (unsigned field = Container::DpMaxLaneCount; field <= Container::DpConversion; ++field) {
        if (Property* property = container->property(field)) {
            property->setDescription(container->helpText(field));
        }
    }
    // A second pass hands the node the container's shared handles of the same fields, again
    // skipping absent ones.
    for (unsigned field = Container::DpMaxLaneCount; field <= Container::DpConversion; ++field) {
        if (const std::shared_ptr<Property>& property = container->shared(field)) {
            addProperty(property);
        }
    }
    // The dynamic type of the container, not the chip kind, decides whether the node gets the link
    // training method.
    if (dynamic_cast<EzrInputMcdpPropertyContainer*>(container) != nullptr) {
        addMethod(dpLinkTrainMethod());
    }
}

EzrInputVideoSettingsNode::~EzrInputVideoSettingsNode() = default;

// False when the container has no HdcpVersion enum. True only for the numeric value 3, so levels
// 0, 1 and 2 all count as not strict.
bool EzrInputVideoSettingsNode::isHdcpStrict() const
{
    PropertyEnum* level = container().enumField(Container::HdcpVersion);
    return level != nullptr && level->getNumericValue() == strictHdcpVersion;
}

void EzrInputVideoSettingsNode::handlePropertyChange(Property* changed)
{
    // Only a change of HdcpVersion reaches the extractor, and the value is re-read at that moment.
    // A change between two non-strict levels, such as 0 to 2, still sends false.
    if (extractor_ != nullptr && changed == container().property(Container::HdcpVersion)) {
        extractor_->setHdcpStrict(isHdcpStrict());
    }
    VideoSettingsNode::handlePropertyChange(changed);
}
