/*
 * Plays the board microcontroller's side of several protobuf services. handle dispatches each
 * received message by its type number and answers through the queue callback. tick releases debug
 * answers that were held back and drives the UART part. command serves the control-socket words
 * that choose how the board misbehaves or report what it received. The chosen modes (test loop,
 * debug, CEC) and the stored state (minimum log level, console flag, EDID bytes, per-chip debug
 * registers) live in the object and shape later handle calls.
 */
#include "SimBoardFeatures.hpp"

#include <google/protobuf/message.h>

#include <fstream>
#include <iterator>

#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "PbCec/CecMessage.pb.h"
#include "PbConsole/ConsoleMessage.pb.h"
#include "PbDebugProtocol/DebugProtocolRequest.pb.h"
#include "PbDebugProtocol/DebugProtocolResponse.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureCommandMessage.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureDataMessage.pb.h"
#include "PbEdid/EdidMessage.pb.h"
#include "PbLog/LogMessage.pb.h"
#include "PbLog/LogSettingsMessage.pb.h"
#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"
#include "SimControl.hpp"

namespace {

constexpr uint32_t typeUartControl = 17;
constexpr uint32_t typeLog = 30;
constexpr uint32_t typeLogSettings = 31;
constexpr uint32_t typeUartData = 33;
constexpr uint32_t typeTestLoop = 55;
constexpr uint32_t typeEdid = 77;
constexpr uint32_t typeCec = 92;
constexpr uint32_t typeAux = 123;
constexpr uint32_t typeDebugRequest = 125;
constexpr uint32_t typeDebugResponse = 126;
constexpr uint32_t typeConsole = 127;
constexpr size_t edidBlock = 128;

const char* const usage =
    "ERR usage: logentry <level> <parameter> <tag> <text> | minlevel | testloop "
    "echo|damaged|skip|silent | edid [send <file>] | cec ack|nack|failed|none | debug "
    "normal|silent|late|nack|garbled | regs <chip> <reg> [<count>] | console | uart [loopback on|off | "
    "feed <hex> | stream <count> <bytes/s> | line [clear] | stats]";

// Joins words[first..] with single spaces: {"logentry","1","2","tag","hello","world"} from 4 gives
// "hello world". An index at or past the end gives an empty string.
std::string joinFrom(const std::vector<std::string>& words, size_t first)
{
    std::string text;
    for (size_t i = first; i < words.size(); ++i) {
        text += (i > first ? " " : "") + words[i];
    }
    return text;
}

} // namespace

SimBoardFeatures::SimBoardFeatures(bool isOutput) : isOutput_(isOutput)
{
    for (unsigned chip = 0; chip < chipCount; ++chip) {
        for (unsigned reg = 0; reg < registerCount; ++reg) {
            // Each chip's registers start from a distinct pattern, the register number XORed with
            // the chip number times 0x55: on chip 1, register 3 holds 0x56.
            registers_[chip][reg] = static_cast<uint8_t>(reg ^ (chip * 0x55));
        }
    }
}

bool SimBoardFeatures::handle(uint32_t type, const google::protobuf::Message& message, Clock::time_point now,
                              const Queue& queue)
{
    // The static_casts below rely on the caller having parsed message as the type its number
    // names. An unknown type returns false and leaves the message to the caller.
    switch (type) {
    case typeLogSettings:
        minLevel_ = static_cast<const LogSettingsMessage&>(message).minlevel();
        // Counting every settings message lets the minlevel command show how many arrived, not
        // just the last level.
        minLevelMessages_ += 1;
        return true;
    case typeTestLoop:
        handleTestLoop(message, queue);
        return true;
    case typeDebugRequest:
        handleDebug(message, now, queue);
        return true;
    case typeCec:
        handleCec(message, queue);
        return true;
    case typeConsole: {
        const auto& console = static_cast<const ConsoleMessage&>(message);
        // A message carrying enable only records the flag; any other console message is echoed
        // back unchanged.
        if (console.has_enable()) {
            consoleEnabled_ = console.enable() ? "true" : "false";
        } else {
            queue(typeConsole, console);
        }
        return true;
    }
    case typeAux:
        if (static_cast<const DisplayportAuxCaptureCommandMessage&>(message).auxcommand() ==
            DisplayportAuxCaptureCommandMessage::StartRecording) {
            // A start request is answered with auxPacketsPerStart five-byte packets. The third
            // byte is a counter that carries on across starts and wraps after 255, and the last
            // byte is 0xA0 plus the packet's index.
            for (unsigned i = 0; i < auxPacketsPerStart; ++i) {
                DisplayportAuxCaptureDataMessage packet;
                const uint8_t n = auxCounter_++;
                const uint8_t bytes[5] = {0x90, 0x00, n, 0x00, static_cast<uint8_t>(0xA0 + i)};
                packet.set_auxdata(bytes, sizeof bytes);
                queue(typeAux, packet);
            }
        }
        return true;
    case typeUartControl:
        uart_.handleControl(static_cast<const UartControlMessage&>(message), now, queue);
        return true;
    case typeUartData:
        uart_.handleData(static_cast<const UartDataMessage&>(message), now, queue);
        return true;
    case typeEdid:
        // Only a non-output board keeps the EDID, stored as the base bytes followed by any
        // DisplayID bytes. Both board kinds report the type as handled.
        if (!isOutput_) {
            const auto& edid = static_cast<const EdidMessage&>(message);
            edid_.assign(edid.edid().begin(), edid.edid().end());
            edid_.insert(edid_.end(), edid.displayid().begin(), edid.displayid().end());
        }
        return true;
    default:
        return false;
    }
}

void SimBoardFeatures::handleTestLoop(const google::protobuf::Message& message, const Queue& queue)
{
    // Works on a copy, so the damaged or skipped variant never alters the received message.
    TestLoopMessage echo = static_cast<const TestLoopMessage&>(message);
    switch (testLoop_) {
    case TestLoopMode::Silent:
        return;
    case TestLoopMode::Damaged:
        // Damaged raises the third data byte by one (0x41 becomes 0x42), and only when the data is
        // longer than two bytes. Skip adds 2 to the sequence number, so the echo jumps ahead.
        if (echo.data().size() > 2) {
            (*echo.mutable_data())[2] = static_cast<char>(echo.data()[2] + 1);
        }
        break;
    case TestLoopMode::Skip:
        echo.set_sequencenumber(echo.sequencenumber() + 2);
        break;
    default:
        break;
    }
    queue(typeTestLoop, echo);
}

void SimBoardFeatures::handleDebug(const google::protobuf::Message& message, Clock::time_point now,
                                   const Queue& queue)
{
    const auto& request = static_cast<const DebugProtocolRequest&>(message);
    DebugProtocolResponse response;
    const uint32_t chip = request.chipnumber();
    response.set_status(DebugProtocolResponse::Status_Ok);
    // An out-of-range chip or Nack mode answers Nack without touching the registers. Any command
    // that is neither ChipName nor Read is treated as a write.
    if (chip >= chipCount || debug_ == DebugMode::Nack) {
        response.set_status(DebugProtocolResponse::Status_Nack);
    } else if (request.command() == DebugProtocolRequest::Command_ChipName) {
        response.set_result("SIM-CHIP" + std::to_string(chip));
    } else if (request.command() == DebugProtocolRequest::Command_Read) {
        std::string bytes;
        // Addresses wrap modulo registerCount, so a read that starts at the last register
        // continues at register 0.
        for (uint32_t i = 0; i < request.length(); ++i) {
            bytes.push_back(
                static_cast<char>(registers_[chip][(request.registeraddress() + i) % registerCount]));
        }
        response.set_result(bytes);
    } else {
        const std::string& content = request.content();
        for (size_t i = 0; i < content.size(); ++i) {
            registers_[chip][(request.registeraddress() + i) % registerCount] =
                static_cast<uint8_t>(content[i]);
        }
    }
    // The register writes above take effect in every mode, even when Silent sends nothing back.
    switch (debug_) {
    case DebugMode::Silent:
        return;
    case DebugMode::Late: {
        const std::string bytes = response.SerializePartialAsString();
        // The answer is held as serialized bytes and parsed again in tick. The partial form is
        // used so the stored answer needs no required-field check.
        delayed_.push_back({now + lateAnswer, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        return;
    }
    case DebugMode::Normal:
        // One microcontroller answers in order: behind a late answer, the next ones wait.
        if (!delayed_.empty()) {
            const std::string bytes = response.SerializePartialAsString();
            // Taking the last held answer's due time keeps answers in request order: a normal
            // reply queued after a late one leaves no earlier than it.
            delayed_.push_back({delayed_.back().due, std::vector<uint8_t>(bytes.begin(), bytes.end())});
            return;
        }
        break;
    case DebugMode::Garbled:
        // Without its required status the answer cannot parse.
        response.clear_status();
        break;
    default:
        break;
    }
    queue(typeDebugResponse, response);
}

void SimBoardFeatures::tick(Clock::time_point now, const Queue& queue)
{
    // Entries are due in non-decreasing order as long as the time passed in never decreases, so
    // stopping at the first entry not yet due leaves no due entry behind.
    while (!delayed_.empty() && delayed_.front().due <= now) {
        DebugProtocolResponse response;
        const std::vector<uint8_t>& bytes = delayed_.front().response;
        response.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()));
        queue(typeDebugResponse, response);
        delayed_.pop_front();
    }
    uart_.tick(now, queue);
}

void SimBoardFeatures::handleCec(const google::protobuf::Message& message, const Queue& queue)
{
    // None sends no report; any other mode echoes the request with the chosen status.
    if (cec_ == CecAnswer::None) {
        return;
    }
    CecMessage report = static_cast<const CecMessage&>(message);
    report.set_status(cec_ == CecAnswer::Ack    ? CecMessage::Status_ack
                      : cec_ == CecAnswer::Nack ? CecMessage::Status_nack
                                                : CecMessage::Status_failed);
    queue(typeCec, report);
}

std::string SimBoardFeatures::sendEdid(const std::string& path, const Queue& queue)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "ERR cannot read " + path;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // Fewer than 128 bytes cannot hold a base block.
    if (bytes.size() < edidBlock) {
        return "ERR not an EDID";
    }
    // As a board sends it: the base block with a CEA extension in block 1, and a DisplayID
    // block of block 1 or 2 apart.
    EdidMessage message;
    size_t length = edidBlock;
    int displayId = -1;
    // Only blocks 1 and 2 that the file actually contains are examined. A 384-byte file whose
    // block 1 starts with 0x02 and block 2 with 0x70 sends 256 EDID bytes plus block 2 as
    // DisplayID and answers "OK 256+displayId". A 0x70 in block 1 leaves the EDID at 128 bytes.
    for (size_t block = 1; block <= 2 && (block + 1) * edidBlock <= bytes.size(); ++block) {
        const uint8_t tag = bytes[block * edidBlock];
        if (tag == 0x70 && displayId < 0) {
            displayId = static_cast<int>(block);
        } else if (tag == 0x02 && block == 1) {
            length = 2 * edidBlock;
        }
    }
    message.set_edid(bytes.data(), length);
    if (displayId > 0) {
        message.set_displayid(bytes.data() + displayId * edidBlock, edidBlock);
    }
    queue(typeEdid, message);
    return "OK " + std::to_string(length) + (displayId > 0 ? "+displayId" : "");
}

std::string SimBoardFeatures::command(const std::vector<std::string>& arguments, const Queue& queue)
{
    const std::string& verb = arguments.empty() ? std::string() : arguments[0];
    unsigned long number = 0;
    if (verb == "logentry" && arguments.size() >= 5) {
        unsigned long level = 0;
        unsigned long parameter = 0;
        // Levels run from 0 to 4, and the parameter must fit a non-negative int32.
        if (!parseControlNumber(arguments[1], 4, level) ||
            !parseControlNumber(arguments[2], 0x7FFFFFFF, parameter)) {
            return usage;
        }
        // An entry below the level the daemon last set is not sent, as the board would filter it.
        if (static_cast<int>(level) < minLevel_) {
            return "OK dropped";
        }
        LogMessage entry;
        entry.set_level(static_cast<LogMessage::Level>(level));
        entry.set_parameter(static_cast<int32_t>(parameter));
        entry.set_tag(arguments[3]);
        entry.set_message(joinFrom(arguments, 4));
        queue(typeLog, entry);
        return "OK sent";
    }
    if (verb == "minlevel" && arguments.size() == 1) {
        // Reports the last minimum level and how many settings messages arrived.
        return "OK " + std::to_string(minLevel_) + " " + std::to_string(minLevelMessages_);
    }
    if (verb == "testloop" && arguments.size() == 2) {
        const std::string& mode = arguments[1];
        if (mode != "echo" && mode != "damaged" && mode != "skip" && mode != "silent") {
            return usage;
        }
        testLoop_ = mode == "echo"      ? TestLoopMode::Echo
                    : mode == "damaged" ? TestLoopMode::Damaged
                    : mode == "skip"    ? TestLoopMode::Skip
                                        : TestLoopMode::Silent;
        return "OK";
    }
    if (verb == "edid" && arguments.size() == 1) {
        // The stored EDID in hex, which stays empty until an input board has received one.
        return "OK " + formatControlHex(edid_.data(), edid_.size());
    }
    if (verb == "edid" && arguments.size() == 3 && arguments[1] == "send") {
        return sendEdid(arguments[2], queue);
    }
    if (verb == "cec" && arguments.size() == 2) {
        const std::string& mode = arguments[1];
        if (mode != "ack" && mode != "nack" && mode != "failed" && mode != "none") {
            return usage;
        }
        cec_ = mode == "ack"    ? CecAnswer::Ack
               : mode == "nack" ? CecAnswer::Nack
               : mode == "none" ? CecAnswer::None
                                : CecAnswer::Failed;
        return "OK";
    }
    if (verb == "debug" && arguments.size() == 2) {
        const std::string& mode = arguments[1];
        const char* const names[] = {"normal", "silent", "late", "nack", "garbled"};
        // The index becomes the DebugMode value, so this list of names must follow the enum's
        // order.
        for (unsigned i = 0; i < 5; ++i) {
            if (mode == names[i]) {
                debug_ = static_cast<DebugMode>(i);
                return "OK";
            }
        }
        return usage;
    }
    if (verb == "regs" && (arguments.size() == 3 || arguments.size() == 4)) {
        unsigned long reg = 0;
        // The count defaults to 1 and may cover all registerCount registers, wrapping past the
        // last register back to 0.
        number = 1;
        unsigned long chip = 0;
        if (!parseControlNumber(arguments[1], chipCount - 1, chip) ||
            !parseControlNumber(arguments[2], registerCount - 1, reg) ||
            (arguments.size() == 4 && !parseControlNumber(arguments[3], registerCount, number))) {
            return usage;
        }
        std::vector<uint8_t> bytes;
        for (unsigned long i = 0; i < number; ++i) {
            bytes.push_back(registers_[chip][(reg + i) % registerCount]);
        }
        return "OK " + formatControlHex(bytes.data(), bytes.size());
    }
    if (verb == "console" && arguments.size() == 1) {
        return "OK enabled=" + consoleEnabled_;
    }
    if (verb == "uart") {
        // Everything after "uart" goes to the UART part, and an empty answer from it is replaced
        // by the usage text.
        const std::string answer = uart_.command({arguments.begin() + 1, arguments.end()});
        return answer.empty() ? usage : answer;
    }
    return usage;
}
