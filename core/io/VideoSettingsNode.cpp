/*
 * Maps a port's video setting properties to VideoSettings messages for the board, and maps the
 * board's DisplayPort forced-link values back. The constructor shows the container fields that fit
 * the port's direction and flag. handlePropertyChange sends a message holding just the changed
 * field. sendInitialSettings loads every stored field, defaults those never stored, and sends all
 * of them in one message; update writes the reported forced-link values back into the properties.
 * factoryDefaults resets the user fields and then calls the onFactoryDefaults hook.
 */
#include "io/VideoSettingsNode.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "io/VideoSettingsPropertyContainer.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertySaveBatch.hpp"

namespace {

using Container = VideoSettingsNode::PropertyContainer;

// enable5V's ForceMode numbers.
constexpr uint32_t forceEnabled = 1;
constexpr uint32_t forceDisabled = 2;
// The DisplayPort output's forced link defaults: 4 lanes at HBR2.
constexpr int32_t forcedLaneCountDefault = 4;
// Lane count 4 and link rate 2 are the numbers of "4" and "HBR2" in the DisplayPort output's
// enums.
constexpr int32_t forcedLinkRateDefault = 2;

// fillField passes the container's bool view of the field, and only in the cases of bool fields.
bool boolOf(PropertyBool* property)
{
    return property->value();
}

} // namespace

VideoSettingsNode::VideoSettingsNode(const char* name, QxPbFifoOutput* output, bool isOutput,
                                     PropertyContainer* container, bool flag)
    : Qx3Node(name), factoryDefaults_(std::make_shared<ObjectMethod<VideoSettingsNode>>(
                         "factoryDefaults", this, &VideoSettingsNode::factoryDefaults, 0)),
      dpLinkTrain_(std::make_shared<ObjectMethod<VideoSettingsNode>>("dpLinkTrain", this,
                                                                     &VideoSettingsNode::dpLinkTrain, 0)),
      container_(container), output_(output), isOutput_(isOutput)
{
    // Descriptions go to every field in this range that the container has, whether or not it is
    // shown.
    for (unsigned field = Container::Enable5V; field <= Container::EnableRecalculatingAviIfChecksum;
         ++field) {
        if (Property* property = container_->property(field)) {
            property->setDescription(container_->helpText(field));
        }
    }
    auto show = [this](unsigned field) {
        // A field the container lacks gives a null pointer and is skipped, so one list of fields
        // serves every container.
        if (const std::shared_ptr<Property>& property = container_->shared(field)) {
            addProperty(property);
        }
    };
    show(Container::ForcedSignalType);
    // The flag adds Mute on both sides, and on outputs also the HDCP level and the two internal
    // fields.
    if (flag) {
        show(Container::Mute);
    }
    if (!isOutput_) {
        for (unsigned field :
             {Container::HdcpVersion, Container::EnableHpd, Container::EnableRecalculatingAviIfChecksum}) {
            show(field);
        }
    } else {
        for (unsigned field :
             {Container::Conversion, Container::Enable5V, Container::ForcedHdmi2TmdsClockRate,
              Container::ForcedScrambling, Container::EnablePower, Container::DpForcedMode,
              Container::DpForcedLaneCount, Container::DpForcedLinkRate, Container::DpForcedLaneLevel}) {
            show(field);
        }
        if (flag) {
            for (unsigned field : {Container::HdcpVersion, Container::InternalScrambling,
                                   Container::InternalHdmi2TmdsClockRate}) {
                show(field);
            }
        }
    }
    addMethod(factoryDefaults_);
}

VideoSettingsNode::~VideoSettingsNode() = default;

void VideoSettingsNode::send(PbVideoSettings& message)
{
    // A message the board's queue has no room for is dropped; the setting keeps its value.
    if (output_ != nullptr) {
        (void)message.send(*output_);
    }
}

// Each case uses the view that fits its field's kind; number() is only called in enum cases.
void VideoSettingsNode::fillField(PbVideoSettings& message, unsigned field)
{
    PropertyBool* flag = container_->boolField(field);
    PropertyEnum* choice = container_->enumField(field);
    const auto number = [choice] { return static_cast<uint32_t>(choice->getNumericValue()); };
    switch (field) {
    case Container::Enable5V:
        // Enable5V goes out as a ForceMode: true becomes 1 and false becomes 2.
        message.setEnable5V(boolOf(flag) ? forceEnabled : forceDisabled);
        break;
    case Container::ForcedSignalType:
        message.setForcedSignalType(number());
        break;
    case Container::Conversion:
        message.setConversion(number());
        break;
    case Container::HdcpVersion:
        message.setHdcpMode(number());
        break;
    case Container::InternalScrambling:
        message.setExpectedScrambling(boolOf(flag));
        break;
    case Container::InternalHdmi2TmdsClockRate:
        message.setExpectedTmdsClockRatio(boolOf(flag) ? 1 : 0);
        break;
    case Container::ForcedScrambling:
        message.setEnableScrambling(number());
        break;
    case Container::ForcedHdmi2TmdsClockRate:
        message.setEnableHdmi2TmdsClockRatio(number());
        break;
    case Container::Mute:
        message.setMute(boolOf(flag));
        break;
    case Container::EnableHpd:
        message.setEnableHpd(number());
        break;
    case Container::EnableRecalculatingAviIfChecksum:
        message.setEnableRecalculatingAviIfChecksum(boolOf(flag));
        break;
    case Container::DpMaxLaneCount:
        message.setDpMaxLaneCount(number());
        break;
    case Container::DpMaxLinkRate:
        message.setDpMaxLinkRate(number());
        break;
    // Power sets both the request and the enable field.
    case Container::EnablePower:
        message.setDpOutPowerEnableRequest(boolOf(flag));
        message.setDpOutEnablePower(boolOf(flag));
        break;
    case Container::TpgMode:
        message.setDpTpgMode(boolOf(flag));
        break;
    case Container::DpConversion:
        message.setDpConversion(number());
        break;
    case Container::DpForcedMode:
        message.setDpOutForcedMode(boolOf(flag));
        break;
    case Container::DpForcedLaneCount:
        message.setDpOutForcedLaneCount(number());
        break;
    case Container::DpForcedLinkRate:
        message.setDpOutForcedLinkRate(number());
        break;
    case Container::DpForcedLaneLevel: {
        PropertyList* levels = container_->listField(field);
        int level = 0;
        // Each level goes out only if its item parses, so an empty item leaves that message field
        // unset.
        if (getListItemNumber(*levels, 0, level) == 0) {
            message.setDpOutForcedVoltageLevel(static_cast<uint8_t>(level));
        }
        if (getListItemNumber(*levels, 1, level) == 0) {
            message.setDpOutForcedPreemphasisLevel(static_cast<uint8_t>(level));
        }
        break;
    }
    default:
        break;
    }
}

void VideoSettingsNode::handlePropertyChange(Property* changed)
{
    VideoSettingsMessage message;
    PbVideoSettings view(&message);
    // clear starts with no field set, so only what fillField or handleOtherProperty sets is sent.
    view.clear();
    // 0 means the property is not one of the container's; handleOtherProperty then decides, and
    // false means nothing is sent.
    const unsigned field = container_->fieldOf(changed);
    if (field != 0) {
        fillField(view, field);
    } else if (!handleOtherProperty(view, changed)) {
        return;
    }
    send(view);
}

bool VideoSettingsNode::handleOtherProperty(PbVideoSettings&, Property*)
{
    // The base has no properties of its own beyond the container's.
    return false;
}

void VideoSettingsNode::sendAllSettings()
{
    VideoSettingsMessage message;
    PbVideoSettings view(&message);
    view.clear();
    // Fields run from 1 to fieldCount; those the container lacks are skipped.
    for (unsigned field = 1; field <= Container::fieldCount; ++field) {
        if (container_->property(field) != nullptr) {
            fillField(view, field);
        }
    }
    send(view);
}

void VideoSettingsNode::sendInitialSettings()
{
    // The loads and the defaults of what is not stored yet cost one write of the database.
    PropertySaveBatch batch;
    loadSettings();
    sendAllSettings();
}

void VideoSettingsNode::applyLoadDefault(unsigned field)
{
    // Relies on field order: fields up to DpConversion take the container's defaults, and the
    // forced-link fields after it take the fixed defaults below.
    if (field <= Container::DpConversion) {
        applyFactoryDefault(field);
        return;
    }
    switch (field) {
    case Container::DpForcedMode:
        container_->boolField(field)->setValue(false);
        break;
    case Container::DpForcedLaneCount:
        container_->enumField(field)->setNumericValue(forcedLaneCountDefault);
        break;
    case Container::DpForcedLinkRate:
        container_->enumField(field)->setNumericValue(forcedLinkRateDefault);
        break;
    case Container::DpForcedLaneLevel: {
        // Both items in one change: one save, one message.
        PropertyList* levels = container_->listField(field);
        // The bracket makes both zeros one change, which gives one save and one message.
        levels->beginUpdate();
        setListItemNumber(*levels, 0, 0);
        setListItemNumber(*levels, 1, 0);
        levels->endUpdate();
        break;
    }
    default:
        break;
    }
}

void VideoSettingsNode::applyFactoryDefault(unsigned field)
{
    // A field that is neither bool nor enum, such as the lane-level list, is left as it is.
    if (PropertyBool* flag = container_->boolField(field)) {
        flag->setValue(container_->defaultValue(field) != 0);
    } else if (PropertyEnum* choice = container_->enumField(field)) {
        choice->setNumericValue(container_->defaultValue(field));
    }
}

void VideoSettingsNode::loadSettings()
{
    for (unsigned field = 1; field <= Container::fieldCount; ++field) {
        PropertyLoadSaveInteface* stored = container_->store(field);
        // A field the node does not show has no key: its load fails and it keeps its value.
        if (stored != nullptr && stored->load() == Qx3Error::notExists) {
            // Only a missing key applies a default; any other load error keeps the current value.
            applyLoadDefault(field);
        }
    }
}

// Hook for derived nodes, run at the end of factoryDefaults.
void VideoSettingsNode::onFactoryDefaults()
{
}

Qx3ErrorCode VideoSettingsNode::factoryDefaults(ArgumentList&, char*, uint32_t)
{
    if (!isOutput_) {
        applyFactoryDefault(Container::EnableHpd);
        applyFactoryDefault(Container::EnableRecalculatingAviIfChecksum);
    } else {
        applyFactoryDefault(Container::Enable5V);
        applyFactoryDefault(Container::InternalScrambling);
        applyFactoryDefault(Container::InternalHdmi2TmdsClockRate);
    }
    applyFactoryDefault(Container::ForcedSignalType);
    applyFactoryDefault(Container::Conversion);
    // An output's HDCP level belongs to its HDCP manager.
    if (!isOutput_) {
        applyFactoryDefault(Container::HdcpVersion);
    }
    // Skips the two input fields that inputs already reset above and that outputs never reset;
    // forced-link fields after DpConversion are not reset, and fields the container lacks are
    // untouched.
    for (unsigned field = Container::ForcedScrambling; field <= Container::DpConversion; ++field) {
        if (field != Container::EnableHpd && field != Container::EnableRecalculatingAviIfChecksum) {
            applyFactoryDefault(field);
        }
    }
    onFactoryDefaults();
    return Qx3Error::success;
}

Qx3ErrorCode VideoSettingsNode::dpLinkTrain(ArgumentList&, char*, uint32_t)
{
    VideoSettingsMessage message;
    PbVideoSettings view(&message);
    view.clear();
    // The message carries only the link-training request.
    view.setDpLinkTrainRequest(true);
    send(view);
    return Qx3Error::success;
}

void VideoSettingsNode::update(VideoSettingsInterface& message)
{
    // Each forced-link field is written only when the message has it and the container has the
    // property.
    if (message.hasDpOutForcedMode()) {
        if (PropertyBool* forced = container_->boolField(Container::DpForcedMode)) {
            forced->setValue(message.getDpOutForcedMode());
        }
    }
    if (message.hasDpOutForcedLaneCount()) {
        if (PropertyEnum* lanes = container_->enumField(Container::DpForcedLaneCount)) {
            // The board's number is set as sent, with no check against the enum's entries.
            lanes->setNumericValue(static_cast<int32_t>(message.getDpOutForcedLaneCount()));
        }
    }
    if (message.hasDpOutForcedLinkRate()) {
        if (PropertyEnum* rate = container_->enumField(Container::DpForcedLinkRate)) {
            rate->setNumericValue(static_cast<int32_t>(message.getDpOutForcedLinkRate()));
        }
    }
    PropertyList* levels = container_->listField(Container::DpForcedLaneLevel);
    // Non-DisplayPort containers have no level list, and a message with neither level changes
    // nothing.
    if (levels == nullptr ||
        (!message.hasDpOutForcedVoltageLevel() && !message.hasDpOutForcedPreemphasisLevel())) {
        return;
    }
    // Both levels in one change: one save and one message back, never a half pair.
    levels->beginUpdate();
    if (message.hasDpOutForcedVoltageLevel()) {
        setListItemNumber(*levels, 0, message.getDpOutForcedVoltageLevel());
    }
    if (message.hasDpOutForcedPreemphasisLevel()) {
        setListItemNumber(*levels, 1, message.getDpOutForcedPreemphasisLevel());
    }
    levels->endUpdate();
}

int VideoSettingsNode::setListItemNumber(PropertyList& list, uint32_t index, int value)
{
    // 12 bytes hold any int: "-2147483648" is 11 characters plus the terminator.
    char text[12];
    std::snprintf(text, sizeof text, "%d", value);
    return list.setItem(index, text);
}

int VideoSettingsNode::getListItemNumber(PropertyList& list, uint32_t index, int& value)
{
    char text[13] = {};
    if (list.getItem(index, text, sizeof text) != 0) {
        return -1;
    }
    char* end = nullptr;
    // errno is cleared first so that ERANGE from strtol is seen; the range check then rejects a
    // long that does not fit an int.
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || parsed < INT_MIN || parsed > INT_MAX) {
        return -1;
    }
    value = static_cast<int>(parsed);
    return 0;
}
