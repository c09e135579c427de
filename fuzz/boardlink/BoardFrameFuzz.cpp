// Board bytes as the link thread would commit them, in chunks, into a port's input ring; the
// relay dispatches them to the port's whole channel set (and a receiver for every other message
// type), PROTOLOG prints them all, and the port ticks between the chunks. The first byte picks
// the port: an HDMI output (CEC, HDCP reports, the display's EDID, UART, boot configuration) or
// a DisplayPort one (AUX capture).
#include <google/protobuf/message.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include "Log/Log.hpp"
#include "boardlink/BoardPortChannels.hpp"
#include "boardlink/BoardPortLink.hpp"
#include "boardlink/HdcpRepeaterLogic.hpp"
#include "boardlink/QxPbMessageTable.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

class QuietLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

class AnyType : public QxPbMessageReceiveInterface {
public:
    AnyType()
    {
        for (const uint32_t type : QxPbMessageTable::types) {
            messages_[type] = QxPbMessageTable::create(type, true);
        }
    }
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override
    {
        *message = messages_.at(type).get();
        return true;
    }
    void received(google::protobuf::MessageLite*, bool) override {}

private:
    std::map<uint32_t, std::unique_ptr<google::protobuf::Message>> messages_;
};

class NoStorage : public EdidStorageWriteInterface {
public:
    ErrorCode write(uint32_t, const EdidHandle& edid) override
    {
        // Touch every byte the receiver hands on.
        uint32_t sum = 0;
        for (size_t i = 0; i < kEdidBufferSize; ++i) {
            sum += edidBytes(edid)[i];
        }
        return ErrorCode(sum == 0xFFFFFFFF ? 1 : 0);
    }
    void addWriteCallback(EdidStorageWriteCallbackInterface*) override {}
};

class Handlers : public BootConfigUpdaterInterface,
                 public PortSettingsUpdaterInterface,
                 public UartControlMsgHandlerInterface,
                 public UartDataMsgHandlerInterface {
public:
    void update(const BootConfigInterface& boot) override { digest = boot.getFirmwareStm32Hash()[19]; }
    void update(const PortSettingsInterface& settings) override { digest = settings.getStandby() ? 1 : 0; }
    void handle(const UartControlInterface& control) override
    {
        digest = control.getFifoSpace().value & 0xFF;
    }
    void handle(const unsigned char* data, unsigned length) override
    {
        digest = length != 0 ? data[length - 1] : 0;
    }
    uint8_t digest = 0;
};

struct Port {
    explicit Port(bool displayPort) : channels(link, setupFor(displayPort, log, logic))
    {
        channels.init(&node);
        channels.setEdidWriter(&storage);
        channels.attachUart(&handlers, &handlers);
        channels.attachBootConfig(&handlers, &handlers);
        for (const uint32_t type : QxPbMessageTable::types) {
            link.relay().addReceiver(type, &receiver);
        }
        link.loggerNode()->changeSubscription(0);
        for (uint32_t type = 1; type <= 127; ++type) {
            link.loggerNode()->changeSubscription(type);
        }
    }
    static BoardPortChannels::Setup setupFor(bool displayPort, Log& log, HdcpRepeaterLogic& logic)
    {
        BoardPortChannels::Setup setup;
        setup.isOutput = true;
        setup.displayPort = displayPort;
        setup.hdcpLogic = &logic;
        setup.portLog = &log;
        setup.coreLog = &log;
        return setup;
    }
    QuietLog log;
    HdcpRepeaterLogic logic{nullptr, 8};
    BoardPortLink link{28, &log};
    Qx3Node node{"PORT1"};
    NoStorage storage;
    Handlers handlers;
    BoardPortChannels channels;
    AnyType receiver;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Messages that fail to parse are printed on standard output.
    (void)std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Port hdmi(false);
    static Port displayPort(true);
    if (size == 0) {
        return 0;
    }
    Port& port = (data[0] & 1) != 0 ? displayPort : hdmi;
    ByteRingBuffer& ring = *port.link.getInputBuffer();
    ByteRingBuffer& sent = *port.link.getOutputBuffer();
    size_t at = 1;
    while (at < size) {
        const size_t chunk = static_cast<size_t>(data[at] % 128) + 1;
        ++at;
        const uint32_t n = static_cast<uint32_t>(size - at < chunk ? size - at : chunk);
        // As the link thread: a ring that cannot take the bytes loses them.
        ring.putBytes(data + at, n);
        ring.commit();
        at += n;
        port.link.processReceivedMessages();
        port.channels.tick();
        // The board takes whatever the channels answered.
        sent.consume(sent.getUsedSpace());
    }
    ring.consume(ring.getUsedSpace());
    return 0;
}
