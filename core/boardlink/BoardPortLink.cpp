#include "boardlink/BoardPortLink.hpp"

#include <cstdlib>
#include <cstring>

void BoardPortLink::FreeAligned::operator()(uint8_t* buffer) const
{
    std::free(buffer);
}

std::unique_ptr<uint8_t[], BoardPortLink::FreeAligned> BoardPortLink::allocateBuffer()
{
    // The rings' position arithmetic needs buffers aligned to their size.
    auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(bufferSize, bufferSize));
    if (buffer != nullptr) {
        std::memset(buffer, 0, bufferSize);
    }
    return std::unique_ptr<uint8_t[], FreeAligned>(buffer);
}

BoardPortLink::BoardPortLink(uint32_t spiAddress, Log* log)
    : spiAddress_(spiAddress), inputBuffer_(allocateBuffer()), outputBuffer_(allocateBuffer()),
      inputRing_(inputBuffer_.get(), inputLog2Size), outputRing_(outputBuffer_.get(), outputLog2Size),
      logger_(std::make_shared<QxPbMessageLoggerNode>()), input_(&inputRing_), output_(&outputRing_, this),
      relay_(&input_, log)
{
    output_.setLogger(logger_.get());
    relay_.setLogger(logger_.get());
}

BoardPortLink::~BoardPortLink() = default;

void BoardPortLink::init(QxPbCommThread* thread)
{
    thread_ = thread;
    if (thread_ != nullptr) {
        thread_->addEndpoint(this);
    }
}

bool BoardPortLink::processReceivedMessages()
{
    bool clean = true;
    for (;;) {
        clean = relay_.processMessages() && clean;
        // A dropped frame ends a pass, and the link thread reports each arriving frame once: left
        // there, the frames behind it could fill the ring, which stops all reading, and the
        // port's link would never move again, its sends included.
        if (input_.lastDrop() == QxPbFifoInput::Drop::NoFrame || inputRing_.isEmpty()) {
            return clean;
        }
    }
}

void BoardPortLink::requestTransmit()
{
    if (thread_ != nullptr) {
        thread_->requestTransmit(this);
    }
}
