/*
 * Declares the DisplayPort AUX capture data and command views, the command transmitter and the
 * data receiver. Views wrap messages they do not own. The transmitter turns startRecording or
 * stopRecording into a command message. The receiver owns the data message the parser fills and
 * fans out each good parse to its updaters.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boardlink/QxPbInterfaces.hpp"

class DisplayportAuxCaptureCommandMessage;
class DisplayportAuxCaptureDataMessage;
class QxPbFifoOutput;

class DisplayportAuxCaptureDataInterface {
public:
    virtual ~DisplayportAuxCaptureDataInterface() = default;
    virtual const uint8_t* auxData() const = 0;
    virtual uint32_t auxDataLength() const = 0;
    virtual void setAuxData(const uint8_t* bytes, uint32_t length) = 0;
};

class PbDisplayportAuxCaptureDataMessage : public DisplayportAuxCaptureDataInterface {
public:
    explicit PbDisplayportAuxCaptureDataMessage(DisplayportAuxCaptureDataMessage* message) : message_(message)
    {
    }
    const uint8_t* auxData() const override;
    uint32_t auxDataLength() const override;
    void setAuxData(const uint8_t* bytes, uint32_t length) override;
    // Outside the interface, so it is reachable only through the concrete view.
    bool hasAuxData() const;

private:
    DisplayportAuxCaptureDataMessage* message_;
};

class DisplayportAuxCaptureCommandInterface {
public:
    virtual ~DisplayportAuxCaptureCommandInterface() = default;
    virtual uint32_t auxCommand() const = 0;
    virtual void setAuxCommand(uint32_t command) = 0;
};

class PbDisplayportAuxCaptureCommandMessage : public DisplayportAuxCaptureCommandInterface {
public:
    explicit PbDisplayportAuxCaptureCommandMessage(DisplayportAuxCaptureCommandMessage* message)
        : message_(message)
    {
    }
    // Returns the stored enum value as a plain number.
    uint32_t auxCommand() const override;
    // 1 StartRecording; anything else StopRecording.
    void setAuxCommand(uint32_t command) override;
    // Type 123.
    bool send(QxPbFifoOutput* output) const;

private:
    DisplayportAuxCaptureCommandMessage* message_;
};

class PbDisplayportAuxCaptureCommandTransmitter {
public:
    // These values match setAuxCommand's mapping, where only 1 starts recording.
    static constexpr uint32_t stopRecording = 0;
    static constexpr uint32_t startRecording = 1;

    explicit PbDisplayportAuxCaptureCommandTransmitter(QxPbFifoOutput* output) : output_(output) {}
    virtual ~PbDisplayportAuxCaptureCommandTransmitter() = default;
    // Builds and sends a new command message on each call; a null output sends nothing.
    void sendCommand(uint32_t command);

private:
    QxPbFifoOutput* output_;
};

class DisplayportAuxCaptureDataUpdateInterface {
public:
    virtual ~DisplayportAuxCaptureDataUpdateInterface() = default;
    virtual void update(const DisplayportAuxCaptureDataInterface& packet) = 0;
};

// Type 123 from the board to every listener in the order added; a message that failed to
// parse is reported on standard output.
class PbDisplayportAuxCaptureReceiver : public QxPbMessageReceiveInterface {
public:
    PbDisplayportAuxCaptureReceiver();
    ~PbDisplayportAuxCaptureReceiver() override;
    // Ignores null; does not check for duplicates.
    void addUpdater(DisplayportAuxCaptureDataUpdateInterface* updater);
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    // Handed to the parser by accept and read back in received.
    std::unique_ptr<DisplayportAuxCaptureDataMessage> message_;
    // Not owned; each must outlive the receiver.
    std::vector<DisplayportAuxCaptureDataUpdateInterface*> updaters_;
};
