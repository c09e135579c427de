#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Eeprom24xxModel.hpp"
#include "FakeI2cAdapter.hpp"
#include "SimFrameChips.hpp"

class DeviceRouter;
class SimControl;

// The simulated chassis' I2C side: the adapters (/dev/i2c-N), the frame row it was laid out
// for, and the chips on the buses. Bus 0 carries the identity EEPROM (a 64 KiB 24xx at 0x57)
// whose image lives in <root>/sim/eeprom-i2c0-57.bin, so it survives restarts and another
// process (the menu) reads the same record. Beside it sit the frame's port expanders and fan
// controller (SimFrameChips), laid out once at start for the frame the chassis is: the row of
// the identity record when it names one, else the row start() is given. Rewriting the record
// later does not change them: the daemon keeps the chips it found at its boot. Models of other
// chips attach to the adapters (i2cAdapter(0)->attach(...)) and register their commands in
// the same control table.
class SimChassis {
public:
    static constexpr uint16_t identityEepromAddress7 = 0x57;
    static constexpr unsigned firstFrameRow = 1;
    static constexpr unsigned lastFrameRow = 33;
    static constexpr size_t maxPeekLength = 4096;

    // The chassis of the running simulation (installSimChassis makes it).
    static SimChassis& instance();

    // root: the directory the simulation lays out (ZR2S_ROOT).
    explicit SimChassis(std::string root);

    // The frame row of the value of ZR2S_SIM_FRAME (null: not set): 1-33, else a message on
    // errors and row 1.
    static unsigned frameRowOf(const char* value, std::FILE* errors = stderr);

    // Loads the identity EEPROM's image; when there is none yet, lays out the identity record
    // of frameRow first (an existing image is kept as it is, whatever its row). Then, the first
    // time, puts the frame's chips on bus 0. Empty on success.
    std::string start(unsigned frameRow);

    void registerDevices(DeviceRouter& router);
    void unregisterDevices(DeviceRouter& router);
    // The frame, uid, i2c and eeprom commands, and after start the frame chips' pin, slot, psu
    // and emc commands (see SimControl.hpp).
    void registerCommands(SimControl& control);

    // The adapter of /dev/i2c-<bus>; null for a bus the chassis does not have.
    std::shared_ptr<FakeI2cAdapter> i2cAdapter(unsigned bus) const;
    Eeprom24xxModel& identityEeprom() { return *eeprom_; }
    std::string identityEepromPath() const { return root_ + "/sim/eeprom-i2c0-57.bin"; }
    unsigned frameRow() const { return frameRow_; }
    // The frame's expanders and fan controller; null before start.
    SimFrameChips* frameChips() { return chips_.get(); }
    // A board slot's card-present pin (see SimFrameChips): the one way boards come and go.
    // False before start or for a board the frame lacks.
    bool setSlotFitted(bool output, unsigned board, bool fitted);
    // The product part number in the identity record; 0 when it is not eight digits.
    uint32_t identityPartNumber() const;

private:
    std::string loadIdentity();
    std::string frameAnswer() const;
    std::string frameCommand(const std::vector<std::string>& arguments);
    std::string uidCommand(const std::vector<std::string>& arguments);
    std::string uidBoardCommand(const std::vector<std::string>& arguments);
    std::string i2cCommand(const std::vector<std::string>& arguments);
    std::string eepromCommand(const std::vector<std::string>& arguments);
    static std::string deviceCommand(const std::vector<std::string>& arguments);

    std::string root_;
    unsigned frameRow_ = firstFrameRow;
    std::map<unsigned, std::shared_ptr<FakeI2cAdapter>> adapters_;
    std::shared_ptr<Eeprom24xxModel> eeprom_;
    std::unique_ptr<SimFrameChips> chips_;
};

// Makes the process's chassis under the root in ZR2S_ROOT with the row of ZR2S_SIM_FRAME,
// puts its devices into the device router and its commands into SimControl::instance().
// Empty on success, else what failed.
std::string installSimChassis();
