#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SimBoardMcu.hpp"
#include "SimControl.hpp"

struct FrameDescriptor;
class SimFrameChips;
class SimSpiRouting;

// The I/O board slots of a frame, each with one microcontroller model per port on SPI
// controller 0: port i of a board at multiplexer address a sits on channel a + 8 x (3 - i).
// Every slot starts with a board of the frame's kind (HDMI or DisplayPort) plugged. Plugging
// and unplugging also set the slot's card-present pin. All boards share one reset line (GPIO
// line 0 once installed): held low they are silent, on its rise they boot again. The ports start talking 50
// ms apart (in 20 steps, then again from 0), as boards that boot one after the other: a chassis's status
// lines spread over each second.
class SimIoBoards {
public:
    static constexpr unsigned controller = 0;
    static constexpr unsigned portsPerBoard = 4;
    static constexpr unsigned phaseStepMs = 50;
    static constexpr unsigned phaseSteps = 20;

    struct Slot {
        bool isOutput;
        unsigned board;   // 0-based within its direction
        uint8_t address;  // the slot's multiplexer address
        bool displayPort; // the frame's kind for the slot
        std::vector<std::shared_ptr<SimBoardMcu>> ports;
    };

    // chips: where the card-present pins are (may be null). clock: the models' clock.
    SimIoBoards(const FrameDescriptor& frame, SimFrameChips* chips, SimBoardMcu::Clock clock = nullptr);

    static uint32_t channelOf(uint8_t address, unsigned portIndex) { return address + 8u * (3u - portIndex); }

    void attach(SimSpiRouting& routing) const;
    // The "board" command.
    void registerCommands(SimControl& control);
    std::string command(const SimControl::Arguments& arguments);

    // Null for a slot the frame lacks.
    Slot* slot(bool isOutput, unsigned board);
    bool plug(bool isOutput, unsigned board, bool displayPort);
    bool unplug(bool isOutput, unsigned board);
    // The shared reset line: true holds every board.
    void holdInReset(bool held);
    const std::vector<Slot>& slots() const { return slots_; }

private:
    std::string portCommand(SimBoardMcu& port, const SimControl::Arguments& arguments);
    std::string firmwareCommand(Slot& slot, const SimControl::Arguments& arguments);

    SimFrameChips* chips_;
    std::vector<Slot> slots_;
};

// The daemon's boards on the chassis devices, with their command (installSimChassisDevices
// and installSimChassis first). Empty when in place, else what is missing.
std::string installSimIoBoards();
SimIoBoards* simIoBoards();
