#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "boardlink/QxPbInterfaces.hpp"

class HdcpRepeaterMessage;
class QxPbFifoOutput;

// A receiver ID (KSV): 5 bytes, compared byte for byte.
using Ksv = std::array<uint8_t, 5>;

class HdcpRepeaterInterface {
public:
    virtual ~HdcpRepeaterInterface() = default;
    virtual uint32_t receiverIdCount() const = 0;
    // Five zero bytes beyond the count.
    virtual Ksv receiverId(uint32_t index) const = 0;
    virtual void addReceiverId(const Ksv& ksv) = 0;
    // Nothing when index is not below the count.
    virtual void setReceiverId(uint32_t index, const Ksv& ksv) = 0;
    virtual void clearReceiverIds() = 0;
    virtual bool hasDepth() const = 0;
    virtual uint32_t depth() const = 0;
    virtual void setDepth(uint32_t depth) = 0;
    virtual bool hasMaxDevsExceeded() const = 0;
    virtual bool maxDevsExceeded() const = 0;
    virtual void setMaxDevsExceeded(bool value) = 0;
    virtual bool hasHdcp20RepeaterDownstream() const = 0;
    virtual bool hdcp20RepeaterDownstream() const = 0;
    virtual void setHdcp20RepeaterDownstream(bool value) = 0;
    virtual bool hasHdcp1DeviceDownstream() const = 0;
    virtual bool hdcp1DeviceDownstream() const = 0;
    virtual void setHdcp1DeviceDownstream(bool value) = 0;
};

// The view over a message it does not own. Entries of the receiver ID list that are not
// exactly 5 bytes long are no KSV: the view skips them, so counts and indexes see only the
// well-formed ones.
class PbHdcpRepeater : public HdcpRepeaterInterface {
public:
    explicit PbHdcpRepeater(HdcpRepeaterMessage* message) : message_(message) {}
    uint32_t receiverIdCount() const override;
    Ksv receiverId(uint32_t index) const override;
    void addReceiverId(const Ksv& ksv) override;
    void setReceiverId(uint32_t index, const Ksv& ksv) override;
    void clearReceiverIds() override;
    bool hasDepth() const override;
    uint32_t depth() const override;
    void setDepth(uint32_t depth) override;
    bool hasMaxDevsExceeded() const override;
    bool maxDevsExceeded() const override;
    void setMaxDevsExceeded(bool value) override;
    bool hasHdcp20RepeaterDownstream() const override;
    bool hdcp20RepeaterDownstream() const override;
    void setHdcp20RepeaterDownstream(bool value) override;
    bool hasHdcp1DeviceDownstream() const override;
    bool hdcp1DeviceDownstream() const override;
    void setHdcp1DeviceDownstream(bool value) override;
    // Type 39.
    bool send(QxPbFifoOutput* output) const;

private:
    // The list position of the index-th well-formed entry, -1 when there is none.
    int position(uint32_t index) const;

    HdcpRepeaterMessage* message_;
};

class HdcpRepeaterMessageUpdateInterface {
public:
    virtual ~HdcpRepeaterMessageUpdateInterface() = default;
    virtual void update(const HdcpRepeaterInterface& report) = 0;
};

// Type 39 from an output board to its target (not owned), only when it parsed.
class PbHdcpRepeaterMessageReceiver : public QxPbMessageReceiveInterface {
public:
    explicit PbHdcpRepeaterMessageReceiver(HdcpRepeaterMessageUpdateInterface* target);
    ~PbHdcpRepeaterMessageReceiver() override;
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    HdcpRepeaterMessageUpdateInterface* target_;
    std::unique_ptr<HdcpRepeaterMessage> message_;
};
