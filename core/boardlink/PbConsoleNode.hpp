#pragma once

#include <atomic>
#include <memory>

#include "boardlink/QxPbInterfaces.hpp"
#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"

class ConsoleMessage;
class PropertyBool;
class PropertyText;
class QxPbFifoOutput;

// A port's node "CONSOLE": the board microcontroller's text console. Shows the last text the
// board sent, sends text to it and switches its console output on or off.
class PbConsoleNode : public Qx3Node, public QxPbMessageReceiveInterface {
public:
    static constexpr int32_t messageLength = 256;

    class SendConsoleMessageMethod : public Method {
    public:
        explicit SendConsoleMessageMethod(PbConsoleNode* node) : Method("sendConsoleMessage"), node_(node) {}
        uint32_t getParameterCount() override { return 1; }
        const char* getDescription() override { return "Sends a console message to the device"; }
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    private:
        PbConsoleNode* node_;
    };

    // output not owned.
    explicit PbConsoleNode(QxPbFifoOutput* output);
    ~PbConsoleNode() override;

    // Every 20 ms on the I/O thread: sends a change of "ConsoleEnabled".
    void syncEnabled();
    void sendText(const char* text);

    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    std::shared_ptr<PropertyBool> enabled_;
    std::shared_ptr<PropertyText> lastMessage_;
    std::shared_ptr<SendConsoleMessageMethod> sendMethod_;
    std::unique_ptr<ConsoleMessage> message_;
    std::atomic<bool> lastSentEnabled_{true};
    QxPbFifoOutput* output_;
};
