/*
 * Turns a client command into one QX3 request line. generate first refuses any field carrying CR
 * or LF, then builds the line from the kind: the command word, the path with a leading '/', and
 * the property after '.' or the method after ':'. Only SET values go through escapeQx3Value; CALL
 * argument text is written as given.
 */
#include "protocols/qx3client/Qx3CommandGenerator.hpp"

#include <cstring>
#include <memory>

#include "protocols/qx3/Qx3Text.hpp"
#include "protocols/qx3client/Qx3ClientCommand.hpp"

namespace {

bool holdsLineEnd(const String& text)
{
    return text.find('\n') != String::npos || text.find('\r') != String::npos;
}

void appendPath(String& line, const String& path)
{
    // An empty path becomes "/", so a getChildren command with no path gives "GET /".
    if (path.length() == 0 || path[0] != '/') {
        line.append('/');
    }
    line += path;
}

void appendEscaped(String& line, const String& value)
{
    // Escaping at most doubles each byte, so twice the length plus the terminator always fits.
    std::unique_ptr<char[]> escaped(new char[2 * value.length() + 1]);
    escapeQx3Value(value.c_str(), escaped.get());
    line += escaped.get();
}

} // namespace

String Qx3CommandGenerator::generate(const Qx3ClientCommand& command) const
{
    String line;
    const String& path = command.getPath();
    const String& property = command.getPropertyName();
    const String& method = command.getMethodName();
    const Qx3ClientCommandKind kind = command.getKind();
    // The SET value is not checked here, because escaping turns its CR and LF into backslash
    // pairs.
    if (holdsLineEnd(path) || holdsLineEnd(property) || holdsLineEnd(method) ||
        (kind == Qx3ClientKind::call && holdsLineEnd(command.getValue()))) {
        return line;
    }
    switch (kind) {
    case Qx3ClientKind::getChildren:
        line = "GET ";
        appendPath(line, path);
        break;
    case Qx3ClientKind::getProperties:
    case Qx3ClientKind::getMethods:
    case Qx3ClientKind::getPropertiesAndMethods:
        line = "GET ";
        appendPath(line, path);
        line += ".*";
        break;
    case Qx3ClientKind::getProperty:
        line = "GET ";
        appendPath(line, path);
        line += ".";
        line += property;
        break;
    case Qx3ClientKind::getVirtual:
        // GETVIRTUAL takes no path.
        line = "GETVIRTUAL";
        break;
    case Qx3ClientKind::getAll:
        line = "GETALL ";
        appendPath(line, path);
        break;
    case Qx3ClientKind::set:
        line = "SET ";
        appendPath(line, path);
        line += ".";
        line += property;
        line += "=";
        appendEscaped(line, command.getValue());
        break;
    case Qx3ClientKind::call:
        line = "CALL ";
        appendPath(line, path);
        line += ":";
        line += method;
        line += "(";
        line += command.getValue();
        line += ")";
        break;
    case Qx3ClientKind::manualNode:
        line = "MAN ";
        appendPath(line, path);
        break;
    case Qx3ClientKind::manualProperty:
        line = "MAN ";
        appendPath(line, path);
        line += ".";
        line += property;
        break;
    case Qx3ClientKind::manualMethod:
        line = "MAN ";
        appendPath(line, path);
        line += ":";
        line += method;
        break;
    case Qx3ClientKind::open:
    case Qx3ClientKind::openUnparsed:
        line = "OPEN ";
        appendPath(line, path);
        break;
    case Qx3ClientKind::close:
    case Qx3ClientKind::closeUnparsed:
        line = "CLOSE ";
        appendPath(line, path);
        break;
    // An unknown kind returns before CR LF is added, so the empty result marks the command as
    // unsendable.
    default:
        return line;
    }
    line += "\r\n";
    return line;
}
