// QX3 request lines come straight off the network. The input is cut into chunks at its NUL
// bytes (as successive reads) and fed to the framer; every line it hands on is parsed, run on
// a small tree and answered. Checks: lines are bounded and end in LF unless cut, the parser
// answers 0 or 1 and leaves terminated fields, every answer ends in CR LF.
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
        assert(length > 0 && length <= Qx3CommandBuffer::lineLimit);
        assert(command[length - 1] == '\n' || length > Command::maxLength);

        {
            Qx3ProtocolMessage message(command.c_str(), nullptr);
            Qx3CommandParser parser;
            const uint32_t result = parser.parse(&message);
            assert(result == Qx3CommandParser::accepted || result == Qx3CommandParser::syntaxError);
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
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Each NUL ends one read: the transports hand on C strings.
    for (size_t start = 0; start <= input.size();) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        framer.append(input.substr(start, end - start).c_str());
        assert(framer.pending().length() <= Qx3CommandBuffer::lineLimit);
        start = end + 1;
    }
    handler.reset();
    return 0;
}
