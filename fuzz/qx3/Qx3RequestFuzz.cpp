// QX3 request lines come straight off the network, a serial line or USB HID reports. The input
// is fed to the framer in reads of 1 to 64 bytes, NUL bytes included, as the transports hand
// them on; every line it hands on is parsed, run on a small tree and answered. Checks: lines
// are bounded, a line without its LF (cut, or holding a NUL) is a syntax error, the parser
// answers 0 or 1 and leaves terminated fields, every answer ends in CR LF.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "nodes/Method.hpp"
#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3CommandBuffer.hpp"
#include "protocols/qx3/Qx3CommandParser.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

namespace {

class Echo : public Method {
public:
    Echo() : Method("m") {}
    uint32_t getParameterCount() override { return 2; }
    const char* getDescription() override { return "[a,b] Echo."; }
    Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t size) override
    {
        std::snprintf(result, size, "%s}\r\n%s", arguments.at(0), arguments.at(1));
        return Qx3Error::success;
    }
};

// /A with a text, a read-only integer and a method; /A/C; hidden /H.
struct Tree {
    Tree()
    {
        root.addChild(a);
        a->addProperty(std::make_shared<PropertyText>("T", "t", 2047));
        auto ro = std::make_shared<PropertyInteger>("RO", 1);
        ro->setReadOnly(true);
        a->addProperty(ro);
        a->addProperty(std::make_shared<PropertyInteger>("I", 0));
        a->addMethod(std::make_shared<Echo>());
        a->addChild(std::make_shared<Qx3Node>("C"));
        auto hidden = std::make_shared<Qx3Node>("H");
        hidden->setHidden(true);
        root.addChild(hidden);
        NodeStructure::getInstance().setRootNode(&root);
    }
    Qx3Node root{""};
    std::shared_ptr<Qx3Node> a = std::make_shared<Qx3Node>("A");
};

// The connection the lines come from: logged in, as every client is.
class Client : public ProtocolClient {
public:
    Client() : ProtocolClient(ProtocolType::Qx3) {}
    void sendResponse() override { getResponse().clear(); }
};

class RunEachLine : public CommandHandlerInterface {
public:
    void handleCommand(const String& command) override
    {
        const size_t length = command.length();
        assert(length <= Qx3CommandBuffer::lineLimit);
        const bool ended = length > 0 && command[length - 1] == '\n';

        {
            Qx3ProtocolMessage message(command.c_str(), nullptr);
            Qx3CommandParser parser;
            const uint32_t result = parser.parse(&message);
            assert(result == Qx3CommandParser::accepted || result == Qx3CommandParser::syntaxError);
            assert(ended || result == Qx3CommandParser::syntaxError);
            assert(message.propertyName().length() < Qx3CommandParser::nameBufferSize);
            assert(message.methodName().length() < Qx3CommandParser::nameBufferSize);
            assert(message.path().toPathString().length() < Qx3CommandParser::pathBufferSize);
        }

        Qx3ProtocolMessage message(command.c_str(), &client_);
        processor_.executeMessage(&message);
        const char* answer = message.Response::getText();
        const size_t answerLength = std::strlen(answer);
        assert(answerLength == 0 ||
               (answerLength >= 2 && std::strcmp(answer + answerLength - 2, "\r\n") == 0));
    }

    // Each input starts from a fresh connection's state.
    void reset()
    {
        NotificationGenerator::getInstance()->removeClient(&client_);
        client_.setShowHidden(false);
    }

private:
    Client client_;
    QX3CommandProcessor processor_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Tree tree;
    static RunEachLine handler;
    Qx3CommandBuffer framer(&handler);
    // The input's length picks the read size, so mutations vary where the reads end.
    const size_t readSize = 1 + size % 64;
    for (size_t start = 0; start < size; start += readSize) {
        framer.append(reinterpret_cast<const char*>(data) + start, std::min(readSize, size - start));
        assert(framer.pending().length() <= Qx3CommandBuffer::lineLimit);
    }
    handler.reset();
    return 0;
}
