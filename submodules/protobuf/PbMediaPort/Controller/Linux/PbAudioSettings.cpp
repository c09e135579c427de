/*
 * Implements the audio settings view. clear and send act on the whole message, and each
 * PbMediaFields macro line below expands into one field's has, get and set bodies against
 * message_.
 */
#include "PbMediaPort/Controller/Linux/PbAudioSettings.hpp"

#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbMediaFields.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

using PbMediaFields::bits;
using PbMediaFields::kIgnore;

void PbAudioSettings::clear()
{
    message_->Clear();
}

bool PbAudioSettings::send(QxPbFifoOutput& output) const
{
    return output.send(QxPbMessageType::AudioSettings, *message_);
}

// The audio mode setter stores only 0 to 3 and leaves the field as it was for any other number.
// The other fields are stored as given.
ZR2S_PB_ENUM(PbAudioSettings, AudioMode, audiomode, AudioSettingsMessage_AudioMode, bits(0, 3), kIgnore)
ZR2S_PB_PLAIN(PbAudioSettings, VolumeLeft, volumeleft, float)
ZR2S_PB_PLAIN(PbAudioSettings, VolumeRight, volumeright, float)
ZR2S_PB_PLAIN(PbAudioSettings, Balance, balance, int32_t)
ZR2S_PB_PLAIN(PbAudioSettings, Gain, gain, float)
ZR2S_PB_PLAIN(PbAudioSettings, Mute, mute, bool)
