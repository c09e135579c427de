/*
 * Gives this device's answers to the QX2 query commands. Each answer is added to out. Identity,
 * serial number and versions come from the UidRecord singleton, and sizes and slot counts come
 * from the current frame descriptor. When the record or the frame is missing, the answer keeps its
 * prefix with an empty field or zero counts instead of failing. slotList is the one answer that
 * writes its lines straight to the message. The protocol, status and error list texts are fixed.
 */
#include "protocols/qx2/EzrQx2CommandExecutor.hpp"

#include <cstdint>
#include <cstring>

#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecord.hpp"
#include "protocols/qx2/Qx2ProtocolMessage.hpp"

namespace {

// Adds nothing when there is no record or the version read fails, so the answer is just its
// prefix, such as "FW:". Index 0 serves firmwareVersion and index 1 serves cpuFirmwareVersion.
void appendFirmwareVersion(String& out, uint8_t index)
{
    UidRecord* record = UidRecord::getInstance();
    if (record == nullptr) {
        return;
    }
    uint8_t version[8];
    if (record->getAdditionalFirmwareVersion(version, index) != ErrorCode::success) {
        return;
    }
    char text[UidRecord::firmwareVersionTextSize];
    UidRecord::formatFirmwareVersion(text, sizeof(text), version);
    out += text;
}

// The month, day, year and time the program was built: "Jun 26 2026 11:27:08".
const char* buildStamp()
{
    // Both macros are fixed when this file is compiled.
    return __DATE__ " " __TIME__;
}

} // namespace

void EzrQx2CommandExecutor::identity(String& out)
{
    // Zero-filled, so with no record the answer is just "I:".
    char name[UidRecord::productNameSize] = {};
    if (UidRecord* record = UidRecord::getInstance()) {
        record->getProductName(name, sizeof(name));
    }
    out += "I:";
    out += name;
}

void EzrQx2CommandExecutor::serialNumber(String& out)
{
    char serial[UidRecord::serialNumberSize] = {};
    if (UidRecord* record = UidRecord::getInstance()) {
        record->getProductSerialNumber(serial, sizeof(serial));
    }
    out += "SN:";
    out += serial;
}

void EzrQx2CommandExecutor::firmwareVersion(String& out)
{
    out += "FW:";
    appendFirmwareVersion(out, 0);
}

void EzrQx2CommandExecutor::buildTime(String& out)
{
    out += "Compiled: ";
    out += buildStamp();
}

void EzrQx2CommandExecutor::currentProtocol(String& out)
{
    out += "CURRENT PROTOCOL = #1";
}

void EzrQx2CommandExecutor::selectProtocol(String& out)
{
    out += "PROTOCOL #1 SELECTED!";
}

void EzrQx2CommandExecutor::size(String& out)
{
    const FrameDescriptor* frame = currentFrameDescriptor();
    // A missing frame answers "SIZE=0x0".
    const unsigned inputs = frame != nullptr ? frame->inputCount() : 0;
    const unsigned outputs = frame != nullptr ? frame->outputCount() : 0;
    out += String::fromFormat("SIZE=%ux%u", inputs, outputs);
}

void EzrQx2CommandExecutor::maxSlots(String& out)
{
    const FrameDescriptor* frame = currentFrameDescriptor();
    const unsigned inputs = frame != nullptr ? frame->inputCount() : 0;
    const unsigned outputs = frame != nullptr ? frame->outputCount() : 0;
    // Each count is divided by four, rounding up, and printed with two digits. For example, 18
    // inputs and 16 outputs give (18+3)/4=5 and (16+3)/4=4, so the answer is
    // "MAXSLOTS=IB:05,OB:04".
    out += String::fromFormat("MAXSLOTS=IB:%02u,OB:%02u", (inputs + 3) / 4, (outputs + 3) / 4);
}

void EzrQx2CommandExecutor::slotList(String&)
{
    char name[UidRecord::productNameSize] = {};
    char hardware[UidRecord::hwVersionTextSize] = {};
    if (UidRecord* record = UidRecord::getInstance()) {
        record->getProductName(name, sizeof(name));
        uint8_t version[4];
        if (record->getHwVersion(version) == ErrorCode::success) {
            // If the hardware version cannot be read, its text stays empty and the line ends with
            // "SL# 0 name ".
            UidRecord::formatHwVersion(hardware, sizeof(hardware), version);
        }
    }
    // out is not used: the slot list is two message lines, the slot line and the closing "SL END".
    getMessage()->addLine(String::fromFormat("SL# 0 %s %s", name, hardware));
    getMessage()->addLine(String("SL END"));
}

void EzrQx2CommandExecutor::cpuFirmwareVersion(String& out)
{
    out += "ZR-CPU2 FW:";
    appendFirmwareVersion(out, 1);
}

void EzrQx2CommandExecutor::status(String& out)
{
    out += "ST CPU 3.3V 5.00V 3.00V 5.00V";
}

void EzrQx2CommandExecutor::errorList(String& out)
{
    out += "ELIST#1 Warning Not implemented p:0 o:1";
}

String EzrQx2ControlInterface::getRoomName(ProtocolClient*)
{
    // The same room is named for every client.
    return String("MEDIA");
}
