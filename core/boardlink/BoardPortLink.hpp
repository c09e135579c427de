#pragma once

#include <cstdint>
#include <memory>

#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/QxPbCommThread.hpp"
#include "boardlink/QxPbFifoInput.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbInterfaces.hpp"
#include "boardlink/QxPbMessageLoggerNode.hpp"
#include "boardlink/QxPbMessageRelay.hpp"

class Log;

// The link half of one board port: the input ring (4096 bytes) and output ring (1024 bytes)
// over zeroed buffers aligned to 4096, the "PROTOLOG" node, the input and output FIFOs and the
// relay. It is the port's endpoint towards the link thread and the output FIFO's transmit
// forwarder. The port that composes it adds the logger node as its child, registers its
// receivers at relay() and runs processReceivedMessages on its I/O thread when the link
// thread reports a frame.
class BoardPortLink : public QxPbCommEndpoint, public QxPbTransmitRequestForwarderInterface {
public:
    static constexpr uint32_t bufferSize = 4096;
    static constexpr uint32_t inputLog2Size = 12;
    static constexpr uint32_t outputLog2Size = 10;

    // spiAddress: the multiplexer channel of the port's microcontroller. log: the relay's
    // log, the named log "QXPB" when null.
    explicit BoardPortLink(uint32_t spiAddress, Log* log = nullptr);
    ~BoardPortLink() override;
    BoardPortLink(const BoardPortLink&) = delete;
    BoardPortLink& operator=(const BoardPortLink&) = delete;

    // Adds the port as an endpoint of the link thread (not owned; outlives this link's use).
    void init(QxPbCommThread* thread);
    // Dispatches every received frame, without limit: a relay pass that ends at a dropped
    // frame is followed by another while bytes wait. I/O thread only.
    bool processReceivedMessages();

    QxPbFifoOutput& output() { return output_; }
    QxPbMessageRelay& relay() { return relay_; }
    const std::shared_ptr<QxPbMessageLoggerNode>& loggerNode() const { return logger_; }

    ByteRingBuffer* getInputBuffer() override { return &inputRing_; }
    ByteRingBuffer* getOutputBuffer() override { return &outputRing_; }
    uint32_t getSpiAddress() override { return spiAddress_; }
    void requestTransmit() override;

private:
    struct FreeAligned {
        void operator()(uint8_t* buffer) const;
    };
    static std::unique_ptr<uint8_t[], FreeAligned> allocateBuffer();

    const uint32_t spiAddress_;
    std::unique_ptr<uint8_t[], FreeAligned> inputBuffer_;
    std::unique_ptr<uint8_t[], FreeAligned> outputBuffer_;
    ByteRingBuffer inputRing_;
    ByteRingBuffer outputRing_;
    std::shared_ptr<QxPbMessageLoggerNode> logger_;
    QxPbFifoInput input_;
    QxPbFifoOutput output_;
    QxPbMessageRelay relay_;
    QxPbCommThread* thread_ = nullptr;
};
