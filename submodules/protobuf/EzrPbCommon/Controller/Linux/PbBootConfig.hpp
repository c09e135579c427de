#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "boardlink/QxPbInterfaces.hpp"

class BootConfigMessage;
class PortSettingsMessage;
class QxPbFifoOutput;

using PbDigest = std::array<uint8_t, 20>;

// The boot configuration handshake, field by field. A getter answers the schema's default
// when the field is absent.
class BootConfigInterface {
public:
    virtual ~BootConfigInterface() = default;
#define ZR2S_BOOT_FIELD(Name, Type)                                                                          \
    virtual Type get##Name() const = 0;                                                                      \
    virtual bool has##Name() const = 0;                                                                      \
    virtual void set##Name(Type value) = 0;
    ZR2S_BOOT_FIELD(IsOutput, bool)
    ZR2S_BOOT_FIELD(IsHdmi, bool)
    ZR2S_BOOT_FIELD(HasAudio, bool)
    // has before get: the board firmware's order.
    virtual bool hasCardHwVersion() const = 0;
    virtual uint32_t getCardHwVersion() const = 0;
    virtual void setCardHwVersion(uint32_t value) = 0;
    ZR2S_BOOT_FIELD(IsHdcpRepeater, bool)
    ZR2S_BOOT_FIELD(IsBootConfigRequest, bool)
    ZR2S_BOOT_FIELD(IsNewFw, bool)
    ZR2S_BOOT_FIELD(IsSiiFwUpdateNeeded, bool)
    ZR2S_BOOT_FIELD(IsDpPort, bool)
    ZR2S_BOOT_FIELD(IsDpFwUpdateNeeded, bool)
    ZR2S_BOOT_FIELD(IsBootDone, bool)
    ZR2S_BOOT_FIELD(FwUpdateProgress, uint32_t)
    ZR2S_BOOT_FIELD(ProtocolVersion, uint32_t)
    ZR2S_BOOT_FIELD(IsInTestMode, bool)
    ZR2S_BOOT_FIELD(FirmwareStm32Hash, PbDigest)
    ZR2S_BOOT_FIELD(FirmwareSii9396Hash, PbDigest)
    ZR2S_BOOT_FIELD(FirmwareMcdpHash, PbDigest)
    ZR2S_BOOT_FIELD(FirmwareTelvaraHash, PbDigest)
    ZR2S_BOOT_FIELD(SiiUpdated, bool)
    ZR2S_BOOT_FIELD(McdpUpdated, bool)
    ZR2S_BOOT_FIELD(AsicUpdated, bool)
    ZR2S_BOOT_FIELD(Ack, bool)
#undef ZR2S_BOOT_FIELD

    // The digests in field order; how many bytes a present field really holds, so that a
    // short or long one can be told from a real digest.
    enum class Digest : uint8_t { Stm32, Sii9396, Mcdp, Telvara };
    virtual size_t getDigestLength(Digest digest) const
    {
        (void)digest;
        return sizeof(PbDigest);
    }
};

// The view over a message it does not own. A digest read from a field of another length than
// 20 bytes takes at most 20 bytes and is zero-filled behind a shorter one.
class PbBootConfig : public BootConfigInterface {
public:
    explicit PbBootConfig(BootConfigMessage* message) : message_(message) {}

#define ZR2S_BOOT_FIELD(Name, Type)                                                                          \
    Type get##Name() const override;                                                                         \
    bool has##Name() const override;                                                                         \
    void set##Name(Type value) override;
    ZR2S_BOOT_FIELD(IsOutput, bool)
    ZR2S_BOOT_FIELD(IsHdmi, bool)
    ZR2S_BOOT_FIELD(HasAudio, bool)
    ZR2S_BOOT_FIELD(CardHwVersion, uint32_t)
    ZR2S_BOOT_FIELD(IsHdcpRepeater, bool)
    ZR2S_BOOT_FIELD(IsBootConfigRequest, bool)
    ZR2S_BOOT_FIELD(IsNewFw, bool)
    ZR2S_BOOT_FIELD(IsSiiFwUpdateNeeded, bool)
    ZR2S_BOOT_FIELD(IsDpPort, bool)
    ZR2S_BOOT_FIELD(IsDpFwUpdateNeeded, bool)
    ZR2S_BOOT_FIELD(IsBootDone, bool)
    ZR2S_BOOT_FIELD(FwUpdateProgress, uint32_t)
    ZR2S_BOOT_FIELD(ProtocolVersion, uint32_t)
    ZR2S_BOOT_FIELD(IsInTestMode, bool)
    ZR2S_BOOT_FIELD(FirmwareStm32Hash, PbDigest)
    ZR2S_BOOT_FIELD(FirmwareSii9396Hash, PbDigest)
    ZR2S_BOOT_FIELD(FirmwareMcdpHash, PbDigest)
    ZR2S_BOOT_FIELD(FirmwareTelvaraHash, PbDigest)
    ZR2S_BOOT_FIELD(SiiUpdated, bool)
    ZR2S_BOOT_FIELD(McdpUpdated, bool)
    ZR2S_BOOT_FIELD(AsicUpdated, bool)
    ZR2S_BOOT_FIELD(Ack, bool)
#undef ZR2S_BOOT_FIELD
    size_t getDigestLength(Digest digest) const override;

    // Sends the viewed message as type 54; the FIFO's result.
    bool send(QxPbFifoOutput* output) const;

private:
    BootConfigMessage* message_;
};

class PortSettingsInterface {
public:
    virtual ~PortSettingsInterface() = default;
    virtual void clear() = 0;
    virtual bool hasStandby() const = 0;
    virtual bool getStandby() const = 0;
    virtual void setStandby(bool standby) = 0;
};

class PbPortSettings : public PortSettingsInterface {
public:
    explicit PbPortSettings(PortSettingsMessage* message) : message_(message) {}
    void clear() override;
    bool hasStandby() const override;
    bool getStandby() const override;
    void setStandby(bool standby) override;
    // Type 112.
    bool send(QxPbFifoOutput* output) const;

private:
    PortSettingsMessage* message_;
};

class BootConfigUpdaterInterface {
public:
    virtual ~BootConfigUpdaterInterface() = default;
    virtual void update(const BootConfigInterface& bootConfig) = 0;
};

class PortSettingsUpdaterInterface {
public:
    virtual ~PortSettingsUpdaterInterface() = default;
    virtual void update(const PortSettingsInterface& settings) = 0;
};

// Type 54 to the updater (not owned), only when it parsed.
class PbBootConfigReceiver : public QxPbMessageReceiveInterface {
public:
    explicit PbBootConfigReceiver(BootConfigUpdaterInterface* updater);
    ~PbBootConfigReceiver() override;
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    BootConfigUpdaterInterface* updater_;
    std::unique_ptr<BootConfigMessage> message_;
};

// Type 112 to the updater (not owned), only when it parsed.
class PbPortSettingsReceiver : public QxPbMessageReceiveInterface {
public:
    explicit PbPortSettingsReceiver(PortSettingsUpdaterInterface* updater);
    ~PbPortSettingsReceiver() override;
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

private:
    PortSettingsUpdaterInterface* updater_;
    std::unique_ptr<PortSettingsMessage> message_;
};
