/*
 * Declares a port's audio settings interface from one field list used as an X-macro, so every
 * expansion of the list sees the fields in the same slot order, together with an updater that is
 * handed a settings object.
 */
#pragma once

#include "rooms/VideoStatusInterface.hpp"

// The fields of a port's audio settings (message type 47, both ways) in slot order.
#define ZR2S_AUDIO_SETTINGS_FIELDS(FIELD, BYTES)                                                             \
    FIELD(AudioMode, uint32_t)                                                                               \
    FIELD(VolumeLeft, float)                                                                                 \
    FIELD(VolumeRight, float)                                                                                \
    FIELD(Balance, int32_t)                                                                                  \
    FIELD(Gain, float)                                                                                       \
    FIELD(Mute, bool)

class AudioSettingsInterface {
public:
    virtual ~AudioSettingsInterface() = default;
    virtual void clear() = 0;
    // Expands the list with the pure macros from VideoStatusInterface.hpp; this list has only
    // FIELD entries and no BYTES ones.
    ZR2S_AUDIO_SETTINGS_FIELDS(ZR2S_MEDIA_PURE_FIELD, ZR2S_MEDIA_PURE_BYTES)
};

class AudioSettingsUpdaterInterface {
public:
    virtual ~AudioSettingsUpdaterInterface() = default;
    // Receives the settings object through the AudioSettingsInterface methods, so it works with
    // any implementation.
    virtual void update(AudioSettingsInterface& settings) = 0;
};
