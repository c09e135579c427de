#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "boardlink/QxPbInterfaces.hpp"
#include "hardware/health/AnalogMeasurementAccessInterface.hpp"

class StatusMessage;

// The board's health readings (type 52) as measurement channels 0-12: the temperature in
// whole degrees, the voltages in hundredths of a volt. A channel keeps its last reading while
// messages come without its field.
class PbStatusMessageReceiverMeasurementAccessor : public QxPbMessageReceiveInterface,
                                                   public AnalogMeasurementAccessInterface {
public:
    static constexpr uint32_t channelCount = 13;

    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void onStatusMessage(const StatusMessage& message) = 0;
    };

    // The source name is "OUT" or "IN" followed by portIndex + 1.
    PbStatusMessageReceiverMeasurementAccessor(bool isOutput, unsigned portIndex);
    ~PbStatusMessageReceiverMeasurementAccessor() override;

    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;
    // 0.0 for a channel beyond 12.
    float readValue(uint32_t channel) override;
    uint32_t getChannelCount() override { return 7; }
    const char* getSourceName() override { return sourceName_; }
    // Not owned; set before the link runs.
    void setCallback(Callback* callback) { callback_ = callback; }

private:
    // Read by the health timer while the I/O thread writes: each reading whole.
    std::atomic<float> readings_[channelCount] = {};
    std::unique_ptr<StatusMessage> message_;
    Callback* callback_ = nullptr;
    char sourceName_[16] = {};
};
