// QX2 commands come straight off the network or a serial line. The input is framed in two
// reads, NUL bytes included, split in the middle as a transport might deliver them; every
// framed command is parsed on its own and then executed on a small room of an 8x8 frame, which
// each input gets fresh. Checks: every answer is empty or parenthesised lines ended by CR LF.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "UidImageBuilder.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"
#include "protocols/qx2/EzrQx2CommandExecutor.hpp"
#include "protocols/qx2/QX2CommandParser.hpp"
#include "protocols/qx2/QX2CommandProcessor.hpp"
#include "protocols/qx2/Qx2CommandBuffer.hpp"
#include "protocols/qx2/Qx2ProtocolMessage.hpp"
#include "support/SmallRoom.hpp"

namespace {

// The product that the identity commands name.
struct Product {
    Product()
    {
        UidRecord::setInstance(&record);
        selectFrameDescriptor(frame8x8PartNumber);
        Qx2CommandExecutorInterface::setInstance(&executor);
    }
    std::vector<uint8_t> image = buildUidImage(UidImageFields{});
    MemoryMappedRandomAccessStorage storage{image.data(), static_cast<uint32_t>(image.size())};
    UidRecord record{&storage};
    EzrQx2CommandExecutor executor;
};

class ParseAndRun : public CommandHandlerInterface {
public:
    void handleCommand(const String& command) override
    {
        {
            Qx2ProtocolMessage message(command.c_str(), nullptr);
            parser_.parse(&message);
        }
        Qx2ProtocolMessage message(command.c_str(), nullptr);
        message.setRoomName(String("MEDIA"));
        processor_.handle(&message);
        const char* answer = message.text().c_str();
        const size_t length = std::strlen(answer);
        assert(length == 0 ||
               (answer[0] == '(' && length >= 4 && std::strcmp(answer + length - 3, ")\r\n") == 0));
    }

private:
    QX2CommandParser parser_;
    QX2CommandProcessor processor_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Product product;
    SmallRoom room;
    ParseAndRun handler;
    Qx2CommandBuffer buffer(&handler);
    const auto* bytes = reinterpret_cast<const char*>(data);
    buffer.append(bytes, size / 2);
    buffer.append(bytes + size / 2, size - size / 2);
    return 0;
}
