#pragma once

#include <memory>

#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "Lock/Lock.hpp"
#include "boardlink/QxPbInterfaces.hpp"
#include "nodes/McuNodeAir.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3TranslatorNode.hpp"

// A port's "AIR": name, version and build record of the firmware on the port's board
// microcontroller, as its FirmwareInfo message (type 53) reports them. The I/O thread fills
// the record while protocol threads read it through the translator, both under the node's
// mutex. A field the message lacks keeps its last value.
class EzrIoAir : public Qx3TranslatorNode, public QxPbMessageReceiveInterface {
public:
    static constexpr int32_t textCapacity = 64;

    EzrIoAir();
    ~EzrIoAir() override;

    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

    bool isFirmwareVersionReceived() const;
    Mcu::FirmwareInformation record() const;

private:
    // The record's reader, taking the node's mutex around every read.
    class LockedNodeAir : public Mcu::NodeAir {
    public:
        LockedNodeAir(const Mcu::FirmwareInformation* record, Mutex& lock) : Mcu::NodeAir(record), lock_(lock)
        {
        }
        int32_t get(const char* name, void* value, uint32_t size) override;

    private:
        Mutex& lock_;
    };

    mutable Mutex lock_;
    Mcu::FirmwareInformation record_{};
    FirmwareInfoMessage message_;
    std::shared_ptr<PropertyText> firmwareName_;
    std::shared_ptr<PropertyText> firmwareVersion_;
    bool versionReceived_ = false;
    std::unique_ptr<LockedNodeAir> mcuNode_;
};
