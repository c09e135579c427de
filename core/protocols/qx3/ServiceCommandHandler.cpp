/*
 * Answers the SERVICE command from the request text held in the message. Empty text lists the
 * named services into the message's answer; a space followed by a name, optionally with "=value",
 * runs the service of that name from the table. The table pairs each name with a number, and the
 * switch below dispatches on that number; ShowHidden writes its flag to the sending client only.
 */
#include "protocols/qx3/ServiceCommandHandler.hpp"

#include <array>
#include <cstring>

#include "String/String.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

namespace {

constexpr std::array<ServiceCommandHandler::Service, 1> kServices{{
    {"ShowHidden", ServiceCommandHandler::showHidden},
}};

} // namespace

ServiceCommandHandler& ServiceCommandHandler::getInstance()
{
    static ServiceCommandHandler instance;
    return instance;
}

std::span<const ServiceCommandHandler::Service> ServiceCommandHandler::services()
{
    return kServices;
}

Qx3ErrorCode ServiceCommandHandler::handle(Qx3ProtocolMessage* message) const
{
    if (message == nullptr) {
        return Qx3Error::internalError;
    }
    const char* text = message->serviceText().c_str();
    uint32_t command = 0;
    const char* value = nullptr; // after '='; null when the request has none
    // Any other text, such as text not starting with a space or naming no known service, leaves
    // command at 0 and ends as notExists.
    if (text[0] == '\0') {
        command = listServices;
    } else if (text[0] == ' ') {
        const char* name = text + 1;
        const char* equals = std::strchr(name, '=');
        // The name runs up to the first '=' or to the end: " ShowHidden=1" gives length 10 and
        // value "1". Comparing the lengths first keeps a prefix such as "Show" from matching.
        const size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
        for (const Service& service : kServices) {
            if (std::strlen(service.name) == nameLength &&
                std::strncmp(service.name, name, nameLength) == 0) {
                command = service.number;
                value = equals != nullptr ? equals + 1 : nullptr;
                break;
            }
        }
    }

    switch (command) {
    case listServices: {
        String list;
        for (const Service& service : kServices) {
            list += service.name;
            list += "\r\n";
        }
        message->setText(list.c_str());
        return Qx3Error::success;
    }
    case showHidden: {
        // Only the exact strings "1" and "0" pass; "01", "" or a missing '=' give invalidValue.
        if (value == nullptr || (std::strcmp(value, "1") != 0 && std::strcmp(value, "0") != 0)) {
            return Qx3Error::invalidValue;
        }
        // A message without a client still succeeds, with nothing switched.
        if (ProtocolClient* client = message->getClient()) {
            client->setShowHidden(value[0] == '1');
        }
        return Qx3Error::success;
    }
    default:
        return Qx3Error::notExists;
    }
}
