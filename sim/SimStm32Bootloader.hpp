#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "FakeSpiAdapter.hpp"

class SimStm32Flash;

// The STM32 system-memory bootloader of one I/O board slot on SPI, byte by byte as the host
// side (Stm32SpiBootloaderClient) speaks it, at the slot's multiplexer address. While the board
// runs its firmware the slot's link port at that channel answers instead (passThrough).
//
// Protocol: waiting for sync it answers 0xA5 and takes 0x5A; every ACK is read as three bytes
// (dummy, ACK 0x79 / NACK 0x1F / 0xA5 while busy, the host's 0x79), each read its own chip-select
// window. Commands: 5A code ~code; get version (0x01), get ID (0x02), read memory (0x11), write
// memory (0x31, only onto erased bytes), erase (0x44: 0xFFFF mass erase, or a page list), go
// (0x21, leaves the bootloader). Frames with a wrong complement or checksum, addresses outside
// the flash and unknown commands are NACKed. A 1-byte 0x5A at a command's start syncs again.
class SimStm32Bootloader : public SpiTargetModel {
public:
    static constexpr uint8_t version = 0x31;
    static constexpr uint16_t productId = 0x0413;

    struct Counters {
        uint64_t syncs = 0;
        uint64_t commands = 0;
        uint64_t nacks = 0;
        uint64_t blocksWritten = 0;
        uint64_t bytesWritten = 0;
        uint64_t massErases = 0;
        uint64_t pageErases = 0;
        uint64_t reads = 0;
        uint64_t busyAnswers = 0;
        uint64_t gos = 0;
    };

    // flash: the slot's flash; passThrough: what answers while the bootloader does not run
    // (may be null: silence).
    SimStm32Bootloader(std::shared_ptr<SimStm32Flash> flash, std::shared_ptr<SpiTargetModel> passThrough);

    // The reset line rose: with bootMode the bootloader runs (waiting for sync), else the
    // firmware does. held: reset low, nothing answers.
    void reset(bool held, bool bootMode);
    bool isActive() const;
    // Called (outside the lock) when a go command leaves the bootloader.
    void setOnGo(std::function<void()> onGo);

    // The next count frames of that command are NACKed (its last frame: the data of a write, the
    // list of an erase, the command itself for the others).
    void nackCommand(uint8_t code, unsigned count);
    // The next write's data frame arrives with a byte changed.
    void damageNextWrite();
    // Answers nothing (0x00) until set back.
    void setSilent(bool silent);
    // ACK reads answering busy after each write and each erase.
    void setBusyPolls(unsigned afterWrite, unsigned afterErase);
    Counters counters() const;

    void select() override;
    void exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment& segment) override;
    void deselect() override;

private:
    enum class State { Off, WaitSync, Ack, Command, Collect, Send };
    enum class Step {
        None,
        WriteAddress,
        WriteData,
        ReadAddress,
        ReadCount,
        EraseCount,
        EraseList,
        GoAddress
    };

    // Under mutex_.
    uint8_t onByte(uint8_t in);
    void queueAck(bool ack, State next, unsigned busyPolls = 0);
    void startCommand();
    void collect(Step step, size_t length);
    void collected();
    void nack();
    bool consumeNack(uint8_t code);
    static bool addressOk(const std::vector<uint8_t>& frame, uint32_t& address);

    const std::shared_ptr<SimStm32Flash> flash_;
    const std::shared_ptr<SpiTargetModel> passThrough_;
    mutable std::mutex mutex_;
    bool held_ = false;
    bool active_ = false;
    bool silent_ = false;
    bool forwarding_ = false; // the message in progress went to the firmware
    State state_ = State::Off;
    // Ack: the value, the stage within the three bytes, busy reads left, the state after it.
    bool ackValue_ = true;
    unsigned ackStage_ = 0;
    unsigned busyLeft_ = 0;
    State afterAck_ = State::Command;
    Step step_ = Step::None;
    uint8_t command_ = 0;
    std::vector<uint8_t> frame_;
    size_t expected_ = 0;
    std::vector<uint8_t> sending_;
    size_t sent_ = 0;
    uint32_t address_ = 0;
    uint16_t eraseCount_ = 0;
    std::map<uint8_t, unsigned> nacks_;
    bool damageWrite_ = false;
    unsigned busyAfterWrite_ = 0;
    unsigned busyAfterErase_ = 2;
    std::function<void()> onGo_;
    bool goPending_ = false;
    Counters counters_;
};
