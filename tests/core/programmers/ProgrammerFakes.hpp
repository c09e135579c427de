/*
 * Fakes for the programmer tests: a clock that records pauses, an SPI bus backed by a simulation
 * model or scripted answers, a multiplexer that tracks selections and lock depth, a GPIO line that
 * journals its levels, and a temporary FILE* whose text can be read back. Each records into public
 * fields that the tests read directly. Several lines can share one journal, so the order of their
 * writes shows.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Bus/MultiplexerInterface.hpp"
#include "Bus/SpiBus.hpp"
#include "FakeSpiAdapter.hpp"
#include "Gpio/Gpio.hpp"
#include "app/BootClock.hpp"

using Bytes = std::vector<uint8_t>;

// Sleeps nothing; counts the pauses it was asked for.
class CountingClock : public BootClock {
public:
    std::vector<uint64_t> pausesUs;

protected:
    // Nothing sleeps, so tests with seconds-long pauses run at once.
    void wait(uint64_t us) override { pausesUs.push_back(us); }
};

// A bus whose peripheral is a simulation model (select, exchange, deselect per transfer), or
// that answers scripted bytes. Records what was sent, one entry per transfer.
class ModelBus : public SpiBus {
public:
    std::shared_ptr<SpiTargetModel> model;
    std::deque<Bytes> script; // answers of the next transfers without a model (then zeros)
    std::vector<Bytes> sent;
    // Counts down. A failed transfer still adds an empty entry to sent, so sent keeps one entry
    // per call.
    unsigned failNext = 0; // transfers that fail with code 1
    unsigned locks = 0;

    // Only counted. unlock does not lower it.
    void lock() override { ++locks; }
    void unlock() override {}
    ErrorCode transfer(const SpiTransferRecord* records, uint32_t count, const SpiChipSelectConfig*) override
    {
        if (failNext > 0) {
            --failNext;
            sent.emplace_back();
            return ErrorCode(1);
        }
        if (model) {
            // One select and one deselect around all records, so a multi-record transfer is a
            // single chip-select window for the model.
            model->select();
        }
        Bytes all;
        for (uint32_t r = 0; r < count; ++r) {
            const SpiTransferRecord& record = records[r];
            Bytes tx(record.length, 0);
            // A record without a transmit buffer clocks out zeros.
            if (record.txBuffer != nullptr) {
                std::memcpy(tx.data(), record.txBuffer, record.length);
            }
            Bytes rx(record.length, 0);
            if (model) {
                SpiWireSegment segment;
                segment.tx = tx;
                segment.length = record.length;
                model->exchange(tx.data(), rx.data(), rx.size(), segment);
            } else if (!script.empty()) {
                const Bytes answer = script.front();
                script.pop_front();
                std::memcpy(rx.data(), answer.data(), std::min(answer.size(), rx.size()));
            }
            if (record.rxBuffer != nullptr) {
                std::memcpy(record.rxBuffer, rx.data(), record.length);
            }
            // Only transmitted bytes are kept, with all records joined.
            all.insert(all.end(), tx.begin(), tx.end());
        }
        if (model) {
            model->deselect();
        }
        sent.push_back(all);
        return ErrorCode();
    }
};

class RecordingMultiplexer : public MultiplexerInterface {
public:
    std::vector<uint32_t> selections;
    int held = 0;
    int maxHeld = 0;
    // Where the channel is written for the root's programs (empty: nowhere).
    std::string channelFile;

    void select(uint32_t channel) override
    {
        selections.push_back(channel);
        // Overwritten on each select. A file that cannot be opened is skipped silently.
        if (!channelFile.empty()) {
            if (std::FILE* file = std::fopen(channelFile.c_str(), "w")) {
                std::fprintf(file, "%u\n", channel);
                std::fclose(file);
            }
        }
    }
    // held is the current lock depth, and maxHeld the deepest it has reached.
    void lock() override { maxHeld = std::max(maxHeld, ++held); }
    void unlock() override { --held; }
};

// A line that remembers its writes (true: high).
class RecordingLine : public Gpio {
public:
    std::string name;
    std::vector<std::string>* journal = nullptr;
    // Starts high, so reads before the first write report high.
    bool level = true;

    explicit RecordingLine(std::string lineName, std::vector<std::string>* shared = nullptr)
        : name(std::move(lineName)), journal(shared)
    {
    }
    ErrorCode setInput() override { return ErrorCode(NotSupported); }
    ErrorCode setOutput(bool high) override { return record(high); }
    ErrorCode getDirection(uint32_t& direction) override
    {
        // Always reports 1.
        direction = 1;
        return ErrorCode();
    }
    ErrorCode readInput(bool& high) override
    {
        high = level;
        return ErrorCode();
    }
    ErrorCode readOutput(bool& high) override
    {
        high = level;
        return ErrorCode();
    }
    ErrorCode setHigh() override { return record(true); }
    ErrorCode setLow() override { return record(false); }

private:
    ErrorCode record(bool high)
    {
        level = high;
        if (journal != nullptr) {
            journal->push_back(name + (high ? " high" : " low"));
        }
        return ErrorCode();
    }
};

// What a FILE* received, for the progress lines.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()) {}
    ~CapturedOutput()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    std::FILE* file() { return file_; }
    std::string text()
    {
        // Flushes and rewinds, then reads from the start, so each call returns everything written
        // so far.
        std::fflush(file_);
        std::string all;
        std::rewind(file_);
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            all.append(buffer, got);
        }
        return all;
    }

private:
    std::FILE* file_;
};
