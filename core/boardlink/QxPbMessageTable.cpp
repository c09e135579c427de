/*
 * Maps each board message type number to a new instance of its generated protobuf class. Type 123
 * gives a different class depending on direction. prepareDescriptors goes through every type in
 * both directions and round-trips an empty message through text format, so the library's lazy
 * descriptor and text-format setup happens once.
 */
#include "boardlink/QxPbMessageTable.hpp"

#include <google/protobuf/text_format.h>

#include <string>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "EzrPbCommon/PortSettingsMessage.pb.h"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "PbCec/CecMessage.pb.h"
#include "PbConsole/ConsoleMessage.pb.h"
#include "PbDebugProtocol/DebugProtocolRequest.pb.h"
#include "PbDebugProtocol/DebugProtocolResponse.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureCommandMessage.pb.h"
#include "PbDisplayportAuxCapture/DisplayportAuxCaptureDataMessage.pb.h"
#include "PbEdid/EdidMessage.pb.h"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "PbLog/LogMessage.pb.h"
#include "PbLog/LogSettingsMessage.pb.h"
#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "PbUart/UartControlMessage.pb.h"
#include "PbUart/UartDataMessage.pb.h"
#include "boardlink/QxPbMessageType.hpp"

namespace QxPbMessageTable {

std::unique_ptr<google::protobuf::Message> create(uint32_t type, bool fromBoard)
{
    namespace T = QxPbMessageType;
    // The cases match the numbers in types; only type 123 depends on fromBoard.
    switch (type) {
    case T::UartControl:
        return std::make_unique<UartControlMessage>();
    case T::Log:
        return std::make_unique<LogMessage>();
    case T::LogSettings:
        return std::make_unique<LogSettingsMessage>();
    case T::UartData:
        return std::make_unique<UartDataMessage>();
    case T::HdcpRepeater:
        return std::make_unique<HdcpRepeaterMessage>();
    case T::VideoStatus:
        return std::make_unique<VideoStatusMessage>();
    case T::AudioSettings:
        return std::make_unique<AudioSettingsMessage>();
    case T::Status:
        return std::make_unique<StatusMessage>();
    case T::FirmwareInfo:
        return std::make_unique<FirmwareInfoMessage>();
    case T::BootConfig:
        return std::make_unique<BootConfigMessage>();
    case T::TestLoop:
        return std::make_unique<TestLoopMessage>();
    case T::Edid:
        return std::make_unique<EdidMessage>();
    case T::AudioStatus:
        return std::make_unique<AudioStatusMessage>();
    case T::Cec:
        return std::make_unique<CecMessage>();
    case T::VideoSettings:
        return std::make_unique<VideoSettingsMessage>();
    case T::PortSettings:
        return std::make_unique<PortSettingsMessage>();
    case T::DisplayportAuxCapture:
        // Frames from the board carry capture data; frames to it carry capture commands.
        if (fromBoard) {
            return std::make_unique<DisplayportAuxCaptureDataMessage>();
        }
        return std::make_unique<DisplayportAuxCaptureCommandMessage>();
    case T::DebugProtocolRequest:
        return std::make_unique<DebugProtocolRequest>();
    case T::DebugProtocolResponse:
        return std::make_unique<DebugProtocolResponse>();
    case T::Console:
        return std::make_unique<ConsoleMessage>();
    default:
        // Any number without a case, including 0, gives null.
        return nullptr;
    }
}

void prepareDescriptors()
{
    // Each type is built twice; for every type except 123 this builds the same class twice.
    for (const uint32_t type : types) {
        for (const bool fromBoard : {false, true}) {
            std::unique_ptr<google::protobuf::Message> message = create(type, fromBoard);
            // Every listed number has a case, so this only skips a number that was added to types
            // without one.
            if (message == nullptr) {
                continue;
            }
            std::string text;
            (void)google::protobuf::TextFormat::PrintToString(*message, &text);
            // An empty message lacks its required fields: allowed here, so nothing is logged.
            google::protobuf::TextFormat::Parser parser;
            // Parsing the text of an empty message would otherwise fail on required fields. With
            // partial messages allowed, the parser is still exercised, and the result is ignored.
            parser.AllowPartialMessage(true);
            (void)parser.ParseFromString(text, message.get());
        }
    }
}

} // namespace QxPbMessageTable
