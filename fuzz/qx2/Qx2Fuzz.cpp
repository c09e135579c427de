#include <cstddef>
#include <cstdint>
#include <string>

#include "protocols/qx2/QX2CommandParser.hpp"
#include "protocols/qx2/Qx2CommandBuffer.hpp"
#include "protocols/qx2/Qx2ProtocolMessage.hpp"

namespace {

// Every framed command goes through the parser.
class ParseEach : public CommandHandlerInterface {
public:
    void handleCommand(const String& command) override
    {
        Qx2ProtocolMessage message(command.c_str(), nullptr);
        parser_.parse(&message);
    }

private:
    QX2CommandParser parser_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParseEach handler;
    Qx2CommandBuffer buffer(&handler);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Two reads, split in the middle, as a transport might deliver them.
    const std::string first = text.substr(0, size / 2);
    buffer.append(first.c_str());
    buffer.append(text.c_str() + size / 2);
    return 0;
}
