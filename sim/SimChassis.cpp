/*
 * Builds and runs the simulated chassis: a process-wide instance owns the identity EEPROM model on
 * I2C bus 0, the frame chips attached to that bus, and the control commands that inspect and
 * change them. installSimChassis sets the order of calls. start loads or creates the identity
 * record, then creates the chips for the record's frame. registerDevices exposes each adapter as
 * /dev/i2c-<bus> through the DeviceRouter. registerCommands adds the text commands, adding the
 * chips' own only if start has created them. The uid and frame commands rewrite the EEPROM image,
 * and identityPartNumber reads the part number back from it for every frame lookup.
 */
#include "SimChassis.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/i2c.h>

#include "DeviceRouter.hpp"
#include "SimControl.hpp"
#include "SimIdentity.hpp"
#include "System/RootPath.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecordLayout.hpp"

namespace {

// What the control unit's i2c-dev adapters offer: plain I2C and SMBus emulation, no
// protocol mangling.
constexpr unsigned long adapterFunctionality = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;

const char* const i2cUsage = "ERR usage: i2c peek <bus> <addr7> <offset> <length> | "
                             "i2c poke <bus> <addr7> <offset> <hex bytes> | "
                             "i2c fault <bus> <addr7> [nack|eio|none [count]]";
const char* const uidUsage = "ERR usage: uid build <row 1-33 | 8-digit part number> | "
                             "uid board in|out <board> <major>.<minor>";
const char* const eepromUsage = "ERR usage: eeprom erase | eeprom busy [<polls>] | eeprom violations";

// A 7-bit address, hexadecimal with or without 0x.
bool parseAddress7(const std::string& word, uint16_t& address)
{
    // Words without 0x get it prepended, so "50" is read as hexadecimal; values above 0x7F are
    // refused.
    const bool prefixed = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    unsigned long value = 0;
    if (!parseControlNumber(prefixed ? word : "0x" + word, 0x7F, value)) {
        return false;
    }
    address = static_cast<uint16_t>(value);
    return true;
}

// Where the identity record keeps the product part number: eight ASCII digits.
constexpr uint32_t partNumberOffset = 244;
constexpr size_t partNumberDigits = 8;

// An empty error string means success, as the EEPROM model's operations report it.
std::string okOrError(const std::string& error)
{
    return error.empty() ? "OK" : "ERR " + error;
}

} // namespace

// A function-local static, built on the first call with the root directory and then shared by the
// whole process.
SimChassis& SimChassis::instance()
{
    static SimChassis chassis(rootDirectory());
    return chassis;
}

// Bus 0 is the only adapter created here, with the identity EEPROM attached at its fixed address.
SimChassis::SimChassis(std::string root)
    : root_(std::move(root)), eeprom_(std::make_shared<Eeprom24xxModel>(identityEepromPath()))
{
    auto bus0 = std::make_shared<FakeI2cAdapter>(adapterFunctionality);
    bus0->attach(identityEepromAddress7, eeprom_);
    adapters_[0] = std::move(bus0);
}

unsigned SimChassis::frameRowOf(const char* value, std::FILE* errors)
{
    // A missing value silently selects the first row; a value that does not parse, or is out of
    // range, prints a warning to errors and selects the first row too.
    if (value == nullptr) {
        return firstFrameRow;
    }
    unsigned long row = 0;
    if (!parseControlNumber(value, lastFrameRow, row) || row < firstFrameRow) {
        std::fprintf(errors, "ZR2S_SIM_FRAME=%s is not a frame row (%u-%u): row %u is used\n", value,
                     firstFrameRow, lastFrameRow, firstFrameRow);
        return firstFrameRow;
    }
    return static_cast<unsigned>(row);
}

std::string SimChassis::start(unsigned frameRow)
{
    // loadIdentity runs before the chips exist, so the part number read below comes from the
    // record just loaded.
    frameRow_ = frameRow;
    std::string error = loadIdentity();
    // Chips are created once; a later start reloads the identity but keeps the frame chosen the
    // first time.
    if (!chips_) {
        // The frame the record names is the one the daemon will drive.
        const unsigned recordRow = frameTableRowOf(findFrameDescriptor(PartNumber(identityPartNumber())));
        // When the record's frame maps to row 0, the requested row is used instead.
        chips_ = std::make_unique<SimFrameChips>(recordRow != 0 ? recordRow : frameRow);
        chips_->attach(*adapters_.at(0));
    }
    return error;
}

std::string SimChassis::loadIdentity()
{
    const std::string path = identityEepromPath();
    if (::access(path.c_str(), F_OK) != 0) {
        // Any access failure other than a missing file is reported, and nothing is loaded.
        if (errno != ENOENT) {
            return path + ": " + std::strerror(errno);
        }
        // A chassis fresh from the factory: its row's record, kept from now on.
        const std::vector<uint8_t> image = identityImageOfRow(frameRow_);
        // An empty image from the builder falls through to load, just as an existing file does.
        if (!image.empty()) {
            return eeprom_->setImage(image);
        }
    }
    return eeprom_->load();
}

bool SimChassis::setSlotFitted(bool output, unsigned board, bool fitted)
{
    // Returns false until start has created the chips.
    return chips_ && chips_->setSlotFitted(output, board, fitted);
}

uint32_t SimChassis::identityPartNumber() const
{
    // An unreadable record or any non-digit gives 0; "00012345" reads as 12345.
    uint8_t digits[partNumberDigits];
    if (!eeprom_->peek(partNumberOffset, digits, sizeof digits)) {
        return 0;
    }
    uint32_t value = 0;
    for (const uint8_t digit : digits) {
        if (digit < '0' || digit > '9') {
            return 0;
        }
        value = value * 10 + (digit - '0');
    }
    return value;
}

void SimChassis::registerDevices(DeviceRouter& router)
{
    // Each adapter becomes /dev/i2c-<bus>, so bus 0 appears as /dev/i2c-0.
    for (const auto& [bus, adapter] : adapters_) {
        router.registerDevice("/dev/i2c-" + std::to_string(bus), adapter);
    }
}

void SimChassis::unregisterDevices(DeviceRouter& router)
{
    for (const auto& [bus, adapter] : adapters_) {
        router.unregisterDevice("/dev/i2c-" + std::to_string(bus));
    }
}

std::shared_ptr<FakeI2cAdapter> SimChassis::i2cAdapter(unsigned bus) const
{
    const auto found = adapters_.find(bus);
    // Returns nullptr for a bus with no adapter.
    return found != adapters_.end() ? found->second : nullptr;
}

void SimChassis::registerCommands(SimControl& control)
{
    control.registerCommand(
        "i2c", [this](const SimControl::Arguments& arguments) { return i2cCommand(arguments); },
        "peek <bus> <addr7> <offset> <length> | poke <bus> <addr7> <offset> <hex bytes> | "
        "fault <bus> <addr7> [nack|eio|none [count]]");
    control.registerCommand(
        "frame", [this](const SimControl::Arguments& arguments) { return frameCommand(arguments); },
        "[<row>]: the frame row and part number of the identity record, or a new record for a row "
        "(the expanders and fan controller stay those of the frame the chassis started as)");
    control.registerCommand(
        "uid", [this](const SimControl::Arguments& arguments) { return uidCommand(arguments); },
        "build <row | 8-digit part number>: a new identity record | board in|out <board> <major>.<minor>: "
        "a board's hardware version in the record (read by the daemon at its start)");
    control.registerCommand(
        "eeprom", [this](const SimControl::Arguments& arguments) { return eepromCommand(arguments); },
        "erase | busy [<polls>] | violations (the identity EEPROM)");
    control.registerCommand(
        "device", [](const SimControl::Arguments& arguments) { return deviceCommand(arguments); },
        "<path> absent: a simulated device the chassis lacks from now on (opens fail)");
    // The chips' commands are registered only if start ran first.
    if (chips_) {
        chips_->registerCommands(control);
    }
}

std::string SimChassis::deviceCommand(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2 || arguments[1] != "absent") {
        return "ERR usage: device <path> absent";
    }
    // Only the simulation's own devices: an unknown path would reach the host's.
    DeviceRouter& router = DeviceRouter::instance();
    // Replacing a registered path with an AbsentDevice makes later opens of that path fail.
    if (!router.isRegistered(arguments[0])) {
        return "ERR not a simulated device: " + arguments[0];
    }
    router.registerDevice(arguments[0], std::make_shared<AbsentDevice>());
    return "OK";
}

std::string SimChassis::i2cCommand(const std::vector<std::string>& arguments)
{
    // Checks run in a fixed order: bus number, adapter present, then address. Only after that are
    // the verb and the argument count matched.
    if (arguments.size() < 3) {
        return i2cUsage;
    }
    const std::string& verb = arguments[0];
    unsigned long bus = 0;
    uint16_t address = 0;
    if (!parseControlNumber(arguments[1], 0xFFFF, bus)) {
        return "ERR bad bus number";
    }
    const std::shared_ptr<FakeI2cAdapter> adapter = i2cAdapter(static_cast<unsigned>(bus));
    if (!adapter) {
        return "ERR no bus " + arguments[1];
    }
    if (!parseAddress7(arguments[2], address)) {
        return "ERR bad address (7-bit, hexadecimal)";
    }
    if (verb == "peek" && arguments.size() == 5) {
        unsigned long offset = 0;
        unsigned long length = 0;
        // The offset is a 32-bit value, and the length must be from 1 to maxPeekLength.
        if (!parseControlNumber(arguments[3], 0xFFFFFFFF, offset) ||
            !parseControlNumber(arguments[4], maxPeekLength, length) || length == 0) {
            return "ERR bad offset or length (1-" + std::to_string(maxPeekLength) + ")";
        }
        std::vector<uint8_t> bytes(length);
        if (!adapter->peek(address, static_cast<uint32_t>(offset), bytes.data(), bytes.size())) {
            return "ERR no such registers";
        }
        return "OK " + formatControlHex(bytes.data(), bytes.size());
    }
    if (verb == "poke" && arguments.size() >= 5) {
        unsigned long offset = 0;
        std::vector<uint8_t> bytes;
        if (!parseControlNumber(arguments[3], 0xFFFFFFFF, offset)) {
            return "ERR bad offset";
        }
        // The hex bytes start at argument 4 and may span several words; at least one byte is
        // needed.
        if (!parseControlHex(arguments, 4, bytes) || bytes.empty()) {
            return "ERR bad hex bytes";
        }
        if (!adapter->poke(address, static_cast<uint32_t>(offset), bytes.data(), bytes.size())) {
            return "ERR no such registers";
        }
        return "OK";
    }
    if (verb == "fault" && arguments.size() == 3) {
        unsigned remaining = 0;
        // Query form: the fault's enum value indexes names, and a count is appended only when
        // remaining is above 0.
        const I2cFault fault = adapter->faultAt(address, &remaining);
        const char* const names[] = {"none", "nack", "eio"};
        std::string answer = std::string("OK ") + names[static_cast<int>(fault)];
        return remaining > 0 ? answer + " " + std::to_string(remaining) : answer;
    }
    if (verb == "fault" && (arguments.size() == 4 || arguments.size() == 5)) {
        I2cFault fault;
        if (arguments[3] == "nack") {
            fault = I2cFault::nack;
        } else if (arguments[3] == "eio") {
            fault = I2cFault::eio;
        } else if (arguments[3] == "none") {
            fault = I2cFault::none;
        } else {
            return "ERR fault is nack, eio or none";
        }
        // Without a count argument, 0 is passed to setFault; an explicit count must be at least 1.
        unsigned long count = 0;
        if (arguments.size() == 5 && (!parseControlNumber(arguments[4], 0xFFFFFFFF, count) || count == 0)) {
            return "ERR bad count";
        }
        adapter->setFault(address, fault, static_cast<unsigned>(count));
        return "OK";
    }
    return i2cUsage;
}

std::string SimChassis::frameAnswer() const
{
    // Reports the frame row and part number of whatever record the EEPROM holds now.
    const uint32_t partNumber = identityPartNumber();
    return "OK " + std::to_string(frameRowOfPartNumber(partNumber)) + " " + std::to_string(partNumber);
}

std::string SimChassis::frameCommand(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        return frameAnswer();
    }
    if (arguments.size() == 1) {
        // A single argument is a uid build, so "frame 12" writes a new record for row 12 and
        // answers with the new row and part number.
        return uidCommand({"build", arguments[0]});
    }
    return "ERR usage: frame [<row>]";
}

std::string SimChassis::uidBoardCommand(const std::vector<std::string>& arguments)
{
    unsigned long board = 0;
    unsigned long major = 0;
    unsigned long minor = 0;
    // dot is npos unless there are exactly four words, and the || chain stops there, so arguments
    // 1 to 3 are read only when all of them exist. Major is 0-25 and minor 0-9: "out 2 1.3" writes
    // major 1 and minor 3.
    const size_t dot = arguments.size() == 4 ? arguments[3].find('.') : std::string::npos;
    if (dot == std::string::npos || (arguments[1] != "in" && arguments[1] != "out") ||
        !parseControlNumber(arguments[2], 63, board) ||
        !parseControlNumber(arguments[3].substr(0, dot), 25, major) ||
        !parseControlNumber(arguments[3].substr(dot + 1), 9, minor)) {
        return uidUsage;
    }
    // The board's word as the record's frame places it: the core reads that frame's layout.
    const FrameDescriptor* frame = findFrameDescriptor(PartNumber(identityPartNumber()));
    const bool isOutput = arguments[1] == "out";
    // A null frame gives index -1, and the index test ends the chain before frame is dereferenced.
    const int index = frame != nullptr ? frame->cardVersionIndex(static_cast<uint32_t>(board), isOutput) : -1;
    if (index < 0 || board >= (isOutput ? frame->outputBoardCount() : frame->inputBoardCount())) {
        return "ERR the record's frame has no such board";
    }
    // The board's version word sits hwVersionSize bytes per entry after addonHwVersionOffset, at
    // entry firstCardVersionEntry plus the frame's index for that board.
    const uint32_t offset = UidRecordLayout::addonHwVersionOffset +
                            UidRecordLayout::hwVersionSize *
                                (FrameDescriptor::firstCardVersionEntry + static_cast<uint32_t>(index));
    // Bytes: letter, number, minor, major; the letter and number stay.
    uint8_t word[UidRecordLayout::hwVersionSize] = {};
    // The word is read first, so the poke writes it back whole with only bytes 2 and 3 changed.
    if (!eeprom_->peek(offset, word, sizeof word)) {
        return "ERR the identity EEPROM cannot be read";
    }
    word[2] = static_cast<uint8_t>(minor);
    word[3] = static_cast<uint8_t>(major);
    return eeprom_->poke(offset, word, sizeof word) ? "OK" : "ERR the identity EEPROM cannot be written";
}

std::string SimChassis::uidCommand(const std::vector<std::string>& arguments)
{
    if (!arguments.empty() && arguments[0] == "board") {
        return uidBoardCommand(arguments);
    }
    if (arguments.size() != 2 || arguments[0] != "build") {
        return uidUsage;
    }
    unsigned long value = 0;
    // Any value up to 99999999 passes here; its length below decides which kind of value it is.
    if (!parseControlNumber(arguments[1], 99999999, value)) {
        return uidUsage;
    }
    std::vector<uint8_t> image;
    // Exactly eight characters select a part number, so "00000012" is part number 12, not row 12.
    // Shorter text must be a row between firstFrameRow and lastFrameRow.
    if (arguments[1].size() == partNumberDigits) {
        image = identityImageOfPartNumber(static_cast<uint32_t>(value));
    } else if (value >= firstFrameRow && value <= lastFrameRow) {
        image = identityImageOfRow(static_cast<unsigned>(value));
    } else {
        return uidUsage;
    }
    if (image.empty()) {
        return "ERR no identity record builder in this simulation";
    }
    // On success, the answer is the frame row and part number read back from the new image.
    const std::string error = eeprom_->setImage(image);
    return error.empty() ? frameAnswer() : "ERR " + error;
}

std::string SimChassis::eepromCommand(const std::vector<std::string>& arguments)
{
    if (arguments.size() == 1 && arguments[0] == "erase") {
        return okOrError(eeprom_->erase());
    }
    if (arguments.size() == 1 && arguments[0] == "busy") {
        return "OK " + std::to_string(eeprom_->busyPolls());
    }
    // A poll count from 0 to 65535 sets the EEPROM's busy polls; "busy" alone answers the current
    // setting.
    if (arguments.size() == 2 && arguments[0] == "busy") {
        unsigned long polls = 0;
        if (!parseControlNumber(arguments[1], 0xFFFF, polls)) {
            return "ERR bad poll count (0-65535)";
        }
        eeprom_->setBusyPolls(static_cast<unsigned>(polls));
        return "OK";
    }
    if (arguments.size() == 1 && arguments[0] == "violations") {
        return "OK " + std::to_string(eeprom_->pageViolations());
    }
    return eepromUsage;
}

std::string installSimChassis()
{
    // Without a root directory, nothing is built. Otherwise start's error is returned, and devices
    // and commands are registered even when that error is not empty.
    if (rootDirectory().empty()) {
        return "no ZR2S_ROOT";
    }
    SimChassis& chassis = SimChassis::instance();
    std::string error = chassis.start(SimChassis::frameRowOf(std::getenv("ZR2S_SIM_FRAME")));
    chassis.registerDevices(DeviceRouter::instance());
    chassis.registerCommands(SimControl::instance());
    return error;
}
