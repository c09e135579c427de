/*
 * Models the chip-select multiplexer's select ioctl. An accepted request updates the selected
 * channel, the total count and a bounded history, then calls the listener, all under one mutex, so
 * listeners see channels in the order they were accepted. Other requests fall through to the base
 * model.
 */
#include "SimSpiMultiplexer.hpp"

#include <cerrno>
#include <cstdint>

#include "BoundedHistory.hpp"

void SimSpiMultiplexer::failSelections(int error, unsigned count)
{
    std::lock_guard lock(mutex_);
    failError_ = error;
    failCount_ = count;
}

void SimSpiMultiplexer::setSelectionListener(SelectionListener listener)
{
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

uint32_t SimSpiMultiplexer::selected() const
{
    std::lock_guard lock(mutex_);
    return selected_;
}

std::vector<MultiplexerSelection> SimSpiMultiplexer::history() const
{
    std::lock_guard lock(mutex_);
    return history_;
}

uint64_t SimSpiMultiplexer::selectionCount() const
{
    std::lock_guard lock(mutex_);
    return selections_;
}

void SimSpiMultiplexer::clearHistory()
{
    std::lock_guard lock(mutex_);
    history_.clear();
}

int SimSpiMultiplexer::ioctl(unsigned long request, void* argument)
{
    // Other request numbers are passed on before locking, so they are neither counted nor use up
    // injected failures.
    if (request != selectRequest) {
        return DeviceModel::ioctl(request, argument);
    }
    std::lock_guard lock(mutex_);
    if (failCount_ > 0) {
        --failCount_;
        errno = failError_;
        return -1;
    }
    // The channel travels as the pointer value itself, so the argument is never dereferenced.
    selected_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
    ++selections_;
    appendBounded(history_,
                  MultiplexerSelection{selected_, std::chrono::steady_clock::now().time_since_epoch()});
    // The listener runs with the mutex held, so it must not call this model's locking methods:
    // std::mutex is not recursive.
    if (listener_) {
        listener_(selected_);
    }
    return 0;
}
