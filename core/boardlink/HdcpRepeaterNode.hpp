#pragma once

#include <memory>

#include "PbHdcpRepeater/Controller/Linux/PbHdcpRepeater.hpp"
#include "nodes/Qx3Node.hpp"

class PropertyBool;
class PropertyInteger;
class PropertyList;

// A port's node "HDCPREPEATER", read-only: on an output the board's last report, on an input
// the last view sent to its board.
class HdcpRepeaterNode : public Qx3Node, public HdcpRepeaterMessageUpdateInterface {
public:
    HdcpRepeaterNode();
    ~HdcpRepeaterNode() override;

    void update(const HdcpRepeaterInterface& report) override;

private:
    std::shared_ptr<PropertyList> ksvs_;
    std::shared_ptr<PropertyInteger> depth_;
    std::shared_ptr<PropertyInteger> ksvCount_;
    std::shared_ptr<PropertyBool> maxDevsExceeded_;
    std::shared_ptr<PropertyBool> hdcp20RepeaterDownstream_;
    std::shared_ptr<PropertyBool> hdcp1DeviceDownstream_;
};
