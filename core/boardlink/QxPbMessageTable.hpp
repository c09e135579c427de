#pragma once

#include <cstdint>
#include <memory>

namespace google::protobuf {
class Message;
}

// The generated message class of each board message type, by direction (type 123 carries the
// AUX capture command outward and the AUX capture data inward).
namespace QxPbMessageTable {
// Every type number in use, ascending.
inline constexpr uint32_t types[] = {17, 30, 31, 33, 39, 42,  47,  52,  53,  54,
                                     55, 77, 84, 92, 96, 112, 123, 125, 126, 127};

// A new empty message of that type; null for a number no message has.
std::unique_ptr<google::protobuf::Message> create(uint32_t type, bool fromBoard);

// Builds the library's descriptor tables of every message and its text format once. The library
// builds them lazily behind guards that sanitizers cannot see: call it before any thread starts.
void prepareDescriptors();
} // namespace QxPbMessageTable
