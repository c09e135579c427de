/*
 * Gives typed access to the boot-config and port-settings protobuf messages and hands them to the
 * board link. PbBootConfig and PbPortSettings act on a message they are given: getters read a
 * field, has reports whether it was set, setters write it, and send passes the whole message to a
 * QxPbFifoOutput tagged with its message type. Each receiver owns one message. accept hands that
 * message out for its own type, and received, once it gets that message back parsed, wraps it in a
 * view for its updater.
 */
#include "EzrPbCommon/Controller/Linux/PbBootConfig.hpp"

#include <algorithm>
#include <cstring>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "EzrPbCommon/PortSettingsMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"

namespace {

PbDigest toDigest(const std::string& bytes)
{
    PbDigest digest{};
    // A longer string is cut to the digest's size. A shorter one, an empty one included, leaves
    // the remaining bytes at the zero of the value-initialised digest, so getDigestLength is the
    // way to learn the real length.
    std::memcpy(digest.data(), bytes.data(), std::min(bytes.size(), digest.size()));
    return digest;
}

} // namespace

// Pastes the three accessors for one scalar field: ZR2S_BOOT_SCALAR(IsOutput, isoutput, bool)
// defines getIsOutput, hasIsOutput and setIsOutput over the generated isoutput(), has_isoutput()
// and set_isoutput(). A getter on an unset field returns the field's default, so only has tells an
// unset field from a default one.
#define ZR2S_BOOT_SCALAR(Name, field, Type)                                                                  \
    Type PbBootConfig::get##Name() const                                                                     \
    {                                                                                                        \
        return message_->field();                                                                            \
    }                                                                                                        \
    bool PbBootConfig::has##Name() const                                                                     \
    {                                                                                                        \
        return message_->has_##field();                                                                      \
    }                                                                                                        \
    void PbBootConfig::set##Name(Type value)                                                                 \
    {                                                                                                        \
        message_->set_##field(value);                                                                        \
    }
// The same for a bytes field holding a digest. The setter always stores all value.size() bytes,
// while the getter goes through toDigest, so a stored hash of another length comes back padded or
// cut.
#define ZR2S_BOOT_DIGEST(Name, field)                                                                        \
    PbDigest PbBootConfig::get##Name() const                                                                 \
    {                                                                                                        \
        return toDigest(message_->field());                                                                  \
    }                                                                                                        \
    bool PbBootConfig::has##Name() const                                                                     \
    {                                                                                                        \
        return message_->has_##field();                                                                      \
    }                                                                                                        \
    void PbBootConfig::set##Name(PbDigest value)                                                             \
    {                                                                                                        \
        message_->set_##field(reinterpret_cast<const char*>(value.data()), value.size());                    \
    }

ZR2S_BOOT_SCALAR(IsOutput, isoutput, bool)
ZR2S_BOOT_SCALAR(IsHdmi, ishdmi, bool)
ZR2S_BOOT_SCALAR(HasAudio, hasaudio, bool)
ZR2S_BOOT_SCALAR(CardHwVersion, cardhwversion, uint32_t)
ZR2S_BOOT_SCALAR(IsHdcpRepeater, ishdcprepeater, bool)
ZR2S_BOOT_SCALAR(IsBootConfigRequest, isbootconfigrequest, bool)
ZR2S_BOOT_SCALAR(IsNewFw, isnewfw, bool)
ZR2S_BOOT_SCALAR(IsSiiFwUpdateNeeded, issiifwupdateneeded, bool)
ZR2S_BOOT_SCALAR(IsDpPort, isdpport, bool)
ZR2S_BOOT_SCALAR(IsDpFwUpdateNeeded, isdpfwupdateneeded, bool)
ZR2S_BOOT_SCALAR(IsBootDone, isbootdone, bool)
ZR2S_BOOT_SCALAR(FwUpdateProgress, fwupdateprogress, uint32_t)
ZR2S_BOOT_SCALAR(ProtocolVersion, protocolversion, uint32_t)
ZR2S_BOOT_SCALAR(IsInTestMode, isintestmode, bool)
ZR2S_BOOT_DIGEST(FirmwareStm32Hash, firmwarestm32hash)
ZR2S_BOOT_DIGEST(FirmwareSii9396Hash, firmwaresii9396hash)
ZR2S_BOOT_DIGEST(FirmwareMcdpHash, firmwaremcdphash)
ZR2S_BOOT_DIGEST(FirmwareTelvaraHash, firmwaretelvarahash)
ZR2S_BOOT_SCALAR(SiiUpdated, siiupdated, bool)
ZR2S_BOOT_SCALAR(McdpUpdated, mcdpupdated, bool)
ZR2S_BOOT_SCALAR(AsicUpdated, asicupdated, bool)
ZR2S_BOOT_SCALAR(Ack, ack, bool)

size_t PbBootConfig::getDigestLength(Digest digest) const
{
    // The switch has no default, so a value outside the four enumerators reaches return 0. An
    // unset field also gives 0, since its bytes are empty.
    switch (digest) {
    case Digest::Stm32:
        return message_->firmwarestm32hash().size();
    case Digest::Sii9396:
        return message_->firmwaresii9396hash().size();
    case Digest::Mcdp:
        return message_->firmwaremcdphash().size();
    case Digest::Telvara:
        return message_->firmwaretelvarahash().size();
    }
    return 0;
}
#undef ZR2S_BOOT_SCALAR
#undef ZR2S_BOOT_DIGEST

bool PbBootConfig::send(QxPbFifoOutput* output) const
{
    // A null output gives false without sending anything; otherwise the result is whatever the
    // output's send reports.
    return output != nullptr && output->send(QxPbMessageType::BootConfig, *message_);
}

void PbPortSettings::clear()
{
    // Clear resets every field together with its presence, so hasStandby is false afterwards.
    message_->Clear();
}

bool PbPortSettings::hasStandby() const
{
    return message_->has_standby();
}

bool PbPortSettings::getStandby() const
{
    return message_->standby();
}

void PbPortSettings::setStandby(bool standby)
{
    message_->set_standby(standby);
}

bool PbPortSettings::send(QxPbFifoOutput* output) const
{
    return output != nullptr && output->send(QxPbMessageType::PortSettings, *message_);
}

// The message is made once and reused: accept hands out this same object for every matching type.
PbBootConfigReceiver::PbBootConfigReceiver(BootConfigUpdaterInterface* updater)
    : updater_(updater), message_(std::make_unique<BootConfigMessage>())
{
}

// Defined here, where BootConfigMessage is a complete type, as the deleter of unique_ptr requires.
PbBootConfigReceiver::~PbBootConfigReceiver() = default;

bool PbBootConfigReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    // Any other type returns false and leaves *message untouched.
    if (type != QxPbMessageType::BootConfig) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbBootConfigReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    // The update is dropped, with nothing reported, when the message is not this receiver's own,
    // when the parse failed (its fields may be partly filled), or when there is no updater.
    if (message != message_.get() || !parsedOk || updater_ == nullptr) {
        return;
    }
    // The view wraps the receiver's own message, so the updater reads exactly the fields just
    // parsed.
    const PbBootConfig view(message_.get());
    updater_->update(view);
}

PbPortSettingsReceiver::PbPortSettingsReceiver(PortSettingsUpdaterInterface* updater)
    : updater_(updater), message_(std::make_unique<PortSettingsMessage>())
{
}

PbPortSettingsReceiver::~PbPortSettingsReceiver() = default;

bool PbPortSettingsReceiver::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::PortSettings) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbPortSettingsReceiver::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    if (message != message_.get() || !parsedOk || updater_ == nullptr) {
        return;
    }
    const PbPortSettings view(message_.get());
    updater_->update(view);
}
