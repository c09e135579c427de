#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "Lock/Lock.hpp"
#include "boardlink/QxPbInterfaces.hpp"
#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"

class PropertyText;

// A port's node "PROTOLOG": shows the messages of the subscribed types as they pass in either
// direction, one text line at a time. The subscription set is not kept across restarts.
class QxPbMessageLoggerNode : public Qx3Node, public QxPbMessageLoggerInterface {
public:
    static constexpr int32_t textCapacity = 64;
    static constexpr uint32_t highestType = 127;

    // "changeSubscriptions": one signed decimal id; positive subscribes, zero or negative
    // unsubscribes its negation. Text and values outside the 32-bit range answer 4.
    class SubsribeMethod : public Method {
    public:
        explicit SubsribeMethod(QxPbMessageLoggerNode* node);
        uint32_t getParameterCount() override { return 1; }
        const char* getDescription() override;
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    private:
        QxPbMessageLoggerNode* node_;
    };

    QxPbMessageLoggerNode();
    ~QxPbMessageLoggerNode() override;

    void logMessage(uint32_t type, bool valid, const google::protobuf::MessageLite* message,
                    bool received) override;

    // Adds (id > 0) or removes (-id) one id and refreshes "SubscribedIds".
    void changeSubscription(int64_t id);
    Qx3ErrorCode subscribeAll(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode unSubscribeAll(ArgumentList& arguments, char* result, uint32_t resultSize);

private:
    bool isSubscribed(uint32_t type);
    // Under setMutex_.
    void publishSubscriptions();

    Mutex setMutex_;
    std::set<uint32_t> subscribed_;
    std::shared_ptr<PropertyText> subscribedIds_;
    std::shared_ptr<PropertyText> receivedMessage_;
    std::shared_ptr<PropertyText> sentMessage_;
    std::shared_ptr<SubsribeMethod> changeSubscriptions_;
    std::shared_ptr<ObjectMethod<QxPbMessageLoggerNode>> subscribeAll_;
    std::shared_ptr<ObjectMethod<QxPbMessageLoggerNode>> unSubscribeAll_;
};
