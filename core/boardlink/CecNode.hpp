#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Lock/Lock.hpp"
#include "PbCec/Controller/Linux/PbCec.hpp"
#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"

class PropertyBool;
class PropertyEnum;
class PropertyStream;
class PropertyText;
class QxPbFifoOutput;

// A port's node "CEC": sends CEC commands by name or in hexadecimal, shows the last command
// received and the board's report on the last one sent, and answers a device's standard
// requests (version, power status, OSD name, physical address, active source, vendor
// commands) on its own.
class CecNode : public Qx3Node, public CecUpdaterInterface {
public:
    static constexpr uint8_t broadcastAddress = 15;
    static constexpr uint32_t maxParameters = 14;
    static constexpr uint32_t osdStringLength = 13;

    struct Command {
        const char* name;
        uint8_t opcode;
        int16_t first;  // -1: none
        int16_t second; // -1: none
    };
    // The fixed table, searched in order.
    static const Command* commands(uint32_t& count);

    // output not owned.
    explicit CecNode(QxPbFifoOutput* output);
    ~CecNode() override;

    // Copied: the caller's text need not outlive the call.
    void setOsdName(const char* text);
    void setPhysicalAddress(uint16_t address);
    uint16_t physicalAddress() const { return physicalAddress_; }

    void update(const CecMessageInterface& message) override;

    Qx3ErrorCode send(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode sendHex(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode factoryDefaults(ArgumentList& arguments, char* result, uint32_t resultSize);

    // The text "LastReceivedMessage" shows for a received command.
    static std::string describeCommand(uint8_t opcode, const uint8_t* parameters, uint32_t length);

private:
    void answer(uint8_t opcode, const uint8_t* parameters, uint32_t length, bool broadcast);
    Qx3ErrorCode sendCommand(uint8_t opcode, const uint8_t* parameters, uint32_t length, bool withParameters,
                             char* result, uint32_t resultSize);

    std::shared_ptr<PropertyStream> lastReceived_;
    std::shared_ptr<PropertyEnum> lastResult_;
    std::shared_ptr<PropertyText> osdString_;
    std::shared_ptr<PropertyBool> broadcast_;
    std::shared_ptr<ObjectMethod<CecNode>> factoryDefaults_;
    std::shared_ptr<ObjectMethod<CecNode>> send_;
    std::shared_ptr<ObjectMethod<CecNode>> sendHex_;
    QxPbFifoOutput* output_;
    // The port renames on a protocol worker while the I/O thread answers Give OSD Name.
    Mutex osdMutex_;
    std::string osdName_;
    std::atomic<uint16_t> physicalAddress_{0};
};
