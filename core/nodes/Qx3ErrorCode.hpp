#pragma once

#include <cstdint>

// Result of every node, property, method and settings operation. The numbers are sent to
// clients (the protocols turn them into error texts), so they never change.
using Qx3ErrorCode = uint32_t;

namespace Qx3Error {
inline constexpr Qx3ErrorCode success = 0;
inline constexpr Qx3ErrorCode syntaxError = 1;
inline constexpr Qx3ErrorCode notExists = 2;
inline constexpr Qx3ErrorCode alreadyExists = 3;
inline constexpr Qx3ErrorCode invalidValue = 4;
inline constexpr Qx3ErrorCode illegalParameterCount = 5;
inline constexpr Qx3ErrorCode illegalOperation = 6;
inline constexpr Qx3ErrorCode accessDenied = 7;
inline constexpr Qx3ErrorCode timeout = 8;
inline constexpr Qx3ErrorCode commandTooLong = 9;
inline constexpr Qx3ErrorCode internalError = 10;
inline constexpr Qx3ErrorCode notImplemented = 11;
inline constexpr Qx3ErrorCode nodeDisabled = 12;
} // namespace Qx3Error
