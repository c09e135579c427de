#include "boardlink/QxPbFifoOutput.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>

#include "Lock/ScopedLock.hpp"
#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/QxPbInterfaces.hpp"

QxPbFifoOutput::QxPbFifoOutput(ByteRingBuffer* ring, QxPbTransmitRequestForwarderInterface* forwarder)
    : ring_(ring), encoder_(ring), forwarder_(forwarder)
{
}

void QxPbFifoOutput::setLogger(QxPbMessageLoggerInterface* logger)
{
    ScopedLock hold(mutex_);
    logger_ = logger;
}

bool QxPbFifoOutput::writePiece(const uint8_t* data, uint32_t n)
{
    if (ring_->getUncommittedFreeSpace() < CobsFrameEncoder::maxEncodedSize(n)) {
        return false;
    }
    encoder_.write(data, n);
    return true;
}

bool QxPbFifoOutput::send(uint32_t type, const google::protobuf::MessageLite& message)
{
    bool failed = false;
    {
        ScopedLock hold(mutex_);
        // A ring full at the start fails the frame even if the link thread makes room before
        // the pieces: committed without its header, the frame would reach the board damaged.
        failed = !encoder_.begin(true);
        uint8_t* typeEnd = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(type, typeScratch_);
        const uint32_t typeLength = static_cast<uint32_t>(typeEnd - typeScratch_);
        // A message larger than the scratch buffer could never fit into the ring either.
        const size_t size = message.ByteSizeLong();
        uint32_t messageLength = 0;
        bool tooLarge = size > scratchSize;
        if (!tooLarge) {
            messageLength = static_cast<uint32_t>(size);
            tooLarge = !message.SerializePartialToArray(messageScratch_, static_cast<int>(messageLength));
        }
        if (!writePiece(typeScratch_, typeLength)) {
            failed = true;
        }
        if (tooLarge) {
            failed = true;
        } else if (!writePiece(messageScratch_, messageLength)) {
            failed = true;
        }
        if (logger_ != nullptr) {
            logger_->logMessage(type, !failed, &message, false);
        }
        if (failed) {
            encoder_.abort();
        } else {
            encoder_.end();
        }
    }
    if (failed) {
        return false;
    }
    if (forwarder_ != nullptr) {
        forwarder_->requestTransmit();
    }
    return true;
}
