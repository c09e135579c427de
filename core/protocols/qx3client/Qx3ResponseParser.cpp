/*
 * Turns the answer lines of one client command into results. Each routine first takes a line's
 * error code with qx3LineErrorCode and returns it unless it is success, then reads names, values
 * or paths out of the line with the answer-line helpers. Commands with a one-line answer go
 * through singleLine. The listing routines walk every line and return at the first failing one, so
 * the output lists keep whatever was appended before it.
 */
#include "protocols/qx3client/Qx3ResponseParser.hpp"

#include <memory>

#include "protocols/qx3/Qx3AnswerLine.hpp"
#include "protocols/qx3/Qx3Text.hpp"

namespace {

// The values qx3LineKind reports for the node, property and method lines of a listing.
constexpr int nodeLine = 1;
constexpr int propertyLine = 2;
constexpr int methodLine = 3;

String unescaped(const String& text)
{
    // The buffer holds text.length() + 1 characters, so unescapeQx3Value must write no more than
    // the escaped text and its terminator.
    std::unique_ptr<char[]> buffer(new char[text.length() + 1]);
    unescapeQx3Value(text.c_str(), buffer.get());
    return String(buffer.get());
}

// Any line count other than one, including an empty answer, gives syntaxError before any line is
// read.
Qx3ErrorCode singleLine(const Qx3ResponseParser::Lines& lines)
{
    if (lines.size() != 1) {
        return Qx3Error::syntaxError;
    }
    return qx3LineErrorCode(lines[0].c_str());
}

// The name is passed in by the caller; the value is unescaped, and the record keeps both the
// read-only and the virtual flag of the line.
void addRecord(PropertySnapshotList& properties, const char* line, const String& name)
{
    const String value = unescaped(qx3LineValue(line));
    properties.add(name.c_str(), value.c_str(), qx3LineIsReadOnly(line, 1) != 0,
                   qx3LineIsVirtual(line, 0) != 0);
}

// The whole line when it has no '/'; for example "x/y/z" gives "z".
String afterLastSlash(const String& line)
{
    const size_t slash = line.findLast('/');
    return slash == String::npos ? line : line.substring(slash + 1);
}

} // namespace

// text is set only on success and is left as it was otherwise.
Qx3ErrorCode Qx3ResponseParser::parseManualResponse(const Lines& lines, String& text) const
{
    const Qx3ErrorCode code = singleLine(lines);
    if (code == Qx3Error::success) {
        text = qx3LineTextAfterWord(lines[0].c_str());
    }
    return code;
}

// A success line that names no property still counts as syntaxError.
Qx3ErrorCode Qx3ResponseParser::parseSetResponse(const Lines& lines, char*, uint32_t) const
{
    const Qx3ErrorCode code = singleLine(lines);
    if (code != Qx3Error::success) {
        return code;
    }
    return qx3LinePropertyName(lines[0].c_str()).length() == 0 ? Qx3Error::syntaxError : Qx3Error::success;
}

// Both outputs are set only on success.
Qx3ErrorCode Qx3ResponseParser::parseCallResponse(const Lines& lines, String& methodName,
                                                  String& result) const
{
    const Qx3ErrorCode code = singleLine(lines);
    if (code == Qx3Error::success) {
        methodName = qx3LineMethodName(lines[0].c_str());
        result = qx3LineAfterEquals(lines[0].c_str());
    }
    return code;
}

Qx3ErrorCode Qx3ResponseParser::parseOpenResponse(const Lines& lines) const
{
    return singleLine(lines);
}

Qx3ErrorCode Qx3ResponseParser::parseCloseResponse(const Lines& lines) const
{
    return singleLine(lines);
}

// Only the first line is read; further lines are ignored, unlike in singleLine. On notExists or
// any error value is left untouched.
Qx3ErrorCode Qx3ResponseParser::parseGetResponse(const Lines& lines, String& value) const
{
    if (lines.empty()) {
        return Qx3Error::syntaxError;
    }
    const char* line = lines[0].c_str();
    const Qx3ErrorCode code = qx3LineErrorCode(line);
    if (code != Qx3Error::success) {
        return code;
    }
    if (qx3LineIsVirtual(line, 0) != 0) {
        return Qx3Error::notExists;
    }
    value = unescaped(qx3LineValue(line));
    return Qx3Error::success;
}

// For example "x /a/b" gives "/a/b". A line without '/' appends an empty string, which
// VirtualNodeHandler::readVirtualList skips.
Qx3ErrorCode Qx3ResponseParser::parsePathList(const Lines& lines, StringList& paths) const
{
    for (const String& line : lines) {
        const Qx3ErrorCode code = qx3LineErrorCode(line.c_str());
        if (code != Qx3Error::success) {
            return code;
        }
        const size_t slash = line.find('/');
        paths.append(slash == String::npos ? "" : line.c_str() + slash);
    }
    return Qx3Error::success;
}

Qx3ErrorCode Qx3ResponseParser::parseChildNodeList(const Lines& lines, NameList& names) const
{
    for (const String& line : lines) {
        const Qx3ErrorCode code = qx3LineErrorCode(line.c_str());
        if (code != Qx3Error::success) {
            return code;
        }
        names.add(afterLastSlash(line).c_str());
    }
    return Qx3Error::success;
}

// Virtual lines and lines without a property name are skipped; each record is stored with its
// virtual flag false.
Qx3ErrorCode Qx3ResponseParser::parsePropertyList(const Lines& lines, PropertySnapshotList& properties) const
{
    for (const String& line : lines) {
        const Qx3ErrorCode code = qx3LineErrorCode(line.c_str());
        if (code != Qx3Error::success) {
            return code;
        }
        if (qx3LineIsVirtual(line.c_str(), 0) != 0) {
            continue;
        }
        const String name = qx3LinePropertyName(line.c_str());
        if (name.length() > 0) {
            const String value = unescaped(qx3LineValue(line.c_str()));
            properties.add(name.c_str(), value.c_str(), qx3LineIsReadOnly(line.c_str(), 1) != 0, false);
        }
    }
    return Qx3Error::success;
}

Qx3ErrorCode Qx3ResponseParser::parseMethodList(const Lines& lines, MethodNameList& methods) const
{
    for (const String& line : lines) {
        const Qx3ErrorCode code = qx3LineErrorCode(line.c_str());
        if (code != Qx3Error::success) {
            return code;
        }
        // The answer also lists the properties; a ':' in one of their values is no method.
        if (qx3LineKind(line.c_str()) != methodLine) {
            continue;
        }
        // Method lines without a name add nothing.
        const String name = qx3LineMethodName(line.c_str());
        if (name.length() > 0) {
            methods.append(name.c_str());
        }
    }
    return Qx3Error::success;
}

// One pass fills all three lists; lines of any other kind are ignored. Unlike parsePropertyList,
// virtual properties are kept, with their flag set by addRecord, and method names are appended
// even when empty.
Qx3ErrorCode Qx3ResponseParser::parseNodeListing(const Lines& lines, NameList& names,
                                                 PropertySnapshotList& properties,
                                                 MethodNameList& methods) const
{
    for (const String& line : lines) {
        const Qx3ErrorCode code = qx3LineErrorCode(line.c_str());
        if (code != Qx3Error::success) {
            return code;
        }
        switch (qx3LineKind(line.c_str())) {
        case nodeLine:
            names.add(afterLastSlash(line).c_str());
            break;
        case propertyLine:
            addRecord(properties, line.c_str(), qx3LinePropertyName(line.c_str()));
            break;
        case methodLine:
            methods.append(qx3LineMethodName(line.c_str()).c_str());
            break;
        default:
            break;
        }
    }
    return Qx3Error::success;
}

// With includeVirtual false, virtual properties are dropped; with true they are kept with their
// flag, which VirtualNodeHandler::readEntryProperties needs to find virtual children. Property
// lines without a name are skipped.
Qx3ErrorCode Qx3ResponseParser::parsePropertyAndMethodList(const Lines& lines,
                                                           PropertySnapshotList& properties,
                                                           MethodNameList& methods, bool includeVirtual) const
{
    for (const String& line : lines) {
        const Qx3ErrorCode code = qx3LineErrorCode(line.c_str());
        if (code != Qx3Error::success) {
            return code;
        }
        const int kind = qx3LineKind(line.c_str());
        if (kind == propertyLine) {
            const String name = qx3LinePropertyName(line.c_str());
            if (name.length() > 0 && (includeVirtual || qx3LineIsVirtual(line.c_str(), 0) == 0)) {
                addRecord(properties, line.c_str(), name);
            }
        } else if (kind == methodLine) {
            methods.append(qx3LineMethodName(line.c_str()).c_str());
        }
    }
    return Qx3Error::success;
}
