/*
 * Implements the video status interface on a received protobuf VideoStatusMessage that the object
 * points to but does not own. Each line below generates one field's accessors by expanding a
 * PbMediaFields macro of one of four kinds: plain fields keep the message type, narrow fields go
 * through uint16_t, enums take the nested message enum with a mask and a second value, and byte
 * fields carry raw strings. Listeners read status through those accessors. They use the header's
 * getMessage when they need the message itself. Clearing resets the shared message in place, so
 * every holder of the pointer sees the empty state.
 */
#include "PbMediaPort/Controller/Linux/PbVideoStatus.hpp"

#include "PbMediaPort/Controller/Linux/PbMediaFields.hpp"
#include "PbMediaPort/VideoStatusMessage.pb.h"

using PbMediaFields::bits;
using PbMediaFields::kClearOn15;
using PbMediaFields::kIgnore;

// Fixes the class name for fields whose type matches the message field.
#define PLAIN(Name, field, Type) ZR2S_PB_PLAIN(PbVideoStatus, Name, field, Type)
// Every narrow field in this file goes through uint16_t: the horizontal and vertical timing values
// and the DP clock recovery, symbol lock, swing and preemphasis values.
#define NARROW(Name, field) ZR2S_PB_NARROW(PbVideoStatus, Name, field, uint16_t)
// Prefixes the enum name with VideoStatusMessage_, protobuf's name for an enum nested in that
// message.
#define ENUM(Name, field, Type, accepted, other)                                                             \
    ZR2S_PB_ENUM(PbVideoStatus, Name, field, VideoStatusMessage_##Type, accepted, other)
// Used for the infoframe fields AviIf, VsIf and HdrIf and for DpReceiverCapability.
#define BYTES(Name, field) ZR2S_PB_BYTES(PbVideoStatus, Name, field)

// Empties the received message in place; the pointer stays valid.
void PbVideoStatus::clear()
{
    message_->Clear();
}

// Some enum masks OR in 1u << 15 (SignalType, ColorRange). ColorSpace instead passes kClearOn15 as
// its other value, and several enums pass kIgnore or 0 there.
PLAIN(PortHardwareIndex, porthardwareindex, uint32_t)
PLAIN(Connected, connected, bool)
PLAIN(SignalPresent, signalpresent, bool)
ENUM(SignalType, signaltype, SignalType, bits(1, 5) | 1u << 15, kIgnore)
PLAIN(IsDualLink, isduallink, bool)
PLAIN(ActiveX, activex, int32_t)
PLAIN(ActiveY, activey, int32_t)
PLAIN(TotalX, totalx, int32_t)
PLAIN(TotalY, totaly, int32_t)
PLAIN(PixelClock, pixelclock, float)
PLAIN(ColorDepth, colordepth, int32_t)
ENUM(ColorRange, colorrange, ColorRange, bits(0, 1) | 1u << 15, kIgnore)
ENUM(ColorSpace, colorspace, ColorSpace, bits(0, 3), kClearOn15)
PLAIN(EmbeddedAudioPresent, embeddedaudiopresent, bool)
ENUM(AviIfError, aviiferror, AviIfError, bits(0, 3), 0)
BYTES(AviIf, aviif)
BYTES(VsIf, vsif)
BYTES(HdrIf, hdrif)
PLAIN(ActiveHdcpVersion, activehdcpversion, uint32_t)
PLAIN(MaxSupportedHdcpVersion, maxsupportedhdcpversion, uint32_t)
ENUM(Scan, scan, Scan, bits(0, 1), kIgnore)
PLAIN(EnableScrambling, enablescrambling, bool)
ENUM(TmdsClockRatio, tmdsclockratio, TmdsBitClockRatio, bits(0, 1), kIgnore)
PLAIN(Channel0ErrorCount, channel0errorcount, uint32_t)
PLAIN(Channel1ErrorCount, channel1errorcount, uint32_t)
PLAIN(Channel2ErrorCount, channel2errorcount, uint32_t)
PLAIN(Hdcp2StreamType, hdcp2streamtype, uint32_t)
PLAIN(ScdcStatusFlags, scdcstatusflags, uint32_t)
PLAIN(RxChannel0ErrorCount, rxchannel0errorcount, uint32_t)
PLAIN(RxChannel1ErrorCount, rxchannel1errorcount, uint32_t)
PLAIN(RxChannel2ErrorCount, rxchannel2errorcount, uint32_t)
PLAIN(BchErrorCount, bcherrorcount, uint32_t)
ENUM(HdcpError, hdcperror, HdcpError, bits(1, 2), 0)
ENUM(DpLinkRate, dplinkrate, DpLinkRate, bits(0, 3), kIgnore)
ENUM(DpLaneCount, dplanecount, DpLaneCount, bits(0, 2) | 1u << 4, kIgnore)
ENUM(DpPower, dppower, DpPower, bits(1, 2), 0)
NARROW(HNumberOfTotalPixels, hnumberoftotalpixels)
NARROW(HNumberOfActivePixels, hnumberofactivepixels)
NARROW(HSyncPulseWidth, hsyncpulsewidth)
NARROW(HSyncBackPorch, hsyncbackporch)
NARROW(HSyncFrontPorch, hsyncfrontporch)
NARROW(HSyncFrequency, hsyncfrequency)
NARROW(HSyncPolarity, hsyncpolarity)
NARROW(VNumberOfTotalPixels, vnumberoftotalpixels)
NARROW(VNumberOfActivePixels, vnumberofactivepixels)
NARROW(VSyncPulseWidth, vsyncpulsewidth)
NARROW(VSyncBackPorch, vsyncbackporch)
NARROW(VSyncFrontPorch, vsyncfrontporch)
NARROW(VSyncFrequency, vsyncfrequency)
NARROW(VSyncPolarity, vsyncpolarity)
NARROW(DpClockRecovery, dpclockrecovery)
NARROW(DpSymbolLock, dpsymbollock)
NARROW(DpSwing, dpswing)
NARROW(DpPreemphasis, dppreemphasis)
BYTES(DpReceiverCapability, dpreceivercapability)
