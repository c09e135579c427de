// Board bytes as the link thread would commit them, in chunks, into a port's input ring; the
// relay dispatches them to a receiver for every message type, and PROTOLOG prints them all.
#include <google/protobuf/message.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include "Log/Log.hpp"
#include "boardlink/BoardPortLink.hpp"
#include "boardlink/QxPbMessageTable.hpp"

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

struct Port {
    Port()
    {
        for (const uint32_t type : QxPbMessageTable::types) {
            link.relay().addReceiver(type, &receiver);
        }
        link.loggerNode()->changeSubscription(0);
        for (uint32_t type = 1; type <= 127; ++type) {
            link.loggerNode()->changeSubscription(type);
        }
    }
    QuietLog log;
    BoardPortLink link{28, &log};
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
    static Port port;
    ByteRingBuffer& ring = *port.link.getInputBuffer();
    size_t at = 0;
    while (at < size) {
        const size_t chunk = static_cast<size_t>(data[at] % 128) + 1;
        ++at;
        const uint32_t n = static_cast<uint32_t>(size - at < chunk ? size - at : chunk);
        // As the link thread: a ring that cannot take the bytes loses them.
        ring.putBytes(data + at, n);
        ring.commit();
        at += n;
        port.link.processReceivedMessages();
    }
    ring.consume(ring.getUsedSpace());
    return 0;
}
