#pragma once

#include <cstdint>
#include <vector>

#include "UidImageBuilder.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"
#include "rooms/PresetNode.hpp"
#include "rooms/RoomNameNode.hpp"

// The QX2 product executor's answers that change nothing, on an 8x8 frame with the record of
// Qx2Record; shared by the executor's own tests and the end-to-end ones.

struct Qx2Exchange {
    const char* request;
    const char* answer;
};

inline constexpr Qx2Exchange kQx2Queries[] = {
    {"{I}", "(I:ZR2-8x8)\r\n"},
    {"{i}", "(I:ZR2-8x8)\r\n"},
    {"{S}", "(SN:SN123456)\r\n"},
    {"{F}", "(FW:1.2.3b4)\r\n"},
    {"{FC}", "(ZR-CPU2 FW:)\r\n"},
    {"{getsize}", "(SIZE=8x8)\r\n"},
    {"{MAXSLOTS=?}", "(MAXSLOTS=IB:02,OB:02)\r\n"},
    {"{IS}", "(SL# 0 ZR2-8x8 )\r\n(SL END)\r\n"},
    {"{P_?}", "(CURRENT PROTOCOL = #1)\r\n"},
    {"{P_1}", "(PROTOCOL #1 SELECTED!)\r\n"},
    {"{ST}", "(ST CPU 3.3V 5.00V 3.00V 5.00V)\r\n"},
    {"{ELIST=?}", "(ELIST#1 Warning Not implemented p:0 o:1)\r\n"},
    {"{TI=x}", "(TI=0)\r\n"},
    {"{ti=1}", "()\r\n"},
    {"{}", "()\r\n"},
    {"{X}", "()\r\n"},
    {"{PS}", "(PS 00000000,00000000)\r\n"},
    {"{9@1}", "(ERR01)\r\n"},
    {"{1@9}", "(ERR02)\r\n"},
    {"{1@0}", "(ERR02)\r\n"},
    {"{5@X}", "()\r\n"},
    {"{?0}", "(ERR02)\r\n"},
    {"{#9}", "(ERR02)\r\n"},
    {"{%Nothing}", "(ERR04)\r\n"},
};

// The product record the answers above name: no main-board version and firmware 1.2.3b4.
inline std::vector<uint8_t> qx2RecordImage()
{
    UidImageFields fields;
    fields.productName = "ZR2-8x8";
    fields.productSerialNumber = "SN123456";
    fields.hwVersion = {};
    fields.firmwareVersions[0] = firmwareEntry(1, 2, 3, 4);
    return buildUidImage(fields);
}

// That record over its image in memory.
struct Qx2Record {
    std::vector<uint8_t> image = qx2RecordImage();
    MemoryMappedRandomAccessStorage storage{image.data(), static_cast<uint32_t>(image.size())};
    UidRecord record{&storage};
};

// Records the preset "Morning" of the room's video layer with output 3 fed by input 2, then
// takes that connection away again, so that a recall of the preset is seen on output 3.
inline void recordMorningPreset(RoomNameNode& room, LogicalCrosspoint& video)
{
    ASSERT_EQ(0u, video.connect(String("I2:O3")));
    ASSERT_EQ(0u, room.getPresetNode()->createPreset("Morning", {"VIDEO"}));
    ASSERT_EQ(0u, video.switchMulti(String(";;0;;;;;;"), true));
}

// Whether the physical output is fed by the physical input.
inline bool feeds(PhysicalCrosspoint& crosspoint, uint16_t input, uint16_t output)
{
    const PhysicalPort* destination = crosspoint.getPort(PortDirection::Output, output, 0);
    for (const PhysicalPort* source : crosspoint.getSourcesOf(destination)) {
        if (source->getDirection() == PortDirection::Input && source->getNumber() == input) {
            return true;
        }
    }
    return false;
}
