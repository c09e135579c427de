/*
 * Mirrors one HDCP repeater report into six read-only properties: the KSV list as 31 text items,
 * plus depth, count and the three downstream flags. Fields the report lacks keep their earlier
 * values. The list and the count are the exception, because every update rewrites them.
 */
#include "boardlink/HdcpRepeaterNode.hpp"

#include <cstdio>

#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyList.hpp"

namespace {

// One item per KSV, 31 at most; a longer report shows only its first 31.
constexpr uint32_t listItems = 31;
// Ten characters hold the five KSV bytes at two hex digits each.
constexpr uint8_t itemLength = 10;

} // namespace

HdcpRepeaterNode::HdcpRepeaterNode()
    : Qx3Node("HDCPREPEATER"), ksvs_(std::make_shared<PropertyList>("Ksvs", listItems, itemLength)),
      depth_(std::make_shared<PropertyInteger>("Depth", 0)),
      ksvCount_(std::make_shared<PropertyInteger>("KsvCount", 0)),
      maxDevsExceeded_(std::make_shared<PropertyBool>("MaxDevsExceeded")),
      hdcp20RepeaterDownstream_(std::make_shared<PropertyBool>("Hdcp20RepeaterDownstream")),
      hdcp1DeviceDownstream_(std::make_shared<PropertyBool>("Hdcp1DeviceDownstream"))
{
    ksvs_->setDescription(
        "[*{<KSV>;}] List of the Key Selection Vectors collected from the connected sinks.");
    depth_->setDescription("[<depth>] Shows how many layers of repeaters are connected.");
    ksvCount_->setDescription(
        "[<count>] Shows the number of connected HDCP sinks or -1 if the limit is exceeded.");
    maxDevsExceeded_->setDescription(
        "[bool] True, if there are more than 31 sinks connected to the repeater.");
    hdcp20RepeaterDownstream_->setDescription(
        "[bool] True if there is a HDCP 2.0 repater connected to the device.");
    hdcp1DeviceDownstream_->setDescription(
        "[bool] True if there is a HDCP 1.x sink connected to the device.");
    // The node's users can read all six but can set none of them.
    for (Property* property :
         {static_cast<Property*>(ksvs_.get()), static_cast<Property*>(depth_.get()),
          static_cast<Property*>(ksvCount_.get()), static_cast<Property*>(maxDevsExceeded_.get()),
          static_cast<Property*>(hdcp20RepeaterDownstream_.get()),
          static_cast<Property*>(hdcp1DeviceDownstream_.get())}) {
        property->setReadOnly(true);
    }
    addProperty(ksvs_);
    addProperty(depth_);
    addProperty(ksvCount_);
    addProperty(maxDevsExceeded_);
    addProperty(hdcp20RepeaterDownstream_);
    addProperty(hdcp1DeviceDownstream_);
}

HdcpRepeaterNode::~HdcpRepeaterNode() = default;

void HdcpRepeaterNode::update(const HdcpRepeaterInterface& report)
{
    const uint32_t count = report.receiverIdCount();
    ksvs_->beginUpdate();
    for (uint32_t i = 0; i < listItems; ++i) {
        // Items past the report's count get this empty text, so a shorter report clears what a
        // longer one left behind.
        char text[16] = {};
        if (i < count) {
            const Ksv ksv = report.receiverId(i);
            // Example: the bytes 0A 1B 2C 3D 4E give the item 0A1B2C3D4E.
            std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X", ksv[0], ksv[1], ksv[2], ksv[3], ksv[4]);
        }
        ksvs_->setItem(i, text);
    }
    ksvs_->endUpdate();
    if (report.hasDepth()) {
        depth_->setValue(static_cast<int32_t>(report.depth()));
    }
    // Without a MaxDevsExceeded field, the count is shown as it is and the flag keeps its last
    // value. With the flag set, the count reads -1.
    if (!report.hasMaxDevsExceeded()) {
        ksvCount_->setValue(static_cast<int32_t>(count));
    } else {
        maxDevsExceeded_->setValue(report.maxDevsExceeded());
        ksvCount_->setValue(report.maxDevsExceeded() ? -1 : static_cast<int32_t>(count));
    }
    if (report.hasHdcp1DeviceDownstream()) {
        hdcp1DeviceDownstream_->setValue(report.hdcp1DeviceDownstream());
    }
    if (report.hasHdcp20RepeaterDownstream()) {
        hdcp20RepeaterDownstream_->setValue(report.hdcp20RepeaterDownstream());
    }
}
