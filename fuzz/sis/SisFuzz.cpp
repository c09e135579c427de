// SIS-compatible commands come straight off the network or a serial line. The input goes
// through the framer with its length, NUL bytes included; its commands are parsed and then
// executed on a small room of an 8x8 frame, fresh for each input; the parser also sees the
// whole input as one message, terminator or not. Checks: every answer is empty or ends in
// CR LF.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "protocols/sis/ExtronCommandBuffer.hpp"
#include "protocols/sis/ExtronCommandExecutorInterface.hpp"
#include "protocols/sis/ExtronCommandProcessor.hpp"
#include "protocols/sis/ExtronProtocolMessage.hpp"
#include "support/SmallRoom.hpp"

namespace {

class ParseAndRun : public CommandHandlerInterface {
public:
    void handleCommand(const String& command) override
    {
        {
            ExtronProtocolMessage message(command.c_str(), nullptr);
            parser_.parse(&message);
        }
        ExtronProtocolMessage message(command.c_str(), nullptr);
        message.setRoomName(String("MEDIA"));
        processor_.handle(&message);
        const char* answer = message.text().c_str();
        const size_t length = std::strlen(answer);
        assert(length == 0 || (length >= 2 && std::strcmp(answer + length - 2, "\r\n") == 0));
    }

private:
    ExtronCommandParser parser_;
    ExtronCommandProcessor processor_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ExtronCommandExecutorInterface executor;
    ExtronCommandExecutorInterface::setInstance(&executor);
    SmallRoom room;
    ParseAndRun handler;
    ExtronCommandBuffer buffer(&handler);
    const std::string text(reinterpret_cast<const char*>(data), size);
    buffer.append(text.data(), text.size());
    ExtronProtocolMessage message(text.c_str(), nullptr);
    ExtronCommandParser parser;
    parser.parse(&message);
    return 0;
}
