/*
 * Declares a board's audio status interface from one X-macro field list, which keeps the slot
 * order the same in every expansion, together with an update callback that receives the status
 * object.
 */
#pragma once

#include "rooms/VideoStatusInterface.hpp"

// The fields of a board's audio status (message type 84) in slot order.
#define ZR2S_AUDIO_STATUS_FIELDS(FIELD, BYTES)                                                               \
    FIELD(Connected, bool)                                                                                   \
    FIELD(SignalPresent, bool)                                                                               \
    FIELD(SamplingFreq, uint32_t)                                                                            \
    BYTES(ChSt)                                                                                              \
    BYTES(AudioIf)

class AudioStatusInterface {
public:
    virtual ~AudioStatusInterface() = default;
    virtual void clear() = 0;
    // ChSt and AudioIf come through BYTES, the other three fields through FIELD.
    ZR2S_AUDIO_STATUS_FIELDS(ZR2S_MEDIA_PURE_FIELD, ZR2S_MEDIA_PURE_BYTES)
};

class AudioStatusUpdateInterface {
public:
    virtual ~AudioStatusUpdateInterface() = default;
    virtual void update(AudioStatusInterface& status) = 0;
};
