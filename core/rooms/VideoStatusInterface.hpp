/*
 * Defines one port's video status as an abstract object accessed field by field, along with the
 * listener types that see it. The status list is an X-macro of 55 rows: 51 numbers or flags and 4
 * byte strings. The accessor macros turn each row into pure declarations for the interfaces or
 * override declarations for the implementing wrappers, so fields are named only in the list. A
 * status message is handed to each VideoStatusUpdateInterface added through
 * VideoStatusUpdaterListInterface::addUpdater. The settings header includes this one for the
 * accessor macros and ForwardLinkable.
 */
#pragma once

#include <cstdint>

#include "rooms/ForwardLinkable.hpp"

// The fields of a board's video status (message type 42) in slot order, as
// FIELD(Name, Type) for numbers and flags and BYTES(Name) for byte strings. Enumerations travel
// as their schema numbers; rows 37-54 are 16-bit through the interface.
#define ZR2S_VIDEO_STATUS_FIELDS(FIELD, BYTES)                                                               \
    FIELD(PortHardwareIndex, uint32_t)                                                                       \
    FIELD(Connected, bool)                                                                                   \
    FIELD(SignalPresent, bool)                                                                               \
    FIELD(SignalType, uint32_t)                                                                              \
    FIELD(IsDualLink, bool)                                                                                  \
    FIELD(ActiveX, int32_t)                                                                                  \
    FIELD(ActiveY, int32_t)                                                                                  \
    FIELD(TotalX, int32_t)                                                                                   \
    FIELD(TotalY, int32_t)                                                                                   \
    FIELD(PixelClock, float)                                                                                 \
    FIELD(ColorDepth, int32_t)                                                                               \
    FIELD(ColorRange, uint32_t)                                                                              \
    FIELD(ColorSpace, uint32_t)                                                                              \
    FIELD(EmbeddedAudioPresent, bool)                                                                        \
    FIELD(AviIfError, uint32_t)                                                                              \
    BYTES(AviIf)                                                                                             \
    BYTES(VsIf)                                                                                              \
    BYTES(HdrIf)                                                                                             \
    FIELD(ActiveHdcpVersion, uint32_t)                                                                       \
    FIELD(MaxSupportedHdcpVersion, uint32_t)                                                                 \
    FIELD(Scan, uint32_t)                                                                                    \
    FIELD(EnableScrambling, bool)                                                                            \
    FIELD(TmdsClockRatio, uint32_t)                                                                          \
    FIELD(Channel0ErrorCount, uint32_t)                                                                      \
    FIELD(Channel1ErrorCount, uint32_t)                                                                      \
    FIELD(Channel2ErrorCount, uint32_t)                                                                      \
    FIELD(Hdcp2StreamType, uint32_t)                                                                         \
    FIELD(ScdcStatusFlags, uint32_t)                                                                         \
    FIELD(RxChannel0ErrorCount, uint32_t)                                                                    \
    FIELD(RxChannel1ErrorCount, uint32_t)                                                                    \
    FIELD(RxChannel2ErrorCount, uint32_t)                                                                    \
    FIELD(BchErrorCount, uint32_t)                                                                           \
    FIELD(HdcpError, uint32_t)                                                                               \
    FIELD(DpLinkRate, uint32_t)                                                                              \
    FIELD(DpLaneCount, uint32_t)                                                                             \
    FIELD(DpPower, uint32_t)                                                                                 \
    FIELD(HNumberOfTotalPixels, uint16_t)                                                                    \
    FIELD(HNumberOfActivePixels, uint16_t)                                                                   \
    FIELD(HSyncPulseWidth, uint16_t)                                                                         \
    FIELD(HSyncBackPorch, uint16_t)                                                                          \
    FIELD(HSyncFrontPorch, uint16_t)                                                                         \
    FIELD(HSyncFrequency, uint16_t)                                                                          \
    FIELD(HSyncPolarity, uint16_t)                                                                           \
    FIELD(VNumberOfTotalPixels, uint16_t)                                                                    \
    FIELD(VNumberOfActivePixels, uint16_t)                                                                   \
    FIELD(VSyncPulseWidth, uint16_t)                                                                         \
    FIELD(VSyncBackPorch, uint16_t)                                                                          \
    FIELD(VSyncFrontPorch, uint16_t)                                                                         \
    FIELD(VSyncFrequency, uint16_t)                                                                          \
    FIELD(VSyncPolarity, uint16_t)                                                                           \
    FIELD(DpClockRecovery, uint16_t)                                                                         \
    FIELD(DpSymbolLock, uint16_t)                                                                            \
    FIELD(DpSwing, uint16_t)                                                                                 \
    FIELD(DpPreemphasis, uint16_t)                                                                           \
    BYTES(DpReceiverCapability)

// Pure accessors of one field, for the media interfaces.
#define ZR2S_MEDIA_PURE_FIELD(Name, Type)                                                                    \
    virtual bool has##Name() const = 0;                                                                      \
    virtual Type get##Name() const = 0;                                                                      \
    virtual void set##Name(Type value) = 0;
// A byte-string row gets a data getter, a size getter and a setter taking both: BYTES(AviIf) gives
// hasAviIf(), getAviIfData(), getAviIfSize() and setAviIf(data, size). Each macro ends every
// declaration with a semicolon, so list rows need no separators.
#define ZR2S_MEDIA_PURE_BYTES(Name)                                                                          \
    virtual bool has##Name() const = 0;                                                                      \
    virtual const uint8_t* get##Name##Data() const = 0;                                                      \
    virtual uint32_t get##Name##Size() const = 0;                                                            \
    virtual void set##Name(const uint8_t* data, uint32_t size) = 0;
// Their overrides, for the wrappers.
#define ZR2S_MEDIA_OVERRIDE_FIELD(Name, Type)                                                                \
    bool has##Name() const override;                                                                         \
    Type get##Name() const override;                                                                         \
    void set##Name(Type value) override;
// Mirrors the pure forms line for line. A wrapper declares all overrides with
// ZR2S_VIDEO_STATUS_FIELDS(ZR2S_MEDIA_OVERRIDE_FIELD, ZR2S_MEDIA_OVERRIDE_BYTES), so a new row
// makes it declare the new methods as well, and it then needs their definitions to link.
#define ZR2S_MEDIA_OVERRIDE_BYTES(Name)                                                                      \
    bool has##Name() const override;                                                                         \
    const uint8_t* get##Name##Data() const override;                                                         \
    uint32_t get##Name##Size() const override;                                                               \
    void set##Name(const uint8_t* data, uint32_t size) override;

// A port's video status as everything above the board link reads and completes it. An absent
// field reads as its schema default (an enumeration as its first listed number) with has
// false; setters of enumerations take only the schema's numbers (see the wrapper).
class VideoStatusInterface {
public:
    // Virtual, so a status object deleted through this interface runs its own destructor.
    virtual ~VideoStatusInterface() = default;
    // Declared beside the generated accessors rather than by the list, so adding a row leaves it
    // unchanged.
    virtual void clear() = 0;
    // With 51 number rows at three methods each and 4 byte rows at four, this adds 169 pure
    // methods; FIELD(PixelClock, float) becomes hasPixelClock(), getPixelClock() returning float
    // and setPixelClock(float). The list macro is defined before the accessor macros, which works
    // because it only expands here, where both are known.
    ZR2S_VIDEO_STATUS_FIELDS(ZR2S_MEDIA_PURE_FIELD, ZR2S_MEDIA_PURE_BYTES)
};

// A listener of one port's video status; called on the I/O thread for every status message.
// Every listener of a message gets the same view: what one writes, the later ones read.
class VideoStatusUpdateInterface : public ForwardLinkable {
public:
    // Virtual, so a listener deleted through this interface runs its own destructor.
    virtual ~VideoStatusUpdateInterface() = default;
    // Takes the status by non-const reference, so a listener may call the setters as well as the
    // getters.
    virtual void update(VideoStatusInterface& status) = 0;
};

// The listener list of one port's video status receiver. Listeners are not owned and must
// outlive the receiver's use of them.
class VideoStatusUpdaterListInterface {
public:
    // Virtual, so a list destroyed through this interface runs its own destructor.
    virtual ~VideoStatusUpdaterListInterface() = default;
    virtual void addUpdater(VideoStatusUpdateInterface* listener) = 0;
};
