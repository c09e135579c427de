/*
 * Models the chips on a frame's I2C bus 0: its port expanders and a fan controller, sized by the
 * frame descriptor of the given row. The constructor uses PCA9673 models when the frame lists six
 * or more expanders and MAX7314 ones otherwise, sets nominal rail and temperature readings and,
 * where the frame has them, reports both supplies running; attach then puts every chip on the bus.
 * The slot and supply helpers turn a board or supply number into an expander and pin and set or
 * read the level the outside world drives there. registerCommands adds the pin, slot, psu and emc
 * commands, each answering "OK ..." or "ERR ...".
 */
#include "SimFrameChips.hpp"

#include "FakeI2cAdapter.hpp"
#include "Max7314Model.hpp"
#include "Pca9673Model.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// A card-present entry packs expander and pin: entry 6 is expander 6 / 4 = 1, pin 4 + 6 % 4 = 6.
constexpr unsigned pinsPerExpanderForSlots = 4;
constexpr uint8_t firstCardPresentPin = 4;
// Frames with this many expanders carry PCA9673 chips at 7-bit addresses.
constexpr size_t pcaExpanderCount = 6;

const char* const pinUsage = "ERR usage: pin <expander> <pin 0-15> [0|1]";
const char* const slotUsage = "ERR usage: slot in|out <board> [fitted|empty]";
const char* const psuUsage = "ERR usage: psu 1|2 [ok|fail]";
const char* const emcUsage = "ERR usage: emc rail <0-4> <counts> | emc temp <0-2> <degrees|none> | "
                             "emc ready <reads>|never | emc nack <register> on|off";

// Degrees -127 to 127; -128 is the chip's no-reading code, spelt "none".
bool parseDegrees(const std::string& word, int8_t& degrees)
{
    // Only a leading minus is stripped before parsing 0-127, so "-5" gives -5 and -128 can never
    // be produced here.
    const bool negative = !word.empty() && word[0] == '-';
    unsigned long magnitude = 0;
    if (!parseControlNumber(negative ? word.substr(1) : word, 127, magnitude)) {
        return false;
    }
    degrees = static_cast<int8_t>(negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude));
    return true;
}

bool parseOnOff(const std::string& word, bool& on)
{
    // Only the exact lowercase words are accepted.
    if (word == "on" || word == "off") {
        on = word == "on";
        return true;
    }
    return false;
}

} // namespace

SimFrameChips::SimFrameChips(unsigned frameRow)
{
    frame_ = frameDescriptorOfRow(frameRow);
    if (frame_ == nullptr) {
        // A row with no descriptor falls back to row 1, and row_ records the row actually used.
        frameRow = 1;
        frame_ = frameDescriptorOfRow(frameRow);
    }
    row_ = frameRow;

    std::vector<uint8_t> addresses;
    frame_->getPortExpanderAddresses(addresses);
    // The count decides the chip type for every expander on the frame at once.
    const bool pca = addresses.size() >= pcaExpanderCount;
    for (const uint8_t listed : addresses) {
        if (pca) {
            auto chip = std::make_shared<Pca9673Model>();
            ExpanderPinModel* pins = chip.get();
            // PCA9673 addresses are only masked to 7 bits, while MAX7314 addresses are listed one
            // bit higher and shifted down: a listed 0x40 becomes 0x20.
            expanders_.push_back({static_cast<uint16_t>(listed & 0x7F), std::move(chip), pins});
        } else {
            auto chip = std::make_shared<Max7314Model>();
            ExpanderPinModel* pins = chip.get();
            expanders_.push_back({static_cast<uint16_t>(listed >> 1), std::move(chip), pins});
        }
    }
    // Frame type 0 uses the 1U fan controller address; every other type shares the other address.
    fanControllerAddress_ = frame_->frameType == 0 ? fanControllerAddress1U : fanControllerAddressMultiU;
    // A healthy board in a cool room: every rail at its nominal, the hottest sensor at 40 C.
    // Two inputs carry other rails than their names say: Vccp is the 2.5 V rail of the 1U board
    // and 12 V through a 4.3:1 divider on the others; the 48x48 board's 2.5 V input carries 1.2 V.
    for (uint8_t input = 0; input < 5; ++input) {
        // 192 counts is each rail's nominal reading, before the exceptions below overwrite inputs
        // 0 and 3.
        fanController_->setVoltageCounts(input, 192);
    }
    fanController_->setVoltageCounts(0, frame_->frameType == 0 ? 213 : 238);
    if (frame_->frameType == 3) {
        fanController_->setVoltageCounts(3, 92);
    }
    fanController_->setTemperature(0, 38);
    fanController_->setTemperature(1, 40);
    fanController_->setTemperature(2, 36);

    // Running supplies hold their state lines low.
    if (frame_->hasPsuStateLines()) {
        // setPsuOk(true) drives the line to 0, so a running supply reads as low.
        setPsuOk(1, true);
        setPsuOk(2, true);
    }
}

void SimFrameChips::attach(FakeI2cAdapter& bus0) const
{
    for (const Expander& expander : expanders_) {
        // The bus and expanders_ share each chip, so the raw pins pointers stay valid while this
        // object holds them.
        bus0.attach(expander.address7, expander.chip);
    }
    bus0.attach(fanControllerAddress_, fanController_);
}

bool SimFrameChips::slotPin(bool output, unsigned board, size_t& expander, uint8_t& pin) const
{
    std::vector<uint8_t> entries;
    const bool listed =
        output ? frame_->getOutputCardPresentPins(entries) : frame_->getInputCardPresentPins(entries);
    // Fails when the frame lists no card-present pins for that side or the board index is past its
    // list.
    if (!listed || board >= entries.size()) {
        return false;
    }
    const unsigned entry = entries[board];
    // An entry pointing past the frame's expanders is treated as no slot.
    if (entry / pinsPerExpanderForSlots >= expanders_.size()) {
        return false;
    }
    expander = entry / pinsPerExpanderForSlots;
    pin = static_cast<uint8_t>(firstCardPresentPin + entry % pinsPerExpanderForSlots);
    return true;
}

bool SimFrameChips::setSlotFitted(bool output, unsigned board, bool fitted)
{
    size_t expander = 0;
    uint8_t pin = 0;
    if (!slotPin(output, board, expander, pin)) {
        return false;
    }
    // Level 1 on the card-present pin means fitted, 0 means empty.
    expanders_[expander].pins->setExternalLevel(pin, fitted);
    return true;
}

bool SimFrameChips::slotFitted(bool output, unsigned board, bool& fitted) const
{
    size_t expander = 0;
    uint8_t pin = 0;
    if (!slotPin(output, board, expander, pin)) {
        return false;
    }
    fitted = expanders_[expander].pins->externalLevel(pin);
    return true;
}

ExpanderPinModel* SimFrameChips::psuLine(unsigned unit, uint8_t& pin) const
{
    // The third expander of three, the sixth of six.
    const size_t expander = expanders_.size() >= pcaExpanderCount ? 5 : 2;
    if (!frame_->hasPsuStateLines() || (unit != 1 && unit != 2) || expander >= expanders_.size()) {
        return nullptr;
    }
    // Unit 1 uses psuStatePins[0] and unit 2 psuStatePins[1].
    pin = psuStatePins[unit - 1];
    return expanders_[expander].pins;
}

bool SimFrameChips::setPsuOk(unsigned unit, bool ok)
{
    uint8_t pin = 0;
    ExpanderPinModel* const line = psuLine(unit, pin);
    if (line == nullptr) {
        return false;
    }
    // Inverted: a good supply drives 0 and a failed one 1, and psuOk reads it back the same way.
    line->setExternalLevel(pin, !ok);
    return true;
}

bool SimFrameChips::psuOk(unsigned unit, bool& ok) const
{
    uint8_t pin = 0;
    const ExpanderPinModel* const line = psuLine(unit, pin);
    if (line == nullptr) {
        return false;
    }
    ok = !line->externalLevel(pin);
    return true;
}

void SimFrameChips::registerCommands(SimControl& control)
{
    // Each handler captures this, so this object must stay alive as long as the control can run
    // these commands.
    control.registerCommand(
        "pin", [this](const SimControl::Arguments& arguments) { return pinCommand(arguments); },
        "<expander> <pin> [0|1]: the level the world puts on an expander pin (without a level: "
        "OK <that level> <level on the pin>)");
    control.registerCommand(
        "slot", [this](const SimControl::Arguments& arguments) { return slotCommand(arguments); },
        "in|out <board from 0> [fitted|empty]: a board slot's card-present pin");
    control.registerCommand(
        "psu", [this](const SimControl::Arguments& arguments) { return psuCommand(arguments); },
        "1|2 [ok|fail]: a power supply's state line");
    control.registerCommand(
        "emc", [this](const SimControl::Arguments& arguments) { return emcCommand(arguments); },
        "rail <0-4> <counts> | temp <0-2> <degrees|none> | ready <reads>|never | nack <register> on|off "
        "(the fan controller)");
}

std::string SimFrameChips::pinCommand(const SimControl::Arguments& arguments)
{
    // Two arguments read a pin, three set it.
    if (arguments.size() != 2 && arguments.size() != 3) {
        return pinUsage;
    }
    unsigned long expander = 0;
    unsigned long pin = 0;
    // Accepts up to 255 while parsing and then checks against the real count, so the error can
    // name how many expanders this frame has.
    if (!parseControlNumber(arguments[0], 0xFF, expander) || expander >= expanders_.size()) {
        return "ERR no expander " + arguments[0] + " (this frame has " + std::to_string(expanders_.size()) +
               ")";
    }
    if (!parseControlNumber(arguments[1], ExpanderPinModel::pinCount - 1, pin)) {
        return pinUsage;
    }
    ExpanderPinModel& pins = *expanders_[expander].pins;
    const auto number = static_cast<uint8_t>(pin);
    if (arguments.size() == 2) {
        // Answers the level the world drives and then the level on the pin, which can differ: "OK
        // 1 0".
        return std::string("OK ") + (pins.externalLevel(number) ? "1" : "0") +
               (pins.pinLevel(number) ? " 1" : " 0");
    }
    if (arguments[2] != "0" && arguments[2] != "1") {
        return pinUsage;
    }
    pins.setExternalLevel(number, arguments[2] == "1");
    return "OK";
}

std::string SimFrameChips::slotCommand(const SimControl::Arguments& arguments)
{
    if ((arguments.size() != 2 && arguments.size() != 3) || (arguments[0] != "in" && arguments[0] != "out")) {
        return slotUsage;
    }
    const bool output = arguments[0] == "out";
    unsigned long board = 0;
    bool fitted = false;
    // A board the frame does not list fails here, before any level is changed.
    if (!parseControlNumber(arguments[1], 0xFF, board) ||
        !slotFitted(output, static_cast<unsigned>(board), fitted)) {
        const uint32_t boards = output ? frame_->outputBoardCount() : frame_->inputBoardCount();
        return "ERR no " + arguments[0] + " board " + arguments[1] + " (boards 0-" +
               std::to_string(boards - 1) + ")";
    }
    if (arguments.size() == 2) {
        return fitted ? "OK fitted" : "OK empty";
    }
    if (arguments[2] != "fitted" && arguments[2] != "empty") {
        return slotUsage;
    }
    // Cannot fail: slotFitted above already found this board's pin.
    setSlotFitted(output, static_cast<unsigned>(board), arguments[2] == "fitted");
    return "OK";
}

std::string SimFrameChips::psuCommand(const SimControl::Arguments& arguments)
{
    if ((arguments.size() != 1 && arguments.size() != 2) || (arguments[0] != "1" && arguments[0] != "2")) {
        return psuUsage;
    }
    const unsigned unit = arguments[0] == "1" ? 1 : 2;
    bool ok = false;
    // Also serves as the check that this frame has supply lines before a level is set.
    if (!psuOk(unit, ok)) {
        return "ERR this frame reports no power supply state";
    }
    if (arguments.size() == 1) {
        return ok ? "OK ok" : "OK fail";
    }
    if (arguments[1] != "ok" && arguments[1] != "fail") {
        return psuUsage;
    }
    setPsuOk(unit, arguments[1] == "ok");
    return "OK";
}

std::string SimFrameChips::emcCommand(const SimControl::Arguments& arguments)
{
    if (arguments.size() == 3 && arguments[0] == "rail") {
        unsigned long input = 0;
        unsigned long counts = 0;
        // Five inputs and one byte of counts; nothing else is checked.
        if (!parseControlNumber(arguments[1], 4, input) || !parseControlNumber(arguments[2], 0xFF, counts)) {
            return "ERR rail 0-4, counts 0-255 (192: the rail's nominal value)";
        }
        fanController_->setVoltageCounts(static_cast<uint8_t>(input), static_cast<uint8_t>(counts));
        return "OK";
    }
    if (arguments.size() == 3 && arguments[0] == "temp") {
        unsigned long sensor = 0;
        int8_t degrees = 0;
        if (!parseControlNumber(arguments[1], 2, sensor)) {
            return "ERR sensor 0-2";
        }
        if (arguments[2] == "none") {
            // 0x80 is the byte for -128, the chip's no-reading value.
            fanController_->setTemperatureByte(static_cast<uint8_t>(sensor), 0x80);
        } else if (parseDegrees(arguments[2], degrees)) {
            fanController_->setTemperature(static_cast<uint8_t>(sensor), degrees);
        } else {
            return "ERR degrees -127 to 127, or none";
        }
        return "OK";
    }
    if (arguments.size() == 2 && arguments[0] == "ready") {
        unsigned long reads = 0;
        if (arguments[1] == "never") {
            fanController_->setNeverReady();
        } else if (parseControlNumber(arguments[1], 0xFFFFFFFF, reads)) {
            fanController_->setReadyAfterReads(static_cast<uint32_t>(reads));
        } else {
            return emcUsage;
        }
        return "OK";
    }
    if (arguments.size() == 3 && arguments[0] == "nack") {
        unsigned long reg = 0;
        bool on = false;
        if (!parseControlNumber(arguments[1], 0xFF, reg) || !parseOnOff(arguments[2], on)) {
            return emcUsage;
        }
        // Refusal is switched per register, so several registers can be refused at the same time.
        fanController_->refuseRegister(static_cast<uint8_t>(reg), on);
        return "OK";
    }
    // Reached by any unknown subcommand or wrong argument count.
    return emcUsage;
}
