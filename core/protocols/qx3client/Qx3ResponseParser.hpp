#pragma once

#include <cstdint>
#include <vector>

#include "String/String.hpp"
#include "nodes/PropertySnapshotList.hpp"
#include "nodes/Qx3ErrorCode.hpp"
#include "nodes/StringList.hpp"

// Reads the answer lines of one client command (line ends already removed) into values, names
// and listings. Every routine answers with the error code of an error line, or 1 when a
// single-line answer has another number of lines; a listing stops at its first error line and
// keeps what it had read. Property values come back unescaped.
class Qx3ResponseParser {
public:
    using Lines = std::vector<String>;

    virtual ~Qx3ResponseParser() = default;

    Qx3ErrorCode parseManualResponse(const Lines& lines, String& text) const;
    // value and length are not touched: the SET answer only confirms the property.
    Qx3ErrorCode parseSetResponse(const Lines& lines, char* value, uint32_t length) const;
    Qx3ErrorCode parseCallResponse(const Lines& lines, String& methodName, String& result) const;
    Qx3ErrorCode parseOpenResponse(const Lines& lines) const;
    Qx3ErrorCode parseCloseResponse(const Lines& lines) const;
    // The first line's value; 2 for a virtual property.
    Qx3ErrorCode parseGetResponse(const Lines& lines, String& value) const;
    // The text from each line's first '/' on.
    Qx3ErrorCode parsePathList(const Lines& lines, StringList& paths) const;
    // The text after each line's last '/'.
    Qx3ErrorCode parseChildNodeList(const Lines& lines, NameList& names) const;
    // Lines with a property name, virtual ones skipped.
    Qx3ErrorCode parsePropertyList(const Lines& lines, PropertySnapshotList& properties) const;
    Qx3ErrorCode parseMethodList(const Lines& lines, MethodNameList& methods) const;
    // A GETALL answer: "n" lines to names, "p" lines to records, "m" lines to method names.
    Qx3ErrorCode parseNodeListing(const Lines& lines, NameList& names, PropertySnapshotList& properties,
                                  MethodNameList& methods) const;
    Qx3ErrorCode parsePropertyAndMethodList(const Lines& lines, PropertySnapshotList& properties,
                                            MethodNameList& methods, bool includeVirtual) const;
};
