#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "Bus/I2cBus.hpp"

// A register file behind a recursive bus lock that lets another thread cut in: at the start
// of transfer number cutInAt, before that transfer takes the lock, it runs cutIn on a second
// thread and gives it a moment to finish. A driver that holds its locks across a
// read-modify-write keeps the second thread waiting until it is done; one that does not lets
// it slip in between, and the loser's update is gone.
class InterleavingI2cBus : public I2cBus {
public:
    ~InterleavingI2cBus() override
    {
        if (other_.joinable()) {
            other_.join();
        }
    }

    ErrorCode lock() override
    {
        mutex_.lock();
        return ErrorCode::success;
    }
    ErrorCode unlock() override
    {
        mutex_.unlock();
        return ErrorCode::success;
    }
    ErrorCode recoverBus() override { return ErrorCode::success; }
    ErrorCode readRegister(uint32_t, uint32_t reg, uint8_t* buffer, uint32_t length,
                           const I2cTransferOptions*) override
    {
        maybeCutIn();
        std::lock_guard hold(mutex_);
        for (uint32_t i = 0; i < length; ++i) {
            buffer[i] = registers[(reg + i) & 0xFF];
        }
        return ErrorCode::success;
    }
    ErrorCode writeRegister(uint32_t, uint32_t reg, const uint8_t* data, uint32_t length,
                            const I2cTransferOptions*) override
    {
        maybeCutIn();
        std::lock_guard hold(mutex_);
        for (uint32_t i = 0; i < length; ++i) {
            registers[(reg + i) & 0xFF] = data[i];
        }
        return ErrorCode::success;
    }

    // Waits for the second thread; call before checking the registers.
    void finish()
    {
        if (other_.joinable()) {
            other_.join();
        }
    }

    std::map<uint32_t, uint8_t> registers;
    int cutInAt = -1;
    std::function<void()> cutIn;

private:
    void maybeCutIn()
    {
        const int number = transfers_++;
        if (number != cutInAt || !cutIn) {
            return;
        }
        std::packaged_task<void()> task(cutIn);
        std::future<void> done = task.get_future();
        other_ = std::thread(std::move(task));
        // Long enough for an unguarded operation to run through; a guarded one waits for us.
        done.wait_for(std::chrono::milliseconds(200));
    }

    std::recursive_mutex mutex_;
    std::thread other_;
    std::atomic<int> transfers_{0};
};
