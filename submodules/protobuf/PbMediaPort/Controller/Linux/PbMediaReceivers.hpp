#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbAudioSettings.hpp"
#include "PbMediaPort/Controller/Linux/PbAudioStatus.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"
#include "PbMediaPort/Controller/Linux/PbVideoStatus.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "boardlink/QxPbInterfaces.hpp"
#include "boardlink/QxPbMessageType.hpp"

class Log;

// Logs, once per field, an enumeration number that the schema does not list (the parse keeps
// it out of the field, so listeners read the field as absent).
class PbUnknownEnumReporter {
public:
    // Not owned; null logs nothing. label names the port in the line ("PORT_I3").
    void setLog(Log* log, std::string label);
    void check(const google::protobuf::Message& message);

private:
    Log* log_ = nullptr;
    std::string label_;
    std::bitset<128> logged_;
};

// One media message type of one port: the relay parses into the receiver's own message, the
// receiver hands every listener, in registration order, the same view of it. Listeners are
// not owned and are all added before the I/O thread starts.
template <class Message, class View, class Listener, uint32_t Type>
class PbMediaReceiver : public QxPbMessageReceiveInterface {
public:
    void addListener(Listener* listener) { listeners_.push_back(listener); }
    void reportUnknownEnums(Log* log, std::string label) { unknown_.setLog(log, std::move(label)); }

    bool accept(uint32_t type, google::protobuf::MessageLite** message) override
    {
        if (type != Type) {
            return false;
        }
        *message = &message_;
        return true;
    }

    void received(google::protobuf::MessageLite* message, bool parsedOk) override
    {
        if (message != &message_ || !parsedOk) {
            return;
        }
        unknown_.check(message_);
        View view(&message_);
        for (Listener* listener : listeners_) {
            listener->update(view);
        }
    }

    size_t listenerCount() const { return listeners_.size(); }
    // Null past the end.
    Listener* listenerAt(size_t index) const
    {
        return index < listeners_.size() ? listeners_[index] : nullptr;
    }

private:
    Message message_;
    std::vector<Listener*> listeners_;
    PbUnknownEnumReporter unknown_;
};

class PbVideoStatusReceiver
    : public PbMediaReceiver<VideoStatusMessage, PbVideoStatus, VideoStatusUpdateInterface,
                             QxPbMessageType::VideoStatus>,
      public VideoStatusUpdaterListInterface {
public:
    void addUpdater(VideoStatusUpdateInterface* listener) override { addListener(listener); }
};

class PbAudioStatusReceiver
    : public PbMediaReceiver<AudioStatusMessage, PbAudioStatus, AudioStatusUpdateInterface,
                             QxPbMessageType::AudioStatus> {
public:
    void addUpdater(AudioStatusUpdateInterface* listener) { addListener(listener); }
};

class PbVideoSettingsReceiver
    : public PbMediaReceiver<VideoSettingsMessage, PbVideoSettings, VideoSettingsUpdaterInterface,
                             QxPbMessageType::VideoSettings> {
public:
    void addUpdater(VideoSettingsUpdaterInterface* listener) { addListener(listener); }
};

class PbAudioSettingsReceiver
    : public PbMediaReceiver<AudioSettingsMessage, PbAudioSettings, AudioSettingsUpdaterInterface,
                             QxPbMessageType::AudioSettings> {
public:
    void addUpdater(AudioSettingsUpdaterInterface* listener) { addListener(listener); }
};
