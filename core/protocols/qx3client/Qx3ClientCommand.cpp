/*
 * Holds the fields of one client request. The constructor puts name into the method field or the
 * property field according to the kind, and toString renders the request line with a default
 * generator.
 */
#include "protocols/qx3client/Qx3ClientCommand.hpp"

#include "protocols/qx3client/Qx3CommandGenerator.hpp"

Qx3ClientCommand::Qx3ClientCommand(Qx3ClientCommandKind kind, const NodePath* path, const String& name,
                                   const String& value)
    : kind_(kind), value_(value)
{
    if (path != nullptr) {
        path_ = path->toPathString();
    }
    if (kind == Qx3ClientKind::call || kind == Qx3ClientKind::manualMethod) {
        methodName_ = name;
    } else {
        propertyName_ = name;
    }
}

String Qx3ClientCommand::toString() const
{
    Qx3CommandGenerator generator;
    return generator.generate(*this);
}
