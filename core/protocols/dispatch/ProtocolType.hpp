#pragma once

#include <cstdint>

// The protocol a client speaks, a processor serves and a notification is formatted for. The
// numbers are part of the protocol settings (stored and shown), so they never change; a client
// may carry a number outside this list, and then speaks nothing.
enum class ProtocolType : uint32_t {
    None = 0,
    Qx2 = 2,
    Qx3 = 3,
    Debug = 4,
    Extron = 5, // the SIS-compatible protocol
};
