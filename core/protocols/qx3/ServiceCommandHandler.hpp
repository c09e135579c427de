#pragma once

#include <cstdint>
#include <span>

#include "nodes/Qx3ErrorCode.hpp"

class Qx3ProtocolMessage;

// The SERVICE command: connection services that do not touch the node tree. 'SERVICE' lists
// them; 'SERVICE ShowHidden=1' and '=0' switch whether the sending connection's listings show
// hidden nodes.
//
// Keeps nothing between requests: a service takes its value from its own request only, so
// one connection's earlier SERVICE can never decide what another connection's request does.
class ServiceCommandHandler {
public:
    struct Service {
        const char* name;
        uint32_t number;
    };
    static constexpr uint32_t listServices = 1;
    static constexpr uint32_t showHidden = 2;

    // The one process-wide handler.
    static ServiceCommandHandler& getInstance();
    // The table of named services, in the order they are listed and matched.
    static std::span<const Service> services();

    // 0; 2 when the text names no service; 4 for a missing or wrong value. The list goes to
    // the message's answer text.
    Qx3ErrorCode handle(Qx3ProtocolMessage* message) const;

    ServiceCommandHandler(const ServiceCommandHandler&) = delete;
    ServiceCommandHandler& operator=(const ServiceCommandHandler&) = delete;

private:
    ServiceCommandHandler() = default;
};
