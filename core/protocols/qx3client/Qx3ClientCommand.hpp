#pragma once

#include <cstdint>

#include "String/String.hpp"
#include "nodes/NodePath.hpp"

// What the daemon asks of another QX3 device. The kind decides the request line and the parser
// routine that reads the answer.
using Qx3ClientCommandKind = uint32_t;

namespace Qx3ClientKind {
inline constexpr Qx3ClientCommandKind getChildren = 1;             // GET path
inline constexpr Qx3ClientCommandKind getProperties = 2;           // GET path.*
inline constexpr Qx3ClientCommandKind getProperty = 3;             // GET path.property
inline constexpr Qx3ClientCommandKind getMethods = 4;              // GET path.*
inline constexpr Qx3ClientCommandKind getVirtual = 5;              // GETVIRTUAL
inline constexpr Qx3ClientCommandKind getAll = 6;                  // GETALL path
inline constexpr Qx3ClientCommandKind getPropertiesAndMethods = 7; // GET path.*
inline constexpr Qx3ClientCommandKind set = 10;                    // SET path.property=value
inline constexpr Qx3ClientCommandKind call = 11;                   // CALL path:method(arguments)
inline constexpr Qx3ClientCommandKind manualNode = 20;             // MAN path
inline constexpr Qx3ClientCommandKind manualProperty = 21;         // MAN path.property
inline constexpr Qx3ClientCommandKind manualMethod = 22;           // MAN path:method
inline constexpr Qx3ClientCommandKind open = 30;                   // OPEN path, answer parsed
inline constexpr Qx3ClientCommandKind close = 31;                  // CLOSE path, answer parsed
inline constexpr Qx3ClientCommandKind openUnparsed = 32;           // OPEN path
inline constexpr Qx3ClientCommandKind closeUnparsed = 33;          // CLOSE path
} // namespace Qx3ClientKind

class Qx3ClientCommand {
public:
    // name is the method name for CALL and MAN of a method, the property name otherwise; value
    // is the SET value or the CALL argument text. A null path leaves the path empty.
    Qx3ClientCommand(Qx3ClientCommandKind kind, const NodePath* path, const String& name,
                     const String& value);
    virtual ~Qx3ClientCommand() = default;

    Qx3ClientCommandKind getKind() const { return kind_; }
    const String& getPath() const { return path_; }
    const String& getPropertyName() const { return propertyName_; }
    const String& getMethodName() const { return methodName_; }
    const String& getValue() const { return value_; }
    uint16_t getSignature() const { return signature_; }
    void setSignature(uint16_t signature) { signature_ = signature; }
    // The request line, CR LF included (empty when the command cannot be sent).
    String toString() const;

private:
    Qx3ClientCommandKind kind_;
    String path_;
    String propertyName_;
    String methodName_;
    String value_;
    uint16_t signature_ = 0;
};
