/*
 * Defines the property containers that say which video settings a port has and how each one is
 * stored. Namespace-scope tables supply the enum items, the factory defaults and the help texts.
 * Each container keeps a slot per field 1-20, indexed directly by field number. A slot holds the
 * owning pointer plus the same object seen as a bool, enum or list and as its load/save store. The
 * make functions fill a slot and the accessors read it back, giving null for an empty or
 * out-of-range field. The default input and output constructors choose which fields exist, and a
 * derived container's constructor runs after them, so it can replace or remove those fields.
 */
#include "io/VideoSettingsPropertyContainer.hpp"

#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyList.hpp"

namespace {

using Entry = PropertyEnum::Entry;
using Container = VideoSettingsNode::PropertyContainer;

// Static storage, so these tables outlive every enum property that makeEnum builds over them, as
// makeEnum requires.
const Entry signalTypes[] = {{0, "AUTO"}, {1, "DVI"}, {2, "HDMI"}};
const Entry conversions[] = {{0, "OFF"}, {1, "420"}, {2, "LEFT"}, {3, "RIGHT"}};
const Entry hdcpVersions[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}};
const Entry forceModes[] = {{0, "AUTO"}, {1, "ON"}, {2, "OFF"}};

// Fields 1-16; field 4 comes from defaultHdcpVersion.
constexpr int32_t baseDefaults[Container::DpConversion + 1] = {0, 1, 0, 0, -1, 0, 0, 0, 0,
                                                               0, 0, 0, 1, 0,  1, 0, 0};

// Indexed by field, so it covers fields 0-11. Slot 0 is never returned because helpText maps field
// 0 to "". Fields 12-20 also get "". The HdcpVersion entry is empty because both default
// containers answer it with their own direction's text.
const char* const baseHelp[Container::EnableRecalculatingAviIfChecksum + 1] = {
    nullptr,
    "[\"false\" | \"true\"] Enables/disables power 5V output",
    "[\"DVI\" | \"HDMI\" | \"AUTO\"] Sets the signal type of the video (AUTO=output matches input)",
    "[\"OFF\" | \"420\" | \"LEFT\" | \"RIGHT\"] Sets video splitter mode (OFF=no splitting, 420=converts to "
    "YCbCr 4:2:0, LEFT=outputs left side, RIGHT=outputs right side)",
    "",
    "[\"false\" | \"true\"] Sets the expected value of the internal scrambling",
    "[\"false\" | \"true\"] sets expected value of the internal TMDS clock rate",
    "[\"AUTO\" | \"ON\" | \"OFF\"] Sets the scrambling state for the outgoing signal (AUTO: output setting "
    "matches input)",
    "[\"AUTO\" | \"ON\" | \"OFF\"] Sets TMDS clock rate for the outgoing signal (AUTO: output setting "
    "matches "
    "input)",
    "[\"false\" | \"true\"] Sets video mute on the port - this property will be removed",
    "[\"AUTO\" | \"ON\" | \"OFF\"] Sets the HPD signal state (AUTO: state matches input 5V state)",
    "[\"false\" | \"true\"] Enables/disables workaround for malformed video caused by incorrect AVI "
    "InfoFrame "
    "checksum.",
};

const char* const inputHdcpHelp = "[\"0\" | \"1\" | \"2\" | \"3\"] Sets maximum enabled HDCP level (0=HDCP "
                                  "disabled, 1=HDCP 1.4, 2=HDCP 2.2, 3=HDCP 2.2 Strict)";
const char* const outputHdcpHelp =
    "[\"0\" | \"1\" | \"2\" | \"3\"] Sets required HDCP level (0=HDCP disabled, "
    "1=HDCP 1.4, 2=HDCP 2.2 type 0, 3=HDCP 2.2 type 1)";

// Element count taken from sizeof at compile time, so a table and its count passed to makeEnum
// cannot drift apart.
template <typename T> constexpr uint32_t countOf(const T& table)
{
    return static_cast<uint32_t>(sizeof table / sizeof table[0]);
}

} // namespace

// Needs room for one digit and the terminator. A null buffer or a size below 2 gives internalError
// and leaves the buffer untouched.
Qx3ErrorCode VideoSettingsNode::PropertyBoolOneZero::toString(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size < 2) {
        return Qx3Error::internalError;
    }
    buffer[0] = value() ? '1' : '0';
    buffer[1] = '\0';
    return Qx3Error::success;
}

VideoSettingsNode::PropertyContainer::~PropertyContainer() = default;

// slots_ has fieldCount + 1 entries so that field numbers index it directly; entry 0 is never
// filled.
const VideoSettingsNode::PropertyContainer::Slot*
VideoSettingsNode::PropertyContainer::slot(unsigned field) const
{
    return field >= 1 && field <= fieldCount ? &slots_[field] : nullptr;
}

Property* VideoSettingsNode::PropertyContainer::property(unsigned field) const
{
    const Slot* found = slot(field);
    return found != nullptr ? found->property.get() : nullptr;
}

// Returns a reference, so absent fields refer to a static empty pointer rather than a temporary
// that would dangle after the call.
const std::shared_ptr<Property>& VideoSettingsNode::PropertyContainer::shared(unsigned field) const
{
    static const std::shared_ptr<Property> none;
    const Slot* found = slot(field);
    return found != nullptr ? found->property : none;
}

// Only the make function of the matching kind sets asBool, asEnum or asList, so asking a field for
// the wrong kind gives null and never a miscast pointer.
PropertyBool* VideoSettingsNode::PropertyContainer::boolField(unsigned field) const
{
    const Slot* found = slot(field);
    return found != nullptr ? found->asBool : nullptr;
}

PropertyEnum* VideoSettingsNode::PropertyContainer::enumField(unsigned field) const
{
    const Slot* found = slot(field);
    return found != nullptr ? found->asEnum : nullptr;
}

PropertyList* VideoSettingsNode::PropertyContainer::listField(unsigned field) const
{
    const Slot* found = slot(field);
    return found != nullptr ? found->asList : nullptr;
}

PropertyLoadSaveInteface* VideoSettingsNode::PropertyContainer::store(unsigned field) const
{
    const Slot* found = slot(field);
    return found != nullptr ? found->store : nullptr;
}

unsigned VideoSettingsNode::PropertyContainer::fieldOf(const Property* property) const
{
    // Empty slots hold a null pointer, so without this check a null argument would match the first
    // empty field.
    if (property == nullptr) {
        return 0;
    }
    for (unsigned field = 1; field <= fieldCount; ++field) {
        if (slots_[field].property.get() == property) {
            return field;
        }
    }
    return 0;
}

// HdcpVersion defers to the subclass: 2 on inputs, 0 on outputs. Fields 17-20 and anything out of
// range give 0. For example, field 12 (DpMaxLaneCount) gives baseDefaults[12] = 1 and field 14
// (EnablePower) gives 1.
int32_t VideoSettingsNode::PropertyContainer::defaultValue(unsigned field) const
{
    if (field == HdcpVersion) {
        return defaultHdcpVersion();
    }
    return field >= 1 && field <= DpConversion ? baseDefaults[field] : 0;
}

const char* VideoSettingsNode::PropertyContainer::helpText(unsigned field) const
{
    return field >= 1 && field <= EnableRecalculatingAviIfChecksum ? baseHelp[field] : "";
}

// The one new object is stored as the owner, as the bool view and as the load/save store, with no
// enum or list view. Overwriting the slot drops only the container's reference to whatever it held
// before.
void VideoSettingsNode::PropertyContainer::makeBool(unsigned field, const char* name)
{
    auto made = std::make_shared<PropertyDatabaseContainer<PropertyBool>>(name);
    slots_[field] = {made, made.get(), nullptr, nullptr, made.get()};
}

// Stored as a bool view like makeBool, so code that reads or writes bools handles it unchanged;
// only its text form differs.
void VideoSettingsNode::PropertyContainer::makeBoolOneZero(unsigned field, const char* name)
{
    auto made = std::make_shared<PropertyDatabaseContainer<PropertyBoolOneZero>>(name);
    slots_[field] = {made, made.get(), nullptr, nullptr, made.get()};
}

void VideoSettingsNode::PropertyContainer::makeEnum(unsigned field, const char* name,
                                                    const PropertyEnum::Entry* table, uint32_t count)
{
    auto made = std::make_shared<PropertyDatabaseContainer<PropertyEnum>>(name, table, count);
    slots_[field] = {made, nullptr, made.get(), nullptr, made.get()};
}

void VideoSettingsNode::PropertyContainer::makeList(unsigned field, const char* name, uint32_t itemCount,
                                                    uint8_t itemLength)
{
    auto made = std::make_shared<PropertyDatabaseContainer<PropertyList>>(name, itemCount, itemLength);
    slots_[field] = {made, nullptr, nullptr, made.get(), made.get()};
}

// Out-of-range fields are ignored, and emptying the slot makes every accessor report the field as
// absent.
void VideoSettingsNode::PropertyContainer::remove(unsigned field)
{
    if (field >= 1 && field <= fieldCount) {
        slots_[field] = {};
    }
}

// Fields 1, 3, 5, 6 and 12-20 stay empty on inputs. Call order does not matter, since each call
// writes its own slot.
VideoSettingsNode::PropertyContainerDefaultInput::PropertyContainerDefaultInput()
{
    makeEnum(ForcedSignalType, "ForcedSignalType", signalTypes, countOf(signalTypes));
    makeEnum(HdcpVersion, "HdcpVersion", hdcpVersions, countOf(hdcpVersions));
    makeBool(Mute, "Mute");
    makeEnum(EnableHpd, "EnableHPD", forceModes, countOf(forceModes));
    makeBool(EnableRecalculatingAviIfChecksum, "EnableRecalculatingAviIfChecksum");
    makeEnum(ForcedScrambling, "ForcedScrambling", forceModes, countOf(forceModes));
    makeEnum(ForcedHdmi2TmdsClockRate, "ForcedHdmi2TmdsClockRate", forceModes, countOf(forceModes));
}

// Only HdcpVersion has direction-specific text; all other fields use the shared table.
const char* VideoSettingsNode::PropertyContainerDefaultInput::helpText(unsigned field) const
{
    return field == HdcpVersion ? inputHdcpHelp : PropertyContainer::helpText(field);
}

// Outputs leave fields 10-20 empty.
VideoSettingsNode::PropertyContainerDefaultOutput::PropertyContainerDefaultOutput()
{
    makeBool(Enable5V, "Enable5V");
    makeEnum(ForcedSignalType, "ForcedSignalType", signalTypes, countOf(signalTypes));
    makeEnum(Conversion, "Conversion", conversions, countOf(conversions));
    makeEnum(HdcpVersion, "HdcpVersion", hdcpVersions, countOf(hdcpVersions));
    makeBool(InternalScrambling, "InternalScrambling");
    makeBool(InternalHdmi2TmdsClockRate, "InternalHdmi2TmdsClockRate");
    makeEnum(ForcedScrambling, "ForcedScrambling", forceModes, countOf(forceModes));
    makeEnum(ForcedHdmi2TmdsClockRate, "ForcedHdmi2TmdsClockRate", forceModes, countOf(forceModes));
    makeBool(Mute, "Mute");
}

const char* VideoSettingsNode::PropertyContainerDefaultOutput::helpText(unsigned field) const
{
    return field == HdcpVersion ? outputHdcpHelp : PropertyContainer::helpText(field);
}
