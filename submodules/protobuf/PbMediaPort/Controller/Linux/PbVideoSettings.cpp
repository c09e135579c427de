/*
 * Implements the video settings interface on a protobuf VideoSettingsMessage that the object
 * points to but does not own, so callers that share the message see each other's changes. Each
 * field line below expands a shared PbMediaFields macro with this class, the accessor name, the
 * message field and its type, and enum fields also pass a mask and a second value. Callers fill
 * the fields through those accessors and then call send, which frames the whole message for a FIFO
 * output.
 */
#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"

#include "PbMediaPort/Controller/Linux/PbMediaFields.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

using PbMediaFields::bits;
using PbMediaFields::kIgnore;

// Fixes the class name so each plain field line needs only the accessor name, the message field
// and its type.
#define PLAIN(Name, field, Type) ZR2S_PB_PLAIN(PbVideoSettings, Name, field, Type)
// Prefixes the enum name with VideoSettingsMessage_, which is how protobuf names an enum nested in
// that message, so the field lines can use the short names such as ForceMode.
#define ENUM(Name, field, Type, accepted, other)                                                             \
    ZR2S_PB_ENUM(PbVideoSettings, Name, field, VideoSettingsMessage_##Type, accepted, other)

// Resets every field of the shared message, so the next send carries only fields set afterwards.
void PbVideoSettings::clear()
{
    message_->Clear();
}

// Serialises the whole message under the VideoSettings type tag; the result is whatever the output
// reports.
bool PbVideoSettings::send(QxPbFifoOutput& output) const
{
    return output.send(QxPbMessageType::VideoSettings, *message_);
}

// DpOutForcedLaneCount passes its mask as an explicit expression with bits 2 and 4 set, where the
// others use bits(). The two uint8_t fields call ZR2S_PB_NARROW directly because this file defines
// no NARROW wrapper.
PLAIN(PortHardwareIndex, porthardwareindex, uint32_t)
ENUM(Enable5V, enable5v, ForceMode, bits(1, 2), 0)
ENUM(ForcedSignalType, forcedsignaltype, ForcedSignalType, bits(1, 2), 0)
ENUM(Conversion, conversion, Conversion, bits(0, 4), kIgnore)
ENUM(HdcpMode, hdcpmode, HdcpMode, bits(0, 3), kIgnore)
PLAIN(ExpectedScrambling, expectedscrambling, bool)
ENUM(ExpectedTmdsClockRatio, expectedtmdsclockratio, TmdsBitClockRatio, bits(0, 1), kIgnore)
ENUM(EnableScrambling, enablescrambling, ForceMode, bits(1, 2), 0)
ENUM(EnableHdmi2TmdsClockRatio, enablehdmi2tmdsclockratio, ForceMode, bits(1, 2), 0)
PLAIN(Mute, mute, bool)
ENUM(EnableHpd, enablehpd, ForceMode, bits(1, 2), 0)
ENUM(ExpectedColorSpace, expectedcolorspace, ColorSpace, bits(0, 3), kIgnore)
PLAIN(Hdcp2StreamType, hdcp2streamtype, uint32_t)
PLAIN(CompressedAudio, compressedaudio, bool)
PLAIN(EnableRecalculatingAviIfChecksum, enablerecalculatingaviifchecksum, bool)
ENUM(DpMaxLinkRate, dpmaxlinkrate, DpMaxLinkRate, bits(1, 2), 0)
ENUM(DpMaxLaneCount, dpmaxlanecount, DpMaxLaneCount, bits(1, 2), 4)
PLAIN(DpLinkTrainRequest, dplinktrainrequest, bool)
PLAIN(DpOutPowerEnableRequest, dpoutpowerenablerequest, bool)
PLAIN(DpTpgMode, dptpgmode, bool)
ENUM(DpConversion, dpconversion, DpConversion, bits(1, 2), 0)
PLAIN(DpOutForcedMode, dpoutforcedmode, bool)
ENUM(DpOutForcedLaneCount, dpoutforcedlanecount, DpMaxLaneCount, 1u << 2 | 1u << 4, 1)
ENUM(DpOutForcedLinkRate, dpoutforcedlinkrate, DpMaxLinkRate, bits(1, 2), 0)
ZR2S_PB_NARROW(PbVideoSettings, DpOutForcedVoltageLevel, dpoutforcedvoltagelevel, uint8_t)
ZR2S_PB_NARROW(PbVideoSettings, DpOutForcedPreemphasisLevel, dpoutforcedpreemphasislevel, uint8_t)
PLAIN(DpOutEnablePower, dpoutenablepower, bool)
