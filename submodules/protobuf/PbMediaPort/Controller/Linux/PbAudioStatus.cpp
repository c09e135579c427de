/*
 * Implements the audio status view with PbMediaFields macros, one has, get and set group per
 * field.
 */
#include "PbMediaPort/Controller/Linux/PbAudioStatus.hpp"

#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbMediaFields.hpp"

using PbMediaFields::bits;
using PbMediaFields::kIgnore;

void PbAudioStatus::clear()
{
    message_->Clear();
}

// The sampling frequency setter below accepts 0 to 10 and 15 and ignores other numbers.
ZR2S_PB_PLAIN(PbAudioStatus, Connected, connected, bool)
ZR2S_PB_PLAIN(PbAudioStatus, SignalPresent, signalpresent, bool)
ZR2S_PB_ENUM(PbAudioStatus, SamplingFreq, samplingfreq, AudioStatusMessage_SamplingFreq,
             bits(0, 10) | 1u << 15, kIgnore)
ZR2S_PB_BYTES(PbAudioStatus, ChSt, chst)
ZR2S_PB_BYTES(PbAudioStatus, AudioIf, audioif)
