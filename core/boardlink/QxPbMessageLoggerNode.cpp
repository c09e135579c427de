/*
 * Implements the "PROTOLOG" node. A set of subscribed type ids, guarded by setMutex_, filters the
 * messages passed to logMessage. For each message that passes, logMessage writes a header line and
 * then each line of the message's debug text into the received or sent property in turn, so the
 * property is left holding the last line. changeSubscriptions, subscribeAll and unSubscribeAll
 * change the set under the same mutex and then republish the id list into "SubscribedIds".
 */
#include "boardlink/QxPbMessageLoggerNode.hpp"

#include <google/protobuf/message.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Lock/ScopedLock.hpp"
#include "nodes/PropertyText.hpp"

namespace {

// Writes "OK" only when the caller passed a buffer with room; snprintf truncates to resultSize.
void answerOk(char* result, uint32_t resultSize)
{
    if (result != nullptr && resultSize > 0) {
        std::snprintf(result, resultSize, "OK");
    }
}

// A signed decimal within the 32-bit range, else false.
bool parseId(const char* text, int64_t& id)
{
    if (text == nullptr) {
        return false;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    // errno is cleared first so that an ERANGE left over from an earlier call is not read as an
    // overflow of this one.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // end == text means no digits were read, for example for "abc".
    if (end == text || errno == ERANGE) {
        return false;
    }
    // Trailing spaces and tabs are allowed; anything else, as in "12x", fails the next check.
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    // INT32_MIN has no positive counterpart to remove.
    if (*end != '\0' || value > INT32_MAX || value <= INT32_MIN) {
        return false;
    }
    id = value;
    return true;
}

} // namespace

QxPbMessageLoggerNode::SubsribeMethod::SubsribeMethod(QxPbMessageLoggerNode* node)
    : Method("changeSubscriptions"), node_(node)
{
}

const char* QxPbMessageLoggerNode::SubsribeMethod::getDescription()
{
    return "[<message_id> | <-message_id>] Subscribe/unsubscribe from a message. Positive numbers for "
           "subscription, negatives for unsubscription.";
}

Qx3ErrorCode QxPbMessageLoggerNode::SubsribeMethod::execute(ArgumentList& arguments, char* result,
                                                            uint32_t resultSize)
{
    int64_t id = 0;
    if (!parseId(arguments.at(0), id)) {
        return Qx3Error::invalidValue;
    }
    // A zero id passes parsing and erases type 0, which no insertion ever adds, so the only effect
    // is a refresh of the published list.
    node_->changeSubscription(id);
    answerOk(result, resultSize);
    return Qx3Error::success;
}

QxPbMessageLoggerNode::QxPbMessageLoggerNode()
    : Qx3Node("PROTOLOG"), subscribedIds_(std::make_shared<PropertyText>("SubscribedIds", "", textCapacity)),
      receivedMessage_(std::make_shared<PropertyText>("ReceivedMessage", "", textCapacity)),
      sentMessage_(std::make_shared<PropertyText>("SentMessage", "", textCapacity)),
      changeSubscriptions_(std::make_shared<SubsribeMethod>(this)),
      subscribeAll_(std::make_shared<ObjectMethod<QxPbMessageLoggerNode>>(
          "subscribeAll", this, &QxPbMessageLoggerNode::subscribeAll, 0)),
      unSubscribeAll_(std::make_shared<ObjectMethod<QxPbMessageLoggerNode>>(
          "unSubscribeAll", this, &QxPbMessageLoggerNode::unSubscribeAll, 0))
{
    subscribedIds_->setReadOnly(true);
    subscribedIds_->setDescription("List of subscribed message ids");
    receivedMessage_->setReadOnly(true);
    receivedMessage_->setDescription("Last line of the last received message");
    sentMessage_->setReadOnly(true);
    sentMessage_->setDescription("Last line of the last sent message");
    subscribeAll_->setDescription("Subscribe to all messages");
    unSubscribeAll_->setDescription("Unsubscribe from all messages");
    addProperty(subscribedIds_);
    addProperty(receivedMessage_);
    addProperty(sentMessage_);
    addMethod(changeSubscriptions_);
    addMethod(subscribeAll_);
    addMethod(unSubscribeAll_);
}

QxPbMessageLoggerNode::~QxPbMessageLoggerNode() = default;

// Holds setMutex_ only for the lookup, so a message is formatted without the lock held.
bool QxPbMessageLoggerNode::isSubscribed(uint32_t type)
{
    ScopedLock hold(setMutex_);
    return subscribed_.count(type) != 0;
}

void QxPbMessageLoggerNode::logMessage(uint32_t type, bool valid,
                                       const google::protobuf::MessageLite* message, bool received)
{
    if (!isSubscribed(type)) {
        return;
    }
    PropertyText& target = received ? *receivedMessage_ : *sentMessage_;
    // Only a full Message has DebugString. A MessageLite, or a null pointer, gets the header line
    // alone, marked "MessageLite".
    const auto* full = dynamic_cast<const google::protobuf::Message*>(message);
    char header[64];
    // For example "ID 30 VALID Message"; snprintf truncates to the 64-byte buffer.
    std::snprintf(header, sizeof header, "ID %" PRIu32 " %s %s", type, valid ? "VALID" : "INVALID",
                  full != nullptr ? "Message" : "MessageLite");
    target.setValue(header);
    if (full == nullptr) {
        return;
    }
    // Each line overwrites the previous one. For "a: 1\nb: 2\n" the property gets "a: 1" and then
    // "b: 2"; the final newline moves start to the size and ends the loop.
    const std::string text = full->DebugString();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        target.setValue(text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void QxPbMessageLoggerNode::publishSubscriptions()
{
    // The ids come out in ascending order, each followed by ';', so {17, 30} gives "17;30;".
    // Adding stops once the text reaches textCapacity, so the id that crosses 64 characters is the
    // last one listed.
    std::string list;
    for (const uint32_t id : subscribed_) {
        list += std::to_string(id);
        list += ';';
        if (list.size() >= static_cast<size_t>(textCapacity)) {
            break;
        }
    }
    subscribedIds_->setValue(list.c_str());
}

void QxPbMessageLoggerNode::changeSubscription(int64_t id)
{
    ScopedLock hold(setMutex_);
    // Zero and negative ids erase their negation: -5 removes 5.
    if (id >= 1) {
        subscribed_.insert(static_cast<uint32_t>(id));
    } else {
        subscribed_.erase(static_cast<uint32_t>(-id));
    }
    publishSubscriptions();
}

Qx3ErrorCode QxPbMessageLoggerNode::subscribeAll(ArgumentList&, char*, uint32_t)
{
    ScopedLock hold(setMutex_);
    // Covers 1 to 127, which includes every number in QxPbMessageTable::types.
    for (uint32_t id = 1; id <= highestType; ++id) {
        subscribed_.insert(id);
    }
    publishSubscriptions();
    return Qx3Error::success;
}

Qx3ErrorCode QxPbMessageLoggerNode::unSubscribeAll(ArgumentList&, char*, uint32_t)
{
    ScopedLock hold(setMutex_);
    // Only removes 1 to 127, so a larger id added through changeSubscriptions stays subscribed.
    for (uint32_t id = 1; id <= highestType; ++id) {
        subscribed_.erase(id);
    }
    publishSubscriptions();
    return Qx3Error::success;
}
