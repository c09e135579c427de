#pragma once

#include <cstdint>
#include <memory>

#include "io/VideoStatusNode.hpp"
#include "nodes/PropertyList.hpp"

// The "VIDEO" node of a DisplayPort port: the base status plus link rate, lane count,
// connector power, sync timing and, on outputs, link training and receiver capability. Its own
// part of an update runs also after a clearing. The output-only properties are kept up to date
// on inputs too, only not registered there.
class DisplayPortVideoStatusNode : public VideoStatusNode {
public:
    // A list of numbers of at most 7 digits each.
    class PropertyIntList : public PropertyList {
    public:
        static constexpr uint8_t itemLength = 8;

        PropertyIntList(const char* name, uint32_t itemCount) : PropertyList(name, itemCount, itemLength) {}

        void setNumber(uint32_t index, uint32_t value);
    };

    DisplayPortVideoStatusNode(const char* name, bool isOutput);

    using VideoStatusNode::update;
    void update(const VideoStatusInterface& status) override;
    void clearSignalStatus() override;

private:
    void updateSync(const VideoStatusInterface& status);
    void setLaneBits(PropertyIntList& list, uint16_t bits);

    std::shared_ptr<PropertyEnum> dpLinkRate_;
    std::shared_ptr<PropertyEnum> dpLaneCount_;
    std::shared_ptr<PropertyEnum> dpPower_;
    std::shared_ptr<PropertyIntList> hsyncInfo_;
    std::shared_ptr<PropertyIntList> vsyncInfo_;
    std::shared_ptr<PropertyIntList> dpClockRecovery_;
    std::shared_ptr<PropertyIntList> dpSymbolLock_;
    std::shared_ptr<PropertyIntList> dpLaneLevel_;
    std::shared_ptr<PropertyBinary> dpReceiverCapability_;
    std::shared_ptr<PropertyList> rxTmdsErrorCounters_;
};
