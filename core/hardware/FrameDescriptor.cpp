#include "hardware/FrameDescriptor.hpp"

#include <atomic>

#include "Log/LogPool.hpp"

namespace {

std::atomic<Log*> selectionLog{nullptr};

const FrameDescriptor frameTable[] = {
    {60132508, "8x8", 0x00ff, 0x00ff, 0x00ff, 0x00ff},
    {60132510, "10x10", 0x03ff, 0x03ff, 0x03ff, 0x03ff},
    {60132516, "16x16", 0xffff, 0xffff, 0xffff, 0xffff},
    {60132532, "32x32", 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
};

std::atomic<const FrameDescriptor*> selected{nullptr};

} // namespace

const PartNumber frame8x8PartNumber = 60132508;

uint32_t FrameDescriptor::inputCount() const
{
    return static_cast<uint32_t>(__builtin_popcount(audioInputMask | videoInputMask));
}

uint32_t FrameDescriptor::outputCount() const
{
    return static_cast<uint32_t>(__builtin_popcount(audioOutputMask | videoOutputMask));
}

const FrameDescriptor* findFrameDescriptor(PartNumber partNumber)
{
    for (const FrameDescriptor& row : frameTable) {
        if (row.partNumber == partNumber) {
            return &row;
        }
    }
    return nullptr;
}

int selectFrameDescriptor(PartNumber partNumber)
{
    const FrameDescriptor* found = findFrameDescriptor(partNumber);
    if (found != nullptr) {
        selected.store(found);
        return 0;
    }
    Log* log = selectionLog.load();
    (log != nullptr ? log : getCoreLog())->log(4, "SW", 0, "Unknown frame. Falling back to 8x8.");
    selected.store(findFrameDescriptor(frame8x8PartNumber));
    return -1;
}

const FrameDescriptor* currentFrameDescriptor()
{
    return selected.load();
}

void setFrameSelectionLog(Log* log)
{
    selectionLog.store(log);
}
