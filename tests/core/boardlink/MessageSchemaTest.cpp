/*
 * Checks each board message's generated protobuf descriptor against a hand-written table of its
 * fields. For every field, the number, label, type and name are checked, and no field may carry an
 * explicit default. Each table row is looked up in the descriptor by field number, and the field
 * count of each message is compared as well. Together these catch a field that is renumbered,
 * relabelled, retyped, renamed, added or removed. Such a change alters the wire format that the
 * boards' firmware parses, while round trips through this program's own code would still pass. Two
 * helpers turn descriptor data into the strings the table uses.
 */
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "EzrPbCommon/PortSettingsMessage.pb.h"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "PbCec/CecMessage.pb.h"
#include "PbConsole/ConsoleMessage.pb.h"
#include "PbDebugProtocol/DebugProtocolRequest.pb.h"
#include "PbDebugProtocol/DebugProtocolResponse.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureCommandMessage.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureDataMessage.pb.h"
#include "PbEdid/EdidMessage.pb.h"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "PbLog/LogMessage.pb.h"
#include "PbLog/LogSettingsMessage.pb.h"
#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"

namespace {

// One expected field. The test looks it up by number, so the order of fields in the table does not
// matter.
struct Field {
    // The tag number as written on the wire; it is the key used to find the field in the
    // descriptor.
    int number;
    // One of the three strings labelOf can return: "required", "repeated" or "optional".
    const char* label;
    // A message-typed field would be compared by the message's full name, the same way typeOf
    // handles it.
    const char* type; // the scalar type, or the enumeration's full name
    // Compared exactly against the descriptor's name, case included, so DpOutForcedMode with its
    // capital D must stay as written.
    const char* name;
};

// One message under test: its generated descriptor together with the complete list of fields it
// must have.
struct Schema {
    // Comes from the generated static descriptor(), so it points at the compiled-in schema and is
    // never null for a linked message type.
    const google::protobuf::Descriptor* descriptor;
    // Lists every field the message must have, because the test also compares the total field
    // count against this list.
    std::vector<Field> fields;
};

// Turns a field's label into the table's wording. Required and repeated are matched explicitly,
// and every other label falls through to "optional".
const char* labelOf(const google::protobuf::FieldDescriptor& field)
{
    switch (field.label()) {
    case google::protobuf::FieldDescriptor::LABEL_REQUIRED:
        return "required";
    case google::protobuf::FieldDescriptor::LABEL_REPEATED:
        return "repeated";
    // LABEL_OPTIONAL lands here, and so would any label the switch does not name.
    default:
        return "optional";
    }
}

// Gives a field's type as the table writes it, checking an enumeration first, then a nested
// message, and otherwise the scalar type name.
std::string typeOf(const google::protobuf::FieldDescriptor& field)
{
    // An enum field is reported by the enum's full name, so it cannot be mistaken for its int32
    // wire type and a swap between two enumerations is noticed.
    if (field.enum_type() != nullptr) {
        // full_name includes the enclosing message, for example BootConfigMessage.Status, and
        // would include a package if one were declared, in which case every enum row would stop
        // matching.
        return field.enum_type()->full_name();
    }
    if (field.message_type() != nullptr) {
        return field.message_type()->full_name();
    }
    // TypeName gives the protobuf spelling, such as "uint32", "bytes" or "float", which is why the
    // table uses those words.
    return google::protobuf::FieldDescriptor::TypeName(field.type());
}

// Every board message as the boards' firmware defines it: a wrong field number, label or type
// changes the bytes on the wire while the round trips through our own code still pass.
const std::vector<Schema>& schemas()
{
    // Built once, on first use, as a function-local static; its initialization is thread-safe
    // under the language rules. There is one entry per message type. Gaps in numbering are written
    // into the table: AudioStatusMessage lists 1, 2, 3, 5, 6, 7 and 8. Its count of 7 must then
    // equal field_count, and each of those seven numbers must be found, so a field numbered 4
    // cannot exist. Any such gap must keep matching the descriptor's real numbering, or the lookup
    // for the missing number fails.
    static const std::vector<Schema> table = {
        {BootConfigMessage::descriptor(),
         {
             {1, "optional", "bool", "isOutput"},
             {2, "optional", "bool", "isHdmi"},
             {3, "optional", "bool", "hasAudio"},
             {4, "optional", "uint32", "cardHwVersion"},
             {5, "optional", "bool", "isHdcpRepeater"},
             {6, "optional", "bool", "isBootConfigRequest"},
             {7, "optional", "bool", "isNewFw"},
             {8, "optional", "bool", "isSiiFwUpdateNeeded"},
             {9, "optional", "bool", "isDpPort"},
             {10, "optional", "bool", "isDpFwUpdateNeeded"},
             {11, "optional", "bool", "isBootDone"},
             {12, "optional", "uint32", "fwUpdateProgress"},
             {13, "optional", "uint32", "protocolVersion"},
             {14, "optional", "bool", "isInTestMode"},
             {15, "optional", "bytes", "firmwareStm32Hash"},
             {16, "optional", "bytes", "firmwareSii9396Hash"},
             {17, "optional", "bytes", "firmwareMcdpHash"},
             {18, "optional", "bytes", "firmwareTelvaraHash"},
             {19, "optional", "bool", "siiUpdated"},
             {20, "optional", "bool", "mcdpUpdated"},
             {21, "optional", "bool", "asicUpdated"},
             {22, "optional", "BootConfigMessage.Status", "fwUpdateStatus"},
             {23, "optional", "string", "fwUpdateErrorReason"},
             {24, "optional", "bool", "ack"},
         }},
        {StatusMessage::descriptor(),
         {
             {1, "optional", "int32", "temperature"},
             {2, "optional", "uint32", "hdmi5V"},
             {3, "optional", "uint32", "power5V"},
             {4, "optional", "uint32", "power3V3"},
             {5, "optional", "uint32", "power1V3"},
             {6, "optional", "uint32", "audio3V3"},
             {7, "optional", "uint32", "power1V2"},
             {8, "optional", "uint32", "asicHealthStatus"},
             {9, "optional", "uint32", "power1v1"},
             {10, "optional", "uint32", "power1v5"},
             {11, "optional", "uint32", "power2v5"},
             {12, "optional", "uint32", "dp3v3"},
             {13, "optional", "uint32", "au3v3"},
             {14, "optional", "uint32", "asicFirmwareVersion"},
         }},
        {TestLoopMessage::descriptor(),
         {
             {1, "required", "uint32", "sequenceNumber"},
             {2, "required", "bool", "hadErrorOnReceive"},
             {3, "required", "bytes", "data"},
         }},
        {PortSettingsMessage::descriptor(),
         {
             {1, "optional", "bool", "standby"},
         }},
        {FirmwareInfoMessage::descriptor(),
         {
             {1, "optional", "string", "firmwareVersion"},
             {2, "optional", "string", "firmwareName"},
             {3, "optional", "string", "dateOfRelease"},
             {4, "optional", "string", "timeOfRelease"},
             {5, "optional", "uint32", "armccVersion"},
             {6, "optional", "uint32", "gnucVersion"},
             {7, "optional", "uint32", "rlarmVersion"},
             {8, "optional", "uint32", "periphLibVersion"},
             {9, "optional", "uint32", "cmsisVersion"},
             {10, "optional", "uint32", "optimiseLevel"},
             {11, "optional", "uint32", "optimiseSpace"},
         }},
        {VideoStatusMessage::descriptor(),
         {
             {1, "optional", "bool", "connected"},
             {2, "optional", "bool", "signalPresent"},
             {3, "optional", "VideoStatusMessage.SignalType", "signalType"},
             {4, "optional", "bool", "isDualLink"},
             {5, "optional", "int32", "activeX"},
             {6, "optional", "int32", "activeY"},
             {7, "optional", "int32", "totalX"},
             {8, "optional", "int32", "totalY"},
             {9, "optional", "float", "pixelClock"},
             {10, "optional", "int32", "colorDepth"},
             {11, "optional", "VideoStatusMessage.ColorRange", "colorRange"},
             {12, "optional", "VideoStatusMessage.ColorSpace", "colorSpace"},
             {13, "optional", "bool", "embeddedAudioPresent"},
             {14, "optional", "bytes", "aviIf"},
             {15, "optional", "bytes", "vsIf"},
             {16, "optional", "uint32", "activeHdcpVersion"},
             {17, "optional", "uint32", "maxSupportedHdcpVersion"},
             {18, "optional", "VideoStatusMessage.Scan", "scan"},
             {19, "optional", "bool", "enableScrambling"},
             {20, "optional", "VideoStatusMessage.TmdsBitClockRatio", "tmdsClockRatio"},
             {21, "optional", "uint32", "channel0ErrorCount"},
             {22, "optional", "uint32", "channel1ErrorCount"},
             {23, "optional", "uint32", "channel2ErrorCount"},
             {24, "optional", "uint32", "portHardwareIndex"},
             {25, "optional", "uint32", "hdcp2StreamType"},
             {26, "optional", "uint32", "scdcStatusFlags"},
             {27, "optional", "int32", "frontPorchHoriz"},
             {28, "optional", "int32", "syncWidthHoriz"},
             {29, "optional", "int32", "backPorchHoriz"},
             {30, "optional", "int32", "frontPorchVert"},
             {31, "optional", "int32", "syncWidthVert"},
             {32, "optional", "int32", "backPorchVert"},
             {33, "optional", "uint32", "rxChannel0ErrorCount"},
             {34, "optional", "uint32", "rxChannel1ErrorCount"},
             {35, "optional", "uint32", "rxChannel2ErrorCount"},
             {36, "optional", "uint32", "bchErrorCount"},
             {37, "optional", "bytes", "hdrIf"},
             {38, "optional", "VideoStatusMessage.HdcpError", "hdcpError"},
             {39, "optional", "float", "bandwidthGbps"},
             {40, "optional", "VideoStatusMessage.DpLinkRate", "dpLinkRate"},
             {41, "optional", "VideoStatusMessage.DpLaneCount", "dpLaneCount"},
             {42, "optional", "VideoStatusMessage.DpPower", "dpPower"},
             {43, "optional", "uint32", "hNumberOfTotalPixels"},
             {44, "optional", "uint32", "hNumberOfActivePixels"},
             {45, "optional", "uint32", "hSyncPulseWidth"},
             {46, "optional", "uint32", "hSyncBackPorch"},
             {47, "optional", "uint32", "hSyncFrontPorch"},
             {48, "optional", "uint32", "hSyncFrequency"},
             {49, "optional", "uint32", "hSyncPolarity"},
             {50, "optional", "uint32", "vNumberOfTotalPixels"},
             {51, "optional", "uint32", "vNumberOfActivePixels"},
             {52, "optional", "uint32", "vSyncPulseWidth"},
             {53, "optional", "uint32", "vSyncBackPorch"},
             {54, "optional", "uint32", "vSyncFrontPorch"},
             {55, "optional", "uint32", "vSyncFrequency"},
             {56, "optional", "uint32", "vSyncPolarity"},
             {57, "optional", "uint32", "dpClockRecovery"},
             {58, "optional", "uint32", "dpSymbolLock"},
             {59, "optional", "uint32", "dpSwing"},
             {60, "optional", "uint32", "dpPreemphasis"},
             {61, "optional", "bytes", "dpReceiverCapability"},
             {62, "optional", "bytes", "vsIf2"},
             {63, "optional", "bytes", "vsIf3"},
             {64, "optional", "bytes", "vsIf4"},
             {65, "optional", "VideoStatusMessage.AviIfError", "aviIfError"},
         }},
        {VideoSettingsMessage::descriptor(),
         {
             {1, "optional", "VideoSettingsMessage.ForceMode", "enable5V"},
             {2, "optional", "VideoSettingsMessage.ForcedSignalType", "forcedSignalType"},
             {3, "optional", "VideoSettingsMessage.Conversion", "conversion"},
             {4, "optional", "VideoSettingsMessage.HdcpMode", "hdcpMode"},
             {5, "optional", "bool", "expectedScrambling"},
             {6, "optional", "VideoSettingsMessage.TmdsBitClockRatio", "expectedTmdsClockRatio"},
             {7, "optional", "VideoSettingsMessage.ForceMode", "enableScrambling"},
             {8, "optional", "VideoSettingsMessage.ForceMode", "enableHdmi2TmdsClockRatio"},
             {9, "optional", "bool", "mute"},
             {10, "optional", "VideoSettingsMessage.ForceMode", "enableHpd"},
             {11, "optional", "uint32", "hdcp2StreamType"},
             {12, "optional", "uint32", "portHardwareIndex"},
             {13, "optional", "VideoSettingsMessage.ColorSpace", "expectedColorSpace"},
             {14, "optional", "VideoSettingsMessage.DpMaxLinkRate", "dpMaxLinkRate"},
             {15, "optional", "VideoSettingsMessage.DpMaxLaneCount", "dpMaxLaneCount"},
             {16, "optional", "bool", "dpLinkTrainRequest"},
             {17, "optional", "bool", "dpOutPowerEnableRequest"},
             {18, "optional", "bool", "dpTpgMode"},
             {19, "optional", "VideoSettingsMessage.DpConversion", "dpConversion"},
             {20, "optional", "bool", "DpOutForcedMode"},
             {21, "optional", "VideoSettingsMessage.DpMaxLaneCount", "DpOutForcedLaneCount"},
             {22, "optional", "VideoSettingsMessage.DpMaxLinkRate", "DpOutForcedLinkRate"},
             {23, "optional", "uint32", "DpOutForcedVoltageLevel"},
             {24, "optional", "uint32", "DpOutForcedPreemphasisLevel"},
             {25, "optional", "bool", "DpOutEnablePower"},
             {26, "optional", "bool", "compressedAudio"},
             {27, "optional", "bool", "enableRecalculatingAviIfChecksum"},
         }},
        {AudioStatusMessage::descriptor(),
         {
             {1, "optional", "bool", "connected"},
             {2, "optional", "bool", "signalPresent"},
             {3, "optional", "AudioStatusMessage.SignalType", "signalType"},
             {5, "optional", "AudioStatusMessage.SamplingFreq", "samplingFreq"},
             {6, "optional", "bytes", "chSt"},
             {7, "optional", "bytes", "audioIf"},
             {8, "optional", "AudioStatusMessage.DataChannelCount", "dataChannelCount"},
         }},
        {AudioSettingsMessage::descriptor(),
         {
             {1, "optional", "AudioSettingsMessage.AudioMode", "audioMode"},
             {2, "optional", "float", "volumeLeft"},
             {3, "optional", "float", "volumeRight"},
             {4, "optional", "int32", "balance"},
             {5, "optional", "float", "gain"},
             {6, "optional", "bool", "mute"},
         }},
        {LogMessage::descriptor(),
         {
             {1, "required", "LogMessage.Level", "level"},
             {2, "required", "string", "tag"},
             {3, "required", "string", "message"},
             {4, "required", "int32", "parameter"},
             {5, "optional", "uint32", "linkRegister"},
             {6, "optional", "uint32", "stackPointer"},
             {7, "optional", "LogMessage.Level", "minLevel"},
         }},
        {LogSettingsMessage::descriptor(),
         {
             {1, "optional", "LogSettingsMessage.Level", "minLevel"},
         }},
        {EdidMessage::descriptor(),
         {
             {1, "required", "bytes", "edid"},
             {2, "optional", "uint32", "portHardwareIndex"},
             {3, "optional", "bytes", "displayId"},
         }},
        {HdcpRepeaterMessage::descriptor(),
         {
             {1, "repeated", "bytes", "receiverIdList"},
             {2, "optional", "uint32", "depth"},
             {3, "optional", "bool", "maxDevsExceeded"},
             {4, "optional", "bool", "hdcp20RepeaterDownstream"},
             {5, "optional", "bool", "hdcp1DeviceDownstream"},
         }},
        {DisplayportAuxCaptureCommandMessage::descriptor(),
         {
             {1, "required", "DisplayportAuxCaptureCommandMessage.Command", "auxCommand"},
         }},
        {DisplayportAuxCaptureDataMessage::descriptor(),
         {
             {1, "required", "bytes", "auxData"},
         }},
        {UartControlMessage::descriptor(),
         {
             {1, "optional", "UartControlMessage.UartAccessMode", "accessMode"},
             {2, "optional", "uint32", "baudRate"},
             {3, "optional", "uint32", "dataBits"},
             {4, "optional", "uint32", "stopBits"},
             {5, "optional", "uint32", "parity"},
             {6, "optional", "uint32", "fifoSpace"},
         }},
        {UartDataMessage::descriptor(),
         {
             {1, "required", "bytes", "data"},
         }},
        {CecMessage::descriptor(),
         {
             {1, "required", "uint32", "opcode"},
             {2, "optional", "bytes", "parameters"},
             {3, "optional", "uint32", "address"},
             {4, "optional", "CecMessage.Status", "status"},
         }},
        {DebugProtocolRequest::descriptor(),
         {
             {1, "required", "DebugProtocolRequest.Command", "command"},
             {2, "optional", "uint32", "cardNumber"},
             {3, "optional", "uint32", "chipNumber"},
             {4, "optional", "uint32", "address"},
             {5, "optional", "uint32", "registerAddress"},
             {6, "optional", "uint32", "length"},
             {7, "optional", "bytes", "content"},
         }},
        {DebugProtocolResponse::descriptor(),
         {
             {1, "required", "DebugProtocolResponse.Status", "status"},
             {2, "optional", "bytes", "result"},
         }},
        {ConsoleMessage::descriptor(),
         {
             {1, "required", "string", "content"},
             {2, "optional", "bool", "enable"},
         }},
    };
    // Returns a reference to the static table, so repeated calls during the test neither copy nor
    // rebuild it.
    return table;
}

// A single test walks every message and field, and each failure names the message, field and
// number involved.
TEST(BoardMessageSchemas, EveryFieldHasItsNumberLabelTypeAndName)
{
    // Guards the table itself: removing or duplicating an entry changes the count of 21 and fails
    // here before any field is checked.
    ASSERT_EQ(schemas().size(), 21u);
    for (const Schema& schema : schemas()) {
        const google::protobuf::Descriptor& message = *schema.descriptor;
        // Attaches the message's full name to every failure below, since the field-level messages
        // name only the field.
        SCOPED_TRACE(message.full_name());
        // The count check, combined with every listed number being found, means the descriptor has
        // exactly the listed fields, as long as no number appears twice in one entry.
        EXPECT_EQ(message.field_count(), static_cast<int>(schema.fields.size())) << "no field more or less";
        for (const Field& expected : schema.fields) {
            // The lookup is by number, the value that actually goes on the wire, and the name and
            // other attributes are then checked against the field found.
            const google::protobuf::FieldDescriptor* field = message.FindFieldByNumber(expected.number);
            // ASSERT stops this test at a missing number, because every check after it would
            // dereference the null pointer.
            ASSERT_NE(field, nullptr) << expected.name << " = " << expected.number;
            EXPECT_EQ(field->name(), expected.name) << expected.number;
            // EXPECT_STREQ compares the text, since labelOf returns pointers to literals that need
            // not share an address with the table's.
            EXPECT_STREQ(labelOf(*field), expected.label) << expected.name;
            // For enum fields this checks which enumeration is used, not just that the field is an
            // enum.
            EXPECT_EQ(typeOf(*field), expected.type) << expected.name;
            // An explicit default changes the value a reader sees for an absent field, so the
            // firmware and this program could disagree even though the bytes on the wire are
            // identical.
            EXPECT_FALSE(field->has_default_value()) << expected.name;
        }
    }
}

} // namespace
