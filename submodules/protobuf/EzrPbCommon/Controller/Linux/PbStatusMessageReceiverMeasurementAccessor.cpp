/*
 * Receives the board's status messages into one reused message and copies each present reading
 * into an atomic channel slot, converting voltages from hundredths of a volt to volts. accept
 * gives the parser the owned message only for the status type. received then updates the slots and
 * passes the parsed message to the callback, if one is set. readValue reads a slot without a lock,
 * so a reader sees each reading whole while the receiving thread writes.
 */
#include "EzrPbCommon/Controller/Linux/PbStatusMessageReceiverMeasurementAccessor.hpp"

#include <cstdio>

#include "EzrPbCommon/StatusMessage.pb.h"
#include "boardlink/QxPbMessageType.hpp"

PbStatusMessageReceiverMeasurementAccessor::PbStatusMessageReceiverMeasurementAccessor(bool isOutput,
                                                                                       unsigned portIndex)
    : message_(std::make_unique<StatusMessage>())
{
    // Builds the name from the direction and the one-based port number: isOutput false with
    // portIndex 0 gives "IN1". snprintf truncates anything longer than the 16-byte buffer.
    std::snprintf(sourceName_, sizeof sourceName_, "%s%u", isOutput ? "OUT" : "IN", portIndex + 1);
}

PbStatusMessageReceiverMeasurementAccessor::~PbStatusMessageReceiverMeasurementAccessor() = default;

bool PbStatusMessageReceiverMeasurementAccessor::accept(uint32_t type,
                                                        google::protobuf::MessageLite** message)
{
    // Any other type is left to other receivers; returning true hands the parser this object's own
    // message to fill.
    if (type != QxPbMessageType::Status) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbStatusMessageReceiverMeasurementAccessor::received(google::protobuf::MessageLite* message,
                                                          bool parsedOk)
{
    // Only the message handed out by accept is used, and only after a good parse; otherwise every
    // slot keeps its last reading.
    if (message != message_.get() || !parsedOk) {
        return;
    }
    const StatusMessage& status = *message_;
    // A field of 330 hundredths reads as 3.3f volts.
    auto volts = [](uint32_t hundredths) { return static_cast<float>(hundredths) / 100.0f; };
    if (status.has_temperature()) {
        // The temperature field is taken as whole degrees, with no scaling.
        readings_[0] = static_cast<float>(status.temperature());
    }
    if (status.has_hdmi5v()) {
        readings_[1] = volts(status.hdmi5v());
    }
    if (status.has_power5v()) {
        readings_[2] = volts(status.power5v());
    }
    if (status.has_power3v3()) {
        readings_[3] = volts(status.power3v3());
    }
    if (status.has_power1v3()) {
        readings_[4] = volts(status.power1v3());
        readings_[5] = volts(status.power1v3());
    }
    if (status.has_audio3v3()) {
        readings_[6] = volts(status.audio3v3());
    }
    if (status.has_power1v2()) {
        readings_[7] = volts(status.power1v2());
    }
    if (status.has_power1v1()) {
        readings_[8] = volts(status.power1v1());
    }
    if (status.has_power1v5()) {
        readings_[9] = volts(status.power1v5());
    }
    if (status.has_power2v5()) {
        readings_[10] = volts(status.power2v5());
    }
    if (status.has_dp3v3()) {
        readings_[11] = volts(status.dp3v3());
    }
    if (status.has_au3v3()) {
        readings_[12] = volts(status.au3v3());
    }
    // Runs after the slots are updated, so a callback that calls readValue sees this message's
    // readings.
    if (callback_ != nullptr) {
        callback_->onStatusMessage(status);
    }
}

float PbStatusMessageReceiverMeasurementAccessor::readValue(uint32_t channel)
{
    // Any channel from channelCount up reads 0.0 rather than indexing past the array.
    return channel < channelCount ? readings_[channel].load() : 0.0f;
}
