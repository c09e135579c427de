#pragma once

#include "String/String.hpp"

class Qx3ClientCommand;

// Writes the request line of a client command.
class Qx3CommandGenerator {
public:
    virtual ~Qx3CommandGenerator() = default;

    // The line with its CR LF; a path without a leading '/' gets one. SET values are escaped
    // as the server unescapes them. Empty for an unknown kind, and for a command whose path,
    // names or CALL arguments hold CR or LF: those cannot be escaped and would end the line
    // early, so that the rest would run as a second request.
    String generate(const Qx3ClientCommand& command) const;
};
