#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Emc2300Model.hpp"
#include "ExpanderPinModel.hpp"
#include "SimControl.hpp"

class FakeI2cAdapter;
struct FrameDescriptor;

// The chips a frame puts on the control unit's I2C bus 0 beside the identity EEPROM: the port
// expanders of its type at its addresses (types 0-2 MAX7314 at the listed 8-bit address >> 1,
// type 3 PCA9673 at the listed 7-bit address) and the switching board's fan controller
// (7-bit 0x2C in the 1U frame, else 0x2E, the last address the boot probes).
//
// The pins start as a fully fitted chassis in good health: every card-present pin reads 1
// (a board in every slot) and, on frames that report their supplies, both state lines read 0
// (a supply that is running). Card-present entry 4i + j of the frame's lists is pin 4 + j of
// expander i; the world (control commands, virtual boards) changes slots only through
// setSlotFitted, so a slot has one state wherever it is read.
class SimFrameChips {
public:
    static constexpr uint16_t fanControllerAddress1U = Emc2300Model::Address7;
    static constexpr uint16_t fanControllerAddressMultiU = Emc2300Model::AlternateAddress7;
    // Each state line reads 1 for a failed supply.
    static constexpr uint8_t psuStatePins[2] = {15, 14};

    struct Expander {
        uint16_t address7;
        std::shared_ptr<I2cTargetModel> chip;
        ExpanderPinModel* pins; // the same chip's outside
    };

    // frameRow: 1-33; another value lays out row 1's chips.
    explicit SimFrameChips(unsigned frameRow);

    // Puts every chip on the bus at its address.
    void attach(FakeI2cAdapter& bus0) const;
    // pin, slot, psu and emc (see SimControl.hpp).
    void registerCommands(SimControl& control);

    unsigned frameRow() const { return row_; }
    const FrameDescriptor& frame() const { return *frame_; }
    const std::vector<Expander>& expanders() const { return expanders_; }
    Emc2300Model& fanController() { return *fanController_; }
    uint16_t fanControllerAddress7() const { return fanControllerAddress_; }

    // Where a board slot's card-present pin is; false when the frame has no such board.
    bool slotPin(bool output, unsigned board, size_t& expander, uint8_t& pin) const;
    // The slot's card-present contact: fitted reads 1. False for a board the frame lacks.
    bool setSlotFitted(bool output, unsigned board, bool fitted);
    bool slotFitted(bool output, unsigned board, bool& fitted) const;
    // unit 1 or 2; false on a frame without supply state lines or for another unit.
    bool setPsuOk(unsigned unit, bool ok);
    bool psuOk(unsigned unit, bool& ok) const;

private:
    // The expander and pin of a supply's state line; null when there is none.
    ExpanderPinModel* psuLine(unsigned unit, uint8_t& pin) const;

    std::string pinCommand(const SimControl::Arguments& arguments);
    std::string slotCommand(const SimControl::Arguments& arguments);
    std::string psuCommand(const SimControl::Arguments& arguments);
    std::string emcCommand(const SimControl::Arguments& arguments);

    unsigned row_;
    const FrameDescriptor* frame_;
    std::vector<Expander> expanders_;
    std::shared_ptr<Emc2300Model> fanController_ = std::make_shared<Emc2300Model>();
    uint16_t fanControllerAddress_;
};
