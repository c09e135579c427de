#pragma once

#include <cstdint>
#include <memory>

#include "io/VideoSettingsNode.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyText.hpp"

class PropertyList;
class PropertyLoadSaveInteface;

// A bool that reads "1" or "0"; it takes "true", "false", "1" and "0" like every bool.
class VideoSettingsNode::PropertyBoolOneZero : public PropertyBool {
public:
    explicit PropertyBoolOneZero(const char* name) : PropertyBool(name) {}
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;
};

// The video settings a port has: 20 fields, each empty or a stored property made by the
// container's constructor, with their factory defaults and help texts. A chip's container
// derives from a default one and replaces, removes or adds fields; a replaced property goes
// when nothing else holds it. Lives as long as its port.
class VideoSettingsNode::PropertyContainer {
public:
    // The fields and the message field each one fills.
    enum Field : unsigned {
        Enable5V = 1,                   // enable5V: 1 on, 2 off
        ForcedSignalType = 2,           // forcedSignalType
        Conversion = 3,                 // conversion
        HdcpVersion = 4,                // hdcpMode
        InternalScrambling = 5,         // expectedScrambling
        InternalHdmi2TmdsClockRate = 6, // expectedTmdsClockRatio: 0 1/10, 1 1/40
        ForcedScrambling = 7,           // enableScrambling
        ForcedHdmi2TmdsClockRate = 8,   // enableHdmi2TmdsClockRatio
        Mute = 9,                       // mute
        EnableHpd = 10,                 // enableHpd
        EnableRecalculatingAviIfChecksum = 11,
        DpMaxLaneCount = 12,    // dpMaxLaneCount
        DpMaxLinkRate = 13,     // dpMaxLinkRate
        EnablePower = 14,       // dpOutPowerEnableRequest and DpOutEnablePower
        TpgMode = 15,           // dpTpgMode
        DpConversion = 16,      // dpConversion
        DpForcedMode = 17,      // DpOutForcedMode
        DpForcedLaneCount = 18, // DpOutForcedLaneCount
        DpForcedLinkRate = 19,  // DpOutForcedLinkRate
        DpForcedLaneLevel = 20, // DpOutForcedVoltageLevel, DpOutForcedPreemphasisLevel
    };
    static constexpr unsigned fieldCount = 20;

    PropertyContainer() = default;
    virtual ~PropertyContainer();
    PropertyContainer(const PropertyContainer&) = delete;
    PropertyContainer& operator=(const PropertyContainer&) = delete;

    // Null when the port has no such setting (or field is not 1-20).
    Property* property(unsigned field) const;
    const std::shared_ptr<Property>& shared(unsigned field) const;
    // The property seen as its kind; null when absent or of another kind.
    PropertyBool* boolField(unsigned field) const;
    PropertyEnum* enumField(unsigned field) const;
    PropertyList* listField(unsigned field) const;
    PropertyLoadSaveInteface* store(unsigned field) const;
    // The field that holds property; 0 for none.
    unsigned fieldOf(const Property* property) const;

    // The factory default of fields 1-16: a number, 0 or 1 for bools.
    virtual int32_t defaultValue(unsigned field) const;
    // The help text of fields 1-16; "" where the container has none.
    virtual const char* helpText(unsigned field) const;

protected:
    virtual int32_t defaultHdcpVersion() const = 0;

    // Each replaces what the field held.
    void makeBool(unsigned field, const char* name);
    void makeBoolOneZero(unsigned field, const char* name);
    // table must outlive the property.
    void makeEnum(unsigned field, const char* name, const PropertyEnum::Entry* table, uint32_t count);
    void makeList(unsigned field, const char* name, uint32_t itemCount, uint8_t itemLength);
    void remove(unsigned field);

private:
    struct Slot {
        std::shared_ptr<Property> property;
        PropertyBool* asBool = nullptr;
        PropertyEnum* asEnum = nullptr;
        PropertyList* asList = nullptr;
        PropertyLoadSaveInteface* store = nullptr;
    };
    const Slot* slot(unsigned field) const;

    Slot slots_[fieldCount + 1];
};

// An input's settings: signal type, HDCP level (2), mute, hot-plug, AVI checksum workaround
// and the two forced output modes.
class VideoSettingsNode::PropertyContainerDefaultInput : public PropertyContainer {
public:
    PropertyContainerDefaultInput();
    const char* helpText(unsigned field) const override;

protected:
    int32_t defaultHdcpVersion() const override { return 2; }
};

// An output's settings: 5 V, signal type, conversion, HDCP level (0), expected scrambling and
// clock ratio, forced scrambling and clock ratio, mute.
class VideoSettingsNode::PropertyContainerDefaultOutput : public PropertyContainer {
public:
    PropertyContainerDefaultOutput();
    const char* helpText(unsigned field) const override;

protected:
    int32_t defaultHdcpVersion() const override { return 0; }
};
