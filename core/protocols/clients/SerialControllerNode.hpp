#pragma once

#include <memory>

#include "nodes/Method.hpp"
#include "protocols/clients/ControllerNode.hpp"

class SerialProtocolClient;

// /MANAGEMENT/SERIAL: protocol ("QX3", "QX2", "P#2"), enabled state and baud rate of the serial
// port's client (SerialProtocolClient::getInstance()), and a method that drops the client's
// subscriptions. Every accepted change is stored and applied at once. Without a serial client
// the settings are only stored.
class SerialControllerNode : public ControllerNode {
public:
    // The baud rate when nothing usable is stored: 57600.
    static constexpr int32_t defaultBaudRate = 11;

    // An entry's value is the client's baud-rate index. A new rate is applied to the port
    // first; one the port refuses is answered 4 and not stored.
    class PropertyBaudrate : public PropertyEnum {
    public:
        PropertyBaudrate();
        Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    };

    SerialControllerNode();
    ~SerialControllerNode() override;

    int32_t getBaudRate();

    // Baud rate first (applied to the port), then protocol and enabled state.
    int loadSettings() override;
    int closeClients() override;
    int onProtocolChanged(int32_t oldType, int32_t newType) override;
    int onEnabledChanged(bool enabled) override;

private:
    Qx3ErrorCode clearSubscriptions(ArgumentList& arguments, char* result, uint32_t resultSize);

    std::shared_ptr<PropertyDatabaseContainer<PropertyBaudrate>> baudrate_;
    std::shared_ptr<ObjectMethod<SerialControllerNode>> clearSubscriptions_;
};
