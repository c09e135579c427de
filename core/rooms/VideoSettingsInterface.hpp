/*
 * Declares one port's video settings as an abstract object, plus a hook for changing it. The field
 * list is an X-macro: VideoSettingsInterface expands it with the pure accessor macros from
 * VideoStatusInterface.hpp, so each row becomes a has, get and set method. Adding a row therefore
 * adds all three methods to every implementation. VideoSettingsUpdaterInterface receives such a
 * settings object to read or change in place.
 */
#pragma once

#include "rooms/VideoStatusInterface.hpp"

// The fields of a port's video settings (message type 96, both ways) in slot order; rows 25
// and 26 are 8-bit through the interface.
#define ZR2S_VIDEO_SETTINGS_FIELDS(FIELD, BYTES)                                                             \
    FIELD(PortHardwareIndex, uint32_t)                                                                       \
    FIELD(Enable5V, uint32_t)                                                                                \
    FIELD(ForcedSignalType, uint32_t)                                                                        \
    FIELD(Conversion, uint32_t)                                                                              \
    FIELD(HdcpMode, uint32_t)                                                                                \
    FIELD(ExpectedScrambling, bool)                                                                          \
    FIELD(ExpectedTmdsClockRatio, uint32_t)                                                                  \
    FIELD(EnableScrambling, uint32_t)                                                                        \
    FIELD(EnableHdmi2TmdsClockRatio, uint32_t)                                                               \
    FIELD(Mute, bool)                                                                                        \
    FIELD(EnableHpd, uint32_t)                                                                               \
    FIELD(ExpectedColorSpace, uint32_t)                                                                      \
    FIELD(Hdcp2StreamType, uint32_t)                                                                         \
    FIELD(CompressedAudio, bool)                                                                             \
    FIELD(EnableRecalculatingAviIfChecksum, bool)                                                            \
    FIELD(DpMaxLinkRate, uint32_t)                                                                           \
    FIELD(DpMaxLaneCount, uint32_t)                                                                          \
    FIELD(DpLinkTrainRequest, bool)                                                                          \
    FIELD(DpOutPowerEnableRequest, bool)                                                                     \
    FIELD(DpTpgMode, bool)                                                                                   \
    FIELD(DpConversion, uint32_t)                                                                            \
    FIELD(DpOutForcedMode, bool)                                                                             \
    FIELD(DpOutForcedLaneCount, uint32_t)                                                                    \
    FIELD(DpOutForcedLinkRate, uint32_t)                                                                     \
    FIELD(DpOutForcedVoltageLevel, uint8_t)                                                                  \
    FIELD(DpOutForcedPreemphasisLevel, uint8_t)                                                              \
    FIELD(DpOutEnablePower, bool)

// Its 27 rows give 81 pure accessors besides clear; no row uses BYTES, so every setting is a
// number or a flag.
class VideoSettingsInterface {
public:
    virtual ~VideoSettingsInterface() = default;
    virtual void clear() = 0;
    // FIELD(Mute, bool) expands to hasMute(), getMute() returning bool and setMute(bool); the two
    // 8-bit rows, such as DpOutForcedVoltageLevel, use uint8_t in both getter and setter.
    ZR2S_VIDEO_SETTINGS_FIELDS(ZR2S_MEDIA_PURE_FIELD, ZR2S_MEDIA_PURE_BYTES)
};

class VideoSettingsUpdaterInterface : public ForwardLinkable {
public:
    // Virtual, so an updater deleted through this interface runs its own destructor.
    virtual ~VideoSettingsUpdaterInterface() = default;
    // Takes the settings by non-const reference, so an updater may set fields as well as read
    // them.
    virtual void update(VideoSettingsInterface& settings) = 0;
};
