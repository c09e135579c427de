/*
 * Connects a board's log to the controller. Each entry the board reports is shown in the
 * last-message properties and, from the system minimum level up, written to a syslog log. A second
 * stored level is sent to the board as the level from which it reports at all. loadSettings gives
 * both levels their stored or default values and then sends the board its level.
 */
#include "boardlink/LogNode.hpp"

#include <string>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "PbLog/LogSettingsMessage.pb.h"
#include "nodes/PropertyInteger.hpp"

namespace {

constexpr int localFacility = 128; // LOG_LOCAL0

const PropertyEnum::Entry levels[] = {
    {0, "DEBUG"}, {1, "NOTICE"}, {2, "WARNING"}, {3, "ERROR"}, {4, "FATAL"},
};
constexpr uint32_t levelCount = sizeof levels / sizeof levels[0];

// A board's text goes into a syslog line: a line break in it would forge a line of its own.
std::string oneLine(const char* text, uint32_t length)
{
    // The string is built from the given length, so the text need not end in a NUL; each CR or LF
    // becomes a space.
    std::string line(text, length);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

} // namespace

// logName_ is declared before log_, so its text exists when a null log is replaced by the pool's
// log of that name under LOCAL0.
LogNode::LogNode(const char* name, const char* logName, QxPbFifoOutput* output, Log* log)
    : Qx3Node(name), lastLevel_(std::make_shared<PropertyEnum>("LastMessageLevel", levels, levelCount)),
      lastTag_(std::make_shared<PropertyText>("LastMessageTag", "", 32)),
      lastText_(std::make_shared<PropertyText>("LastMessageText", "", 128)),
      lastParameter_(std::make_shared<PropertyInteger>("LastMessageParameter", 0)),
      minimumLevel_(
          std::make_shared<PropertyDatabaseContainer<PropertyEnum>>("LogMinimumLevel", levels, levelCount)),
      systemMinimumLevel_(std::make_shared<PropertyDatabaseContainer<PropertyEnum>>("SystemLogMinimumLevel",
                                                                                    levels, levelCount)),
      logName_(logName != nullptr ? logName : ""),
      log_(log != nullptr ? log : LogPool::getInstance().getLog(logName_.c_str(), localFacility)),
      output_(output)
{
    lastLevel_->setReadOnly(true);
    lastLevel_->setDescription(
        "[\"DEBUG\" | \"NOTICE\" | \"WARNING\" | \"ERROR\" | \"FATAL\"] Indicates level of the log message");
    lastTag_->setReadOnly(true);
    lastTag_->setDescription("Tag of the message sender");
    lastText_->setReadOnly(true);
    lastText_->setDescription("The log message");
    lastParameter_->setReadOnly(true);
    lastParameter_->setDescription("[<parameter>] Additional parameter related to the message");
    minimumLevel_->setDescription("[\"DEBUG\" | \"NOTICE\" | \"WARNING\" | \"ERROR\" | \"FATAL\"] Sets the "
                                  "minimum required log level for generating IO logs");
    systemMinimumLevel_->setDescription(
        "[\"DEBUG\" | \"NOTICE\" | \"WARNING\" | \"ERROR\" | \"FATAL\"] Sets the "
        "minimum required log level for adding IO logs to the system log");
    addProperty(lastLevel_);
    addProperty(lastTag_);
    addProperty(lastText_);
    addProperty(lastParameter_);
    addProperty(minimumLevel_);
    addProperty(systemMinimumLevel_);
}

LogNode::~LogNode() = default;

void LogNode::sendMinimumLevel()
{
    LogSettingsMessage message;
    PbLogSettings view(&message);
    // The enum's numeric value is the level number from the table, 0 for DEBUG up to 4 for FATAL.
    view.setMinLevel(static_cast<uint32_t>(minimumLevel_->getNumericValue()));
    view.send(output_);
}

void LogNode::handlePropertyChange(Property* property)
{
    // Only the board's level goes to the board; the system level is only read here, in update.
    if (property == minimumLevel_.get()) {
        sendMinimumLevel();
    }
}

void LogNode::setLogMinimumLevel(int32_t level)
{
    minimumLevel_->setNumericValue(level);
    sendMinimumLevel();
}

void LogNode::setSystemLogMinimumLevel(int32_t level)
{
    systemMinimumLevel_->setNumericValue(level);
}

void LogNode::loadSettings()
{
    // notExists means no value is stored yet, and the default is then ERROR (3).
    if (minimumLevel_->load() == Qx3Error::notExists) {
        minimumLevel_->setNumericValue(levelError);
    }
    if (systemMinimumLevel_->load() == Qx3Error::notExists) {
        systemMinimumLevel_->setNumericValue(levelError);
    }
    // The level is sent whether it was stored or defaulted, so after loading the board's level
    // matches the setting.
    sendMinimumLevel();
}

void LogNode::update(const LogInterface& entry)
{
    const auto level = static_cast<int32_t>(entry.level());
    // The last-entry properties take every entry, whatever its level.
    lastLevel_->setNumericValue(level);
    lastTag_->setValue(entry.tag());
    lastText_->setValue(entry.message());
    lastParameter_->setValue(entry.parameter());
    // Example: with the system level at ERROR (3), a WARNING (2) entry stops here, while an ERROR
    // or FATAL entry goes on.
    if (systemMinimumLevel_->getNumericValue() > level || log_ == nullptr) {
        return;
    }
    const std::string tag = oneLine(entry.tag(), entry.tagLength());
    const std::string text = oneLine(entry.message(), entry.messageLength());
    // The board's text goes in as a "%s" argument, never as the format itself.
    log_->log(level, tag.c_str(), static_cast<uint32_t>(entry.parameter()), "%s", text.c_str());
}
