#include <cstddef>
#include <cstdint>
#include <string>

#include "protocols/sis/ExtronCommandBuffer.hpp"
#include "protocols/sis/ExtronProtocolMessage.hpp"

namespace {

class ParseEach : public CommandHandlerInterface {
public:
    void handleCommand(const String& command) override
    {
        ExtronProtocolMessage message(command.c_str(), nullptr);
        parser_.parse(&message);
    }

private:
    ExtronCommandParser parser_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParseEach handler;
    ExtronCommandBuffer buffer(&handler);
    const std::string text(reinterpret_cast<const char*>(data), size);
    buffer.append(text.c_str());
    // The parser also sees whatever a message keeps, terminator or not.
    ExtronProtocolMessage message(text.c_str(), nullptr);
    ExtronCommandParser parser;
    parser.parse(&message);
    return 0;
}
