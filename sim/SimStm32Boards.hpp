#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SimControl.hpp"

class SimIoBoards;
class SimStm32Bootloader;
class SimStm32Flash;
struct SimChassisDevices;
class SimFrameChips;

// The firmware side of the simulated I/O boards:
// - per board slot an STM32 flash (SimStm32Flash, <root>/sim/boards/ib1.flash ...) that the
//   slot's ports start from, and its system bootloader (SimStm32Bootloader) at the slot's
//   multiplexer address on SPI controller 0. When the shared reset line (GPIO line 0) rises
//   while the boot-mode line (the frame's boot pin on the expanders) is low, every board's link
//   falls silent and the bootloaders answer; when it rises with the pin high the boards start
//   their firmware from their flash.
// - the multiplexer's channel in <root>/sim/spimux-channel, for the programs below.
// - root programs: /usr/bin/blhost (every call logged in <root>/sim/blhost.log with the channel,
//   the key text shortened; acts on <root>/sim/kinetis/channel-<n>.flash), /usr/bin/cmp and
//   /bin/sync (logged in cmp.log and sync.log).
// - the HDCP key EEPROM at 7-bit address 0x50 on bus 0 (<root>/sim/eeprom-i2c0-50.bin), laid
//   out with a valid key block for every port the first time.
// - the "stm32" and "blhost" commands (see SimControl.hpp).
class SimStm32Boards {
public:
    static constexpr unsigned kinetisFlashSize = 256 * 1024;
    static constexpr uint16_t keyEepromAddress7 = 0x50;

    struct Slot {
        bool isOutput;
        unsigned board;
        std::shared_ptr<SimStm32Flash> flash;
        std::shared_ptr<SimStm32Bootloader> bootloader;
    };

    // root: the simulation's root directory.
    SimStm32Boards(std::string root, SimIoBoards& boards, SimChassisDevices& devices, SimFrameChips* chips);

    void registerCommands(SimControl& control);
    std::string command(const SimControl::Arguments& arguments);
    std::string blhostCommand(const SimControl::Arguments& arguments);
    // The reset line's edge: the boot-mode line decides what the boards start.
    void onReset(bool level);
    Slot* slot(bool isOutput, unsigned board);
    const std::vector<Slot>& slots() const { return slots_; }

    // Writes the root programs; empty on success, else what failed.
    static std::string writePrograms(const std::string& root);
    // The key data byte i of a port's block as laid out at first start.
    static uint8_t defaultKeyByte(bool isOutput, unsigned port, unsigned i);

private:
    bool bootPinLow() const;
    void restart(const Slot& slot);
    std::string slotCommand(Slot& slot, const SimControl::Arguments& arguments);

    std::string root_;
    SimIoBoards& boards_;
    SimFrameChips* chips_;
    std::vector<Slot> slots_;
};

// Installs the above on the running simulation (after installSimIoBoards). Empty on success.
std::string installSimStm32Boards();
