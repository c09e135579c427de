// Answers and notifications of another QX3 device, as the client side reads them. The input is
// cut into reads at its NUL bytes and fed to the response buffer; every answer block it hands
// on is split into lines and read by every parser routine. Checks: what the buffer holds stays
// within its limits, and every block it reports does too.
#include <cassert>
#include <cstdint>
#include <string>

#include "String/TextRoutines.hpp"
#include "protocols/qx3client/Qx3ResponseBuffer.hpp"
#include "protocols/qx3client/Qx3ResponseParser.hpp"

namespace {

class ParseEveryWay : public Qx3ResponseListenerInterface {
public:
    void onAnswerBlock(const String& text, uint16_t) override
    {
        assert(text.length() <= Qx3ResponseBuffer::answerLimit);
        // As a board command keeps them: split at LF, each line without its last character.
        String rest(text);
        Qx3ResponseParser::Lines lines = splitString(rest, '\n', false);
        for (String& line : lines) {
            if (line.length() > 0) {
                line = line.substring(0, line.length() - 1);
            }
        }
        String value;
        String name;
        char buffer[16] = {};
        parser_.parseManualResponse(lines, value);
        parser_.parseSetResponse(lines, buffer, sizeof buffer);
        parser_.parseCallResponse(lines, name, value);
        parser_.parseOpenResponse(lines);
        parser_.parseCloseResponse(lines);
        parser_.parseGetResponse(lines, value);
        StringList paths;
        parser_.parsePathList(lines, paths);
        NameList names;
        parser_.parseChildNodeList(lines, names);
        PropertySnapshotList properties;
        parser_.parsePropertyList(lines, properties);
        MethodNameList methods;
        parser_.parseMethodList(lines, methods);
        parser_.parseNodeListing(lines, names, properties, methods);
        parser_.parsePropertyAndMethodList(lines, properties, methods, take);
    }

    int onNotification(uint32_t kind, const String& nodePath, const String& propertyName, const String&,
                       bool) override
    {
        assert(kind >= 1 && kind <= 3);
        assert(nodePath.length() > 0 && nodePath[0] == '/');
        assert(propertyName.length() > 0);
        return take ? 1 : 0;
    }

    bool take = true;

private:
    Qx3ResponseParser parser_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParseEveryWay listener;
    Qx3ResponseBuffer buffer(&listener);
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first byte's low bit decides whether notifications are taken.
    listener.take = size == 0 || (data[0] & 1) == 0;
    for (size_t start = 0; start <= input.size();) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        buffer.append(input.substr(start, end - start).c_str());
        assert(buffer.pending().length() <= Qx3ResponseBuffer::lineLimit);
        assert(buffer.blockLength() <= Qx3ResponseBuffer::answerLimit);
        assert(buffer.parkedLength() <= Qx3ResponseBuffer::answerLimit);
        start = end + 1;
    }
    return 0;
}
