#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Bus/MultiplexerInterface.hpp"
#include "Bus/SpiBus.hpp"
#include "ErrorCode/ErrorCode.hpp"

// Boards behind a chip-select multiplexer, scripted by the test: each answers with the bytes
// queued for it (0x00 once they run out) and keeps what it was sent, transfer by transfer.
class ScriptedBoards : public SpiBus, public MultiplexerInterface {
public:
    struct Board {
        std::deque<uint8_t> toSend;
        std::vector<uint8_t> received;
        std::vector<uint32_t> transfers; // lengths, in order
        std::vector<bool> withData;      // whether each transfer carried bytes to the board
        unsigned failing = 0;            // the next transfers that fail
    };

    void select(uint32_t channel) override { selected_ = channel; }
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }
    ErrorCode transfer(const SpiTransferRecord* records, uint32_t count, const SpiChipSelectConfig*) override
    {
        std::lock_guard hold(mutex_);
        if (busTime.count() > 0) {
            std::this_thread::sleep_for(busTime);
        }
        Board& board = boards[selected_];
        if (board.failing > 0) {
            --board.failing;
            return ErrorCode(1);
        }
        for (uint32_t r = 0; r < count; ++r) {
            const SpiTransferRecord& record = records[r];
            board.transfers.push_back(record.length);
            board.withData.push_back(record.txBuffer != nullptr);
            for (uint32_t i = 0; i < record.length; ++i) {
                board.received.push_back(record.txBuffer != nullptr ? record.txBuffer[i] : 0);
                uint8_t answer = 0;
                if (!board.toSend.empty()) {
                    answer = board.toSend.front();
                    board.toSend.pop_front();
                }
                if (record.rxBuffer != nullptr) {
                    record.rxBuffer[i] = answer;
                }
            }
        }
        if (afterTransfer) {
            afterTransfer(selected_);
        }
        return ErrorCode();
    }

    void queue(uint32_t channel, const std::vector<uint8_t>& bytes)
    {
        std::lock_guard hold(mutex_);
        boards[channel].toSend.insert(boards[channel].toSend.end(), bytes.begin(), bytes.end());
    }

    std::map<uint32_t, Board> boards;
    // What every transfer costs, on the caller's thread.
    std::chrono::microseconds busTime{0};
    // Called with the channel after each successful transfer, still inside the exchange.
    std::function<void(uint32_t)> afterTransfer;

private:
    std::recursive_mutex mutex_;
    uint32_t selected_ = 0xFFFFFFFF;
};
