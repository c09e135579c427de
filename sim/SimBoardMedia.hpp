#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SimBoardFeatures.hpp"
#include "SimMediaSignal.hpp"

class AudioSettingsMessage;
class AudioStatusMessage;
class FirmwareInfoMessage;
class StatusMessage;
class VideoSettingsMessage;
class VideoStatusMessage;

// The media side of one board port: the source plugged into it (on an output: the signal it
// transmits), the display on an output, the health readings and firmware identity it reports,
// and the video and audio settings the core sent it.
//
// It reports a video status (42) and an audio status (84) at each change of the world and a
// video status after each video settings message; an output reports its display's EDID (77),
// its receiver list (39) and the HDCP version the display supports. Video and audio settings
// are applied and the applied values read back (96: enable5V, the forced scrambling and clock
// ratio modes, mute and, on DisplayPort boards, the forced link values and the power; 47:
// audioMode); the forced DisplayPort values shape an output's link report, enable5V its 5 V
// reading. The world survives a reboot of the board, the applied settings do not.
//
// Used by SimBoardMcu under its mutex, like SimBoardFeatures.
class SimBoardMedia {
public:
    using Queue = SimBoardFeatures::Queue;
    // Sends a display's EDID file as the board does (type 77); the answer line.
    using EdidSender = std::function<std::string(const std::string& path)>;

    static constexpr unsigned maxReceivers = 127;

    SimBoardMedia(bool isOutput, unsigned portIndex);
    ~SimBoardMedia();
    SimBoardMedia(const SimBoardMedia&) = delete;
    SimBoardMedia& operator=(const SimBoardMedia&) = delete;

    void setDisplayPort(bool displayPort);
    // The board starts again: what it applied is gone.
    void reboot();

    // The commands, given the words after the port (SimControl.hpp); the answer line.
    std::string sourceCommand(bool plug, const std::vector<std::string>& words, const Queue& queue);
    std::string displayCommand(bool plug, const std::vector<std::string>& words, const Queue& queue,
                               const EdidSender& sendEdid);
    std::string statusCommand(const std::vector<std::string>& words, const Queue& queue);

    // 96 and 47 from the core: applied, read back and answered; false for other types.
    bool handle(uint32_t type, const google::protobuf::Message& message, const Queue& queue);
    // After the boot report: the display's EDID and receivers, then both statuses, when
    // anything is plugged.
    void reportWorld(const Queue& queue, const EdidSender& sendEdid);

    VideoStatusMessage videoStatus() const;
    AudioStatusMessage audioStatus() const;
    // The command's readings (and a disabled 5 V output) over the board's own in status.
    void fillStatus(StatusMessage& status) const;
    // The board's firmware identity with the command's fields over it.
    void fillFirmware(FirmwareInfoMessage& firmware) const;

private:
    struct Display {
        bool plugged = false;
        unsigned hdcp = 0;
        unsigned depth = 0;
        std::vector<std::string> receivers; // 5-byte KSVs
        std::string edidPath;
    };

    void sendStatuses(const Queue& queue) const;
    void sendReceivers(const Queue& queue) const;
    void fillDisplayPortLink(VideoStatusMessage& status) const;

    const bool isOutput_;
    const unsigned portIndex_;
    bool displayPort_ = false;
    bool sourcePlugged_ = false;
    SimSignal source_;
    Display display_;
    std::unique_ptr<StatusMessage> statusOverrides_;
    std::unique_ptr<FirmwareInfoMessage> firmwareOverrides_;
    std::unique_ptr<VideoSettingsMessage> applied_;
    std::unique_ptr<AudioSettingsMessage> appliedAudio_;
};
