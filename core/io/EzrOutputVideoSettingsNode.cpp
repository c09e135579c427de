/*
 * Builds the video settings node of an output port and the three per-chip setting containers it
 * can carry. createContainer picks the container by chip kind, and the node shows that container's
 * fields through the VideoSettingsNode base. The node adds its own "HdcpMode" enum, which never
 * goes to the board; instead it reaches the HDCP manager through setAlwaysEncrypt. The DisplayPort
 * container adds the forced-link fields and a per-SET validator that keeps the two lane levels
 * within their sum, and only a node built with that container gets "dpLinkTrain".
 * sendInitialSettings loads the mode inside the base's save batch and tells the manager only after
 * that batch has closed.
 */
#include "io/EzrOutputVideoSettingsNode.hpp"

#include <cstdio>
#include <cstdlib>

#include "io/EzrIoPort.hpp"
#include "io/HdcpSettingInterfaces.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertySaveBatch.hpp"

namespace {

using Entry = PropertyEnum::Entry;
using Container = VideoSettingsNode::PropertyContainer;

// Each entry pairs the numeric value with its text; the counts later passed with these tables (2,
// 2, 3, 3) match their sizes.
const Entry hdcpModes[] = {{0, "AUTO"}, {1, "ALWAYS"}};
const Entry siiConversions[] = {{0, "OFF"}, {4, "422"}};
const Entry laneCounts[] = {{1, "1"}, {2, "2"}, {4, "4"}};
const Entry linkRates[] = {{0, "RBR"}, {1, "HBR"}, {2, "HBR2"}};

// The number of AUTO; tellHdcpManager treats any other value of the mode as ALWAYS.
constexpr int32_t hdcpModeAuto = 0;
// Voltage and pre-emphasis level: each 0-3, together at most 3.
constexpr long maxLaneLevel = 3;

const char* const hdcpModeHelp =
    "[\"AUTO\" | \"ALWAYS\"] Set to ALWAYS to enable maximum possible encription all "
    "the time (e.g. encript originally unencrypted streams)";
const char* const siiConversionHelp =
    "[\"OFF\" | \"422\"] Sets video splitter mode (OFF=no splitting, 422=converts to YCbCr 4:2:2)";

// The per-SET check of the two lane levels. The list calls it for the items of one SET in
// order, under its own lock, so the first item's value is remembered for the second of the
// same SET only.
PropertyList::ItemValidator laneLevelValidator()
{
    // The shared long lives as long as the returned lambda and carries the first item's level to
    // the second; -1 means no valid first item in this SET.
    auto previous = std::make_shared<long>(-1);
    return [previous](char* item, uint32_t size, uint32_t offset) {
        // Offset 0 starts a new SET, so a level left from an earlier SET is forgotten before
        // anything is checked.
        if (offset == 0) {
            *previous = -1;
        }
        if (item == nullptr || item[0] == '\0') {
            return false;
        }
        char* end = nullptr;
        // Base 10 with trailing text allowed: "2x" parses as 2 and passes, and is then rewritten
        // as "2" below; leading spaces are skipped by strtol.
        const long level = std::strtol(item, &end, 10);
        if (end == item || level < 0 || level > maxLaneLevel) {
            return false;
        }
        // The second item needs a valid first one in the same SET and a sum of at most 3: "2" then
        // "1" passes, "2" then "2" fails.
        if (offset != 0 && (*previous < 0 || *previous + level > maxLaneLevel)) {
            return false;
        }
        // Normalises the item in place, so " 03" is stored as "3"; size bounds the write.
        std::snprintf(item, size, "%ld", level);
        *previous = level;
        return true;
    };
}

} // namespace

EzrOutputVideoSettingsNode::EzrOutputSiiPropertyContainer::EzrOutputSiiPropertyContainer()
{
    // Only two choices, OFF (0) and 422 (4).
    makeEnum(Conversion, "Conversion", siiConversions, 2);
}

const char* EzrOutputVideoSettingsNode::EzrOutputSiiPropertyContainer::helpText(unsigned field) const
{
    // Every field but Conversion keeps the default output help text.
    return field == Conversion ? siiConversionHelp : PropertyContainerDefaultOutput::helpText(field);
}

EzrOutputVideoSettingsNode::EzrDpOutputPropertyContainer::EzrDpOutputPropertyContainer()
{
    makeBool(EnablePower, "EnablePower");
    makeBool(DpForcedMode, "DpForcedMode");
    makeEnum(DpForcedLaneCount, "DpForcedLaneCount", laneCounts, 3);
    makeEnum(DpForcedLinkRate, "DpForcedLinkRate", linkRates, 3);
    makeList(DpForcedLaneLevel, "DpForcedLaneLevel", 2, 2);
    // Attached right after the list is made, so every SET of the levels goes through the sum
    // check.
    listField(DpForcedLaneLevel)->setItemValidator(laneLevelValidator());
    property(EnablePower)->setDescription("[true|false] Enables or disables 3v3 powrering on DP_PWR pin.");
    property(DpForcedMode)
        ->setDescription(
            "[false|true] Disables or enables forced mode where link parameters are set manually.");
    property(DpForcedLaneCount)->setDescription("[1|2|4] Sets the lane count in forced mode.");
    property(DpForcedLinkRate)
        ->setDescription("[RBR|HBR|HBR2] Sets the displayport link rate in forced mode.");
    property(DpForcedLaneLevel)
        ->setDescription("[<0|1|2|3>;<0|1|2|3>;] Forced voltage level and preemphasis level on main link "
                         "lanes.The sum of the two numbers cannot be greater than 3.");
}

std::unique_ptr<VideoSettingsNode::PropertyContainer>
EzrOutputVideoSettingsNode::createContainer(EzrIoPortChipKind kind)
{
    switch (kind) {
    case EzrIoPortChipKind::Sii:
        return std::make_unique<EzrOutputSiiPropertyContainer>();
    case EzrIoPortChipKind::Dp:
        return std::make_unique<EzrDpOutputPropertyContainer>();
    case EzrIoPortChipKind::Ep:
    // Ep and any other kind get the default output container.
    default:
        return std::make_unique<EzrOutputEpPropertyContainer>();
    }
}

// The base gets isOutput true and flag false, so it shows neither Mute nor the output's HDCP level
// and internal fields.
EzrOutputVideoSettingsNode::EzrOutputVideoSettingsNode(AlwaysEncryptInterface* hdcpManager, const char* name,
                                                       QxPbFifoOutput* output, PropertyContainer* container)
    : VideoSettingsNode(name, output, true, container, false), hdcpManager_(hdcpManager),
      hdcpMode_(std::make_shared<PropertyDatabaseContainer<PropertyEnum>>("HdcpMode", hdcpModes, 2))
{
    hdcpMode_->setDescription(hdcpModeHelp);
    addProperty(hdcpMode_);
    // Tests the container's real type: only DisplayPort outputs get the link-training method.
    if (dynamic_cast<EzrDpOutputPropertyContainer*>(container) != nullptr) {
        addMethod(dpLinkTrainMethod());
    }
}

EzrOutputVideoSettingsNode::~EzrOutputVideoSettingsNode() = default;

void EzrOutputVideoSettingsNode::tellHdcpManager()
{
    if (hdcpManager_ != nullptr) {
        // AUTO (0) clears always-encrypt and any other mode sets it; with no manager nothing
        // happens.
        hdcpManager_->setAlwaysEncrypt(hdcpMode_->getNumericValue() != hdcpModeAuto);
    }
}

void EzrOutputVideoSettingsNode::handlePropertyChange(Property* changed)
{
    // The mode is the HDCP manager's to act on: no message of the node's own.
    if (changed == hdcpMode_.get()) {
        // Returns before the base, which would otherwise treat the mode as a board setting.
        tellHdcpManager();
        return;
    }
    VideoSettingsNode::handlePropertyChange(changed);
}

void EzrOutputVideoSettingsNode::sendInitialSettings()
{
    {
        // The batch covers the mode's load or default and all of the base's loads, so they are
        // saved together; it ends at the closing brace, before the manager is told.
        PropertySaveBatch batch;
        // A mode never stored yet starts as AUTO, and that value is saved with the batch.
        if (hdcpMode_->load() == Qx3Error::notExists) {
            hdcpMode_->setNumericValue(hdcpModeAuto);
        }
        VideoSettingsNode::sendInitialSettings();
    }
    tellHdcpManager();
}

void EzrOutputVideoSettingsNode::onFactoryDefaults()
{
    // The base calls this after resetting the container's fields; the mode goes back to AUTO and
    // the manager is told at once.
    hdcpMode_->setNumericValue(hdcpModeAuto);
    tellHdcpManager();
}
