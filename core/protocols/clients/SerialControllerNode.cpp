/*
 * Binds the serial client's settings to stored node properties: a protocol enum of three entries,
 * a baud-rate enum whose values are the client's rate indexes, and a clearSubscriptions method.
 * Each hook looks up the process-wide SerialProtocolClient on every call, so with none installed a
 * change is only stored. Loading puts the baud rate on the port before the base class applies
 * protocol and enabled state.
 */
#include "protocols/clients/SerialControllerNode.hpp"

#include <iterator>

#include "protocols/clients/SerialProtocolClient.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"

namespace {

// Entry values are ProtocolType values; the texts are what the node accepts and reports, with
// "P#2" standing for the Extron type.
const PropertyEnum::Entry protocols[] = {
    {static_cast<int32_t>(ProtocolType::Qx2), "QX2"},
    {static_cast<int32_t>(ProtocolType::Qx3), "QX3"},
    {static_cast<int32_t>(ProtocolType::Extron), "P#2"},
};

// Values are the client's baud-rate indexes, not baud numbers: "57600" is 11, which is
// defaultBaudRate.
const PropertyEnum::Entry baudRates[] = {
    {1, "200"},  {2, "300"},  {3, "600"},   {4, "1200"},   {5, "1800"},   {6, "2400"},
    {7, "4800"}, {8, "9600"}, {9, "19200"}, {10, "38400"}, {11, "57600"}, {12, "115200"},
};

} // namespace

SerialControllerNode::PropertyBaudrate::PropertyBaudrate()
    : PropertyEnum("Baudrate", baudRates, static_cast<uint32_t>(std::size(baudRates)))
{
    setDescription("[200 | 300 | 600 | 1200 | 1800 | 2400 | 4800 | 9600 | 19200 | 38400 | 57600 | 115200] "
                   "The baudrate of the serial port");
}

Qx3ErrorCode SerialControllerNode::PropertyBaudrate::setFromString(const char* text, uint32_t)
{
    // findValue returns the matching entry's value, or the given -1 when none matches: "9600"
    // gives 8, while "9601" gives -1 and is answered invalidValue.
    const int32_t index = findValue(text, -1);
    if (index < 0) {
        return Qx3Error::invalidValue;
    }
    // The port decides first, so the stored rate is always one the line runs at.
    SerialProtocolClient* client = SerialProtocolClient::getInstance();
    // Without an installed client the rate is stored unchecked.
    if (client != nullptr && client->setBaudRate(index) < 0) {
        return Qx3Error::invalidValue;
    }
    // Stored by the text that matched, through the enum's own setter.
    return PropertyEnum::setValue(text);
}

SerialControllerNode::SerialControllerNode()
    : ControllerNode("SERIAL", protocols, static_cast<uint32_t>(std::size(protocols))),
      baudrate_(std::make_shared<PropertyDatabaseContainer<PropertyBaudrate>>()),
      clearSubscriptions_(std::make_shared<ObjectMethod<SerialControllerNode>>(
          "clearSubscriptions", this, &SerialControllerNode::clearSubscriptions, 0))
{
    protocolProperty().setDescription("[\"QX3\" | \"QX2\" | \"P#2\"] The used protocol: QX3, QX2 or P#2");
    clearSubscriptions_->setDescription(
        "[] Clears all QX3 subscriptions of the serial port (closes all opened nodes)");
    addProperty(baudrate_);
    addMethod(clearSubscriptions_);
}

SerialControllerNode::~SerialControllerNode()
{
    // The method calls back into this object; nobody may reach it through the tree any more.
    removeMethod(clearSubscriptions_);
}

int32_t SerialControllerNode::getBaudRate()
{
    // Returns the index, not the rate: 57600 baud reads back as 11.
    return baudrate_->getNumericValue();
}

int SerialControllerNode::loadSettings()
{
    // A stored rate is applied to the port as it loads; nothing usable stored (or a rate the
    // port refuses) gives the default.
    if (baudrate_->load() != Qx3Error::success) {
        // Any failed load, whatever its cause, falls back to index 11.
        baudrate_->setNumericValue(defaultBaudRate);
    }
    if (SerialProtocolClient* client = SerialProtocolClient::getInstance()) {
        // Applied again after the load, so a default set by a failed load reaches the port too. A
        // refusal returns before protocol and enabled state are loaded.
        const int result = client->setBaudRate(getBaudRate());
        if (result < 0) {
            return result;
        }
    }
    return ControllerNode::loadSettings();
}

int SerialControllerNode::closeClients()
{
    if (SerialProtocolClient* client = SerialProtocolClient::getInstance()) {
        // A failed disable returns early and skips the base class's closeClients.
        const int result = client->disable();
        if (result < 0) {
            return result;
        }
    }
    return ControllerNode::closeClients();
}

int SerialControllerNode::onProtocolChanged(int32_t, int32_t newType)
{
    if (SerialProtocolClient* client = SerialProtocolClient::getInstance()) {
        // The client's setProtocol result is dropped; the hook always reports 0.
        client->setProtocol(static_cast<ProtocolType>(newType));
    }
    return 0;
}

int SerialControllerNode::onEnabledChanged(bool enabled)
{
    if (SerialProtocolClient* client = SerialProtocolClient::getInstance()) {
        if (enabled) {
            // Neither enable's flush result nor disable's result reaches the caller.
            client->enable();
        } else {
            client->disable();
        }
    }
    return 0;
}

Qx3ErrorCode SerialControllerNode::clearSubscriptions(ArgumentList&, char* result, uint32_t resultSize)
{
    if (SerialProtocolClient* client = SerialProtocolClient::getInstance()) {
        // Removes every subscription, including the room one that enable made for QX2 or P#2; that
        // one comes back only with the next enable.
        NotificationGenerator::getInstance()->removeClient(client);
    }
    // The method answers with an empty string whenever the buffer has room for one.
    if (result != nullptr && resultSize > 0) {
        result[0] = '\0';
    }
    return Qx3Error::success;
}
