/*
 * Turns command names, or hexadecimal text, given to the node's send and sendHex methods into CEC
 * messages written to the port's output FIFO. A static table pairs each name with an opcode and up
 * to two fixed operands. Incoming messages arrive through update. Those carrying a status only set
 * the last command's result. The others get a fixed reply for a few opcodes and are then shown as
 * the last received message, by table name or as hex. The OSD name and physical address are set
 * from outside and read when replies or active_source are built.
 */
#include "boardlink/CecNode.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "PbCec/CecMessage.pb.h"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyText.hpp"

namespace {

// Marks an operand slot a command does not use. The type is int16_t so that -1 stays apart from
// every byte value 0 to 255.
constexpr int16_t none = -1;

// Both lookups take the first matching row: send matches by name, and describeCommand matches by
// opcode and operands.
const CecNode::Command table[] = {
    {"image_view_on", 0x04, none, none},
    {"text_view_on", 0x0D, none, none},
    {"active_source", 0x82, none, none},
    {"give_power_status", 0x8F, none, none},
    {"get_cec_version", 0x9F, none, none},
    {"standby", 0x36, none, none},
    {"ok", 0x44, 0x00, none},
    {"up", 0x44, 0x01, none},
    {"down", 0x44, 0x02, none},
    {"left", 0x44, 0x03, none},
    {"right", 0x44, 0x04, none},
    {"root_menu", 0x44, 0x09, none},
    {"setup_menu", 0x44, 0x0A, none},
    {"contents_menu", 0x44, 0x0B, none},
    {"favorite_menu", 0x44, 0x0C, none},
    {"back", 0x44, 0x0D, none},
    {"media_top_menu", 0x44, 0x10, none},
    {"media_context_menu", 0x44, 0x11, none},
    {"number_0", 0x44, 0x20, none},
    {"number_1", 0x44, 0x21, none},
    {"number_2", 0x44, 0x22, none},
    {"number_3", 0x44, 0x23, none},
    {"number_4", 0x44, 0x24, none},
    {"number_5", 0x44, 0x25, none},
    {"number_6", 0x44, 0x26, none},
    {"number_7", 0x44, 0x27, none},
    {"number_8", 0x44, 0x28, none},
    {"number_9", 0x44, 0x29, none},
    {"dot", 0x44, 0x2A, none},
    {"enter", 0x44, 0x2B, none},
    {"clear", 0x44, 0x2C, none},
    {"channel_up", 0x44, 0x30, none},
    {"channel_down", 0x44, 0x31, none},
    {"sound_select", 0x44, 0x33, none},
    {"input_select", 0x44, 0x34, none},
    {"display_info", 0x44, 0x35, none},
    {"page_up", 0x44, 0x37, none},
    {"page_down", 0x44, 0x38, none},
    {"power_legacy", 0x44, 0x40, none},
    {"volume_up", 0x44, 0x41, none},
    {"volume_down", 0x44, 0x42, none},
    {"mute_toggle", 0x44, 0x43, none},
    {"play", 0x44, 0x44, none},
    {"stop", 0x44, 0x45, none},
    {"pause", 0x44, 0x46, none},
    {"record", 0x44, 0x47, none},
    {"rewind", 0x44, 0x48, none},
    {"fast_forward", 0x44, 0x49, none},
    {"eject", 0x44, 0x4A, none},
    {"skip_forward", 0x44, 0x4B, none},
    {"skip_backward", 0x44, 0x4C, none},
    {"3d_mode", 0x44, 0x5A, none},
    {"stop_record", 0x44, 0x4D, none},
    {"play_forward", 0x44, 0x60, 0x24},
    {"play_reverse", 0x44, 0x60, 0x20},
    {"pause_record", 0x44, 0x63, none},
    {"stop_function", 0x44, 0x64, none},
    {"mute", 0x44, 0x65, none},
    {"unmute", 0x44, 0x66, none},
    {"select_next_media", 0x44, 0x68, 0x00},
    {"select_media_1", 0x44, 0x68, 0x01},
    {"select_media_2", 0x44, 0x68, 0x02},
    {"select_media_3", 0x44, 0x68, 0x03},
    {"select_media_4", 0x44, 0x68, 0x04},
    {"select_media_5", 0x44, 0x68, 0x05},
    {"select_next_input", 0x44, 0x69, 0x00},
    {"select_input_1", 0x44, 0x69, 0x01},
    {"select_input_2", 0x44, 0x69, 0x02},
    {"select_input_3", 0x44, 0x69, 0x03},
    {"select_input_4", 0x44, 0x69, 0x04},
    {"select_input_5", 0x44, 0x69, 0x05},
    {"power_toggle", 0x44, 0x6B, none},
    {"power_off", 0x44, 0x6C, none},
    {"power_on", 0x44, 0x6D, none},
    {"f1", 0x44, 0x71, none},
    {"f2", 0x44, 0x72, none},
    {"f3", 0x44, 0x73, none},
    {"f4", 0x44, 0x74, none},
    {"set_osd", 0x64, 0x40, none},
    {"clear_osd", 0x64, 0x80, none},
};
constexpr uint32_t tableSize = sizeof table / sizeof table[0];

// inProgress is the value of "IN PROGRESS" in results; sendCommand sets it until a status arrives.
const PropertyEnum::Entry results[] = {{0, "ACK"}, {1, "NACK"}, {2, "FAILED"}, {3, "IN PROGRESS"}};
constexpr int32_t inProgress = 3;

// Indexed by the reason byte, the second operand of an opcode 0x00 message; only indexes 0 to 4
// have a name.
const char* const abortReasons[] = {
    "feature_abort_unrecognized_opcode",
    "feature_abort_not_in_correct_mode_to_respond",
    "feature_abort_cannot_provide_source",
    "feature_abort_invalid_operand",
    "feature_abort_refused",
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// One byte from the next one or two characters, all of them hexadecimal digits.
bool readHexByte(const char* text, size_t available, uint8_t& byte, size_t& used)
{
    // used is set before any check: two characters, or fewer when the text ends. "4" gives used 1
    // and byte 0x04, and "4G" fails.
    used = available >= 2 ? 2 : available;
    if (used == 0) {
        return false;
    }
    int value = 0;
    for (size_t i = 0; i < used; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + digit;
    }
    byte = static_cast<uint8_t>(value);
    return true;
}

// snprintf truncates "OK" to fit a buffer smaller than three bytes.
void answerOk(char* result, uint32_t resultSize)
{
    if (result != nullptr && resultSize > 0) {
        std::snprintf(result, resultSize, "OK");
    }
}

} // namespace

const CecNode::Command* CecNode::commands(uint32_t& count)
{
    count = tableSize;
    return table;
}

CecNode::CecNode(QxPbFifoOutput* output)
    : Qx3Node("CEC"), lastReceived_(std::make_shared<PropertyStream>("LastReceivedMessage", "", 64)),
      lastResult_(std::make_shared<PropertyEnum>("LastSentCommandResult", results, 4)),
      osdString_(std::make_shared<PropertyText>("OsdString", "", osdStringLength)),
      broadcast_(std::make_shared<PropertyBool>("Broadcast")),
      factoryDefaults_(
          std::make_shared<ObjectMethod<CecNode>>("factoryDefaults", this, &CecNode::factoryDefaults, 0)),
      send_(std::make_shared<ObjectMethod<CecNode>>("send", this, &CecNode::send, 1)),
      sendHex_(std::make_shared<ObjectMethod<CecNode>>("sendHex", this, &CecNode::sendHex, 1)),
      output_(output)
{
    lastReceived_->setReadOnly(true);
    lastReceived_->setDescription("[<command_name> | <opcode>*{<parameter_byte>}] Last received command");
    lastResult_->setReadOnly(true);
    lastResult_->setDescription(
        "[\"IN PROGRESS\" | \"ACK\" | \"NACK\" | \"FAILED\"] Status of the last sent command");
    osdString_->setDescription("[<string>] Text to be shown by the Set OSD String command");
    broadcast_->setDescription("[<booelan>] Messages are sent as broadcast messages if true");
    send_->setDescription("[<command>] Send CEC command given by name");
    sendHex_->setDescription(
        "[<opcode>*{<parameter_byte>}] Send CEC opcode and parameters given in hexadecimal format");
    addProperty(lastReceived_);
    addProperty(lastResult_);
    addProperty(osdString_);
    addProperty(broadcast_);
    addMethod(factoryDefaults_);
    addMethod(send_);
    addMethod(sendHex_);
}

CecNode::~CecNode() = default;

// Set under osdMutex_ because update copies the name from the I/O thread; null becomes empty.
void CecNode::setOsdName(const char* text)
{
    ScopedLock hold(osdMutex_);
    osdName_ = text != nullptr ? text : "";
}

void CecNode::setPhysicalAddress(uint16_t address)
{
    physicalAddress_ = address;
}

// The caller gets OK as soon as the message is handed to send. The delivery result arrives later
// as a status through update, which replaces IN PROGRESS. The broadcast property chooses the
// broadcast address for every command sent this way.
Qx3ErrorCode CecNode::sendCommand(uint8_t opcode, const uint8_t* parameters, uint32_t length,
                                  bool withParameters, char* result, uint32_t resultSize)
{
    CecMessage message;
    PbCec view(&message);
    view.setOpcode(opcode);
    if (withParameters) {
        view.setParameters(parameters, length);
    }
    if (broadcast_->value()) {
        view.setAddress(broadcastAddress);
    }
    view.send(output_);
    lastResult_->setNumericValue(inProgress);
    answerOk(result, resultSize);
    return Qx3Error::success;
}

Qx3ErrorCode CecNode::send(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    const char* name = arguments.at(0);
    if (name == nullptr) {
        return Qx3Error::invalidValue;
    }
    // The match is exact and case-sensitive.
    const Command* found = nullptr;
    for (const Command& row : table) {
        if (std::strcmp(row.name, name) == 0) {
            found = &row;
            break;
        }
    }
    if (found == nullptr) {
        return Qx3Error::invalidValue;
    }
    uint8_t parameters[2 + maxParameters] = {};
    uint32_t length = 0;
    if (found->first == none) {
        // active_source carries the physical address, high byte first: 0x1200 is sent as 0x12,
        // 0x00.
        if (found->opcode == 0x82) {
            const uint16_t address = physicalAddress_;
            parameters[length++] = static_cast<uint8_t>(address >> 8);
            parameters[length++] = static_cast<uint8_t>(address);
        }
    } else if (std::strcmp(found->name, "set_osd") == 0) {
        parameters[length++] = static_cast<uint8_t>(found->first);
        char text[osdStringLength + 1] = {};
        osdString_->getValue(text, sizeof text);
        const size_t textLength = std::strlen(text);
        std::memcpy(parameters + length, text, textLength);
        length += static_cast<uint32_t>(textLength);
    } else {
        parameters[length++] = static_cast<uint8_t>(found->first);
        if (found->second != none) {
            parameters[length++] = static_cast<uint8_t>(found->second);
        }
    }
    // Rows without operands, except active_source, end with length 0, so they are sent with no
    // parameter field.
    return sendCommand(found->opcode, parameters, length, length != 0, result, resultSize);
}

// The first two characters must be hex digits for the opcode. Each following byte is one or two
// digits, with spaces allowed before it. "44 1" sends opcode 0x44 with operand 0x01, while "44 1
// 2" fails because '1' is followed by a space inside a digit pair.
Qx3ErrorCode CecNode::sendHex(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    const char* text = arguments.at(0);
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length < 2) {
        return Qx3Error::invalidValue;
    }
    uint8_t opcode = 0;
    size_t used = 0;
    if (!readHexByte(text, 2, opcode, used) || used != 2) {
        return Qx3Error::invalidValue;
    }
    uint8_t parameters[maxParameters] = {};
    uint32_t count = 0;
    size_t at = 2;
    // Text after maxParameters bytes is ignored.
    while (at < length && count < maxParameters) {
        while (at < length && text[at] == ' ') {
            ++at;
        }
        uint8_t byte = 0;
        // Trailing spaces also fail, because the read after them finds no digits.
        if (!readHexByte(text + at, length - at, byte, used)) {
            return Qx3Error::invalidValue;
        }
        parameters[count++] = byte;
        at += used;
    }
    // Unlike send, the parameter field is always set here, even when it has no bytes.
    return sendCommand(opcode, parameters, count, true, result, resultSize);
}

// Only the OSD string and broadcast flag are reset; the OSD name, physical address and last result
// are kept.
Qx3ErrorCode CecNode::factoryDefaults(ArgumentList&, char*, uint32_t)
{
    osdString_->setValue("");
    broadcast_->setValue(false);
    return Qx3Error::success;
}

// Used for replies. Here the broadcast choice comes from each call, not from the Broadcast
// property.
void CecNode::answer(uint8_t opcode, const uint8_t* parameters, uint32_t length, bool broadcast)
{
    CecMessage message;
    PbCec view(&message);
    view.setOpcode(opcode);
    view.setParameters(parameters, length);
    if (broadcast) {
        view.setAddress(broadcastAddress);
    }
    view.send(output_);
}

std::string CecNode::describeCommand(uint8_t opcode, const uint8_t* parameters, uint32_t length)
{
    // The abort's reason is its second operand, so fewer than two operands, or a reason beyond the
    // list, cannot be named.
    if (opcode == 0x00) {
        // Without its reason byte an abort cannot say why.
        if (length >= 2 && parameters[1] < sizeof abortReasons / sizeof abortReasons[0]) {
            return abortReasons[parameters[1]];
        }
        return "feature_abort_unable_to_determine";
    }
    // A row's unused operands match anything. Opcode 0x44 with operands 0x60, 0x24 is named
    // "play_forward". With 0x60, 0x21 no row matches, so the message falls through to hex.
    for (const Command& row : table) {
        if (row.opcode != opcode) {
            continue;
        }
        if (row.first != none && (length < 1 || parameters[0] != row.first)) {
            continue;
        }
        if (row.second != none && (length < 2 || parameters[1] != row.second)) {
            continue;
        }
        return row.name;
    }
    // The fallback writes uppercase hex with no separators: opcode 0x47 with operand 0x41 becomes
    // "4741".
    std::string text;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", opcode);
    text += hex;
    for (uint32_t i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", parameters[i]);
        text += hex;
    }
    return text;
}

void CecNode::update(const CecMessageInterface& message)
{
    // Status reports end here, so LastReceivedMessage keeps showing the previous command.
    if (message.hasStatus()) {
        lastResult_->setNumericValue(static_cast<int32_t>(message.status()));
        return;
    }
    const uint8_t opcode = message.opcode();
    const uint8_t* parameters = message.parameters();
    const uint32_t length = message.parametersLength();
    // The address is read once, so every reply byte comes from the same value. For 0x1000, own is
    // {0x10, 0x00, 0x04}. The 0x83 reply carries all three bytes, and the 0x85 and 0x86 replies
    // carry the first two.
    const uint16_t address = physicalAddress_;
    const uint8_t own[3] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), 0x04};
    switch (opcode) {
    case 0x9F: {
        const uint8_t version = 0x06;
        answer(0x9E, &version, 1, false);
        break;
    }
    case 0x8F: {
        const uint8_t on = 0x00;
        answer(0x90, &on, 1, false);
        break;
    }
    case 0x46: {
        std::string name;
        {
            // The name is copied and cut to maxParameters bytes under the lock, and sent after the
            // lock is released.
            ScopedLock hold(osdMutex_);
            name = osdName_.substr(0, maxParameters);
        }
        answer(0x47, reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()),
               false);
        break;
    }
    case 0x83:
        answer(0x84, own, 3, true);
        break;
    case 0x85:
        answer(0x82, own, 2, true);
        break;
    case 0x86:
        // The reply is sent only when exactly two operands equal the port's own address.
        if (length == 2 && parameters[0] == own[0] && parameters[1] == own[1]) {
            answer(0x82, own, 2, true);
        }
        break;
    case 0xA0: {
        const uint8_t abort[2] = {0xA0, 0x00};
        answer(0x00, abort, 2, false);
        break;
    }
    default:
        break;
    }
    // Every non-status message is recorded here, whether or not it was answered above.
    lastReceived_->setValue(describeCommand(opcode, parameters, length).c_str());
}
