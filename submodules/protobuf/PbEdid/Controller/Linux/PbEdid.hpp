#pragma once

#include <cstdint>
#include <memory>

#include "Lock/Lock.hpp"
#include "boardlink/QxPbInterfaces.hpp"
#include "edid/EdidContainer.hpp"

class EdidMessage;
class EdidStorageWriteInterface;
class QxPbFifoOutput;

// The emulated EDID of an input port towards its board (type 77). It keeps the last EDID so
// that a board that starts later, or starts again, gets it.
class PbEdidTransmitter {
public:
    // output not owned.
    PbEdidTransmitter(QxPbFifoOutput* output, bool sendEnabled);
    virtual ~PbEdidTransmitter();
    PbEdidTransmitter(const PbEdidTransmitter&) = delete;
    PbEdidTransmitter& operator=(const PbEdidTransmitter&) = delete;

    // Loads the base block (and the first extension when it is a CEA one) and an attached
    // DisplayID block; sends when enabled. An invalid EDID is reported and sent all the same.
    void setEdid(EdidHandle edid);
    // Sends the stored message now, enabled or not; nothing while no EDID was loaded.
    void resend();
    void setSendEnabled(bool on);

private:
    QxPbFifoOutput* output_;
    // setEdid runs on the writer's thread, resend on the I/O thread: both touch message_.
    Mutex mutex_;
    bool sendEnabled_;
    std::unique_ptr<EdidMessage> message_;
};

// The connected display's EDID from an output board (type 77), into a storage slot. Refuses
// an EDID longer than the three blocks the slot holds (256 bytes when a DisplayID block
// follows) and a DisplayID block of another size than 128 bytes.
class PbEdidReceiver : public QxPbMessageReceiveInterface {
public:
    // storage not owned.
    PbEdidReceiver(unsigned slotIndex, EdidStorageWriteInterface* storage);
    ~PbEdidReceiver() override;
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    std::unique_ptr<EdidMessage> message_;
    unsigned slotIndex_;
    EdidStorageWriteInterface* storage_;
    uint8_t buffer_[kEdidBufferSize] = {};
};
