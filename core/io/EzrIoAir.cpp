/*
 * Keeps the firmware information of a port's board. accept claims only FirmwareInfo messages and
 * hands the parser the member message_. received then copies the parsed fields: the name and
 * version go into two read-only text properties, and the rest go into a FirmwareInformation record
 * under lock_. The LockedNodeAir reader attached in the constructor reads that same record under
 * the same lock, so a translator read never sees a half-written record.
 */
#include "io/EzrIoAir.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "boardlink/QxPbMessageType.hpp"

namespace {

// Cuts a board's text to a record field, always terminated.
void copyText(char* field, size_t size, const std::string& text)
{
    // The copy stops at size - 1 bytes. For size 12 and a 20-character text, 11 bytes are copied
    // and byte 11 is zeroed. The memset also clears what a longer earlier text left behind.
    const size_t count = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), count);
    std::memset(field + count, 0, size - count);
}

} // namespace

int32_t EzrIoAir::LockedNodeAir::get(const char* name, void* value, uint32_t size)
{
    ScopedLock hold(lock_);
    return Mcu::NodeAir::get(name, value, size);
}

EzrIoAir::EzrIoAir()
    : Qx3TranslatorNode("AIR", nullptr),
      firmwareName_(std::make_shared<PropertyText>("FirmwareName", "", textCapacity)),
      firmwareVersion_(std::make_shared<PropertyText>("FirmwareVersion", "", textCapacity))
{
    firmwareName_->setReadOnly(true);
    firmwareVersion_->setReadOnly(true);
    addProperty(firmwareName_);
    addProperty(firmwareVersion_);
    // The reader points at record_ and shares lock_. mcuNode_ is declared after both, so it is
    // destroyed before them.
    mcuNode_ = std::make_unique<LockedNodeAir>(&record_, lock_);
    attach(mcuNode_.get());
}

EzrIoAir::~EzrIoAir()
{
    removeProperty(firmwareName_);
    removeProperty(firmwareVersion_);
}

bool EzrIoAir::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    if (type != QxPbMessageType::FirmwareInfo) {
        return false;
    }
    *message = &message_;
    return true;
}

void EzrIoAir::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    // A foreign message or a failed parse changes nothing, so every field keeps its last value.
    if (message != &message_ || !parsedOk) {
        return;
    }
    const FirmwareInfoMessage& m = message_;
    // The two texts have locks of their own and notify subscribers: set outside the record's
    // mutex, cut to their capacity so that a long name is not a change every time.
    if (m.has_firmwarename()) {
        (void)firmwareName_->setValue(m.firmwarename().substr(0, textCapacity).c_str());
    }
    if (m.has_firmwareversion()) {
        (void)firmwareVersion_->setValue(m.firmwareversion().substr(0, textCapacity).c_str());
    }
    // Everything below writes the record under the lock the reader also takes.
    ScopedLock hold(lock_);
    if (m.has_armccversion()) {
        record_.armccVersion = m.armccversion();
    }
    if (m.has_cmsisversion()) {
        record_.cmsisVersion = m.cmsisversion();
    }
    if (m.has_dateofrelease()) {
        copyText(record_.dateOfRelease, sizeof record_.dateOfRelease, m.dateofrelease());
    }
    // Only marks that a version arrived. The version text itself lives in the property set above.
    if (m.has_firmwareversion()) {
        versionReceived_ = true;
    }
    if (m.has_gnucversion()) {
        record_.gnucVersion = m.gnucversion();
    }
    if (m.has_optimiselevel()) {
        // Narrowed to uint8_t: only the low 8 bits of the received value are kept.
        record_.optimiseLevel = static_cast<uint8_t>(m.optimiselevel());
    }
    if (m.has_optimisespace()) {
        record_.optimiseSpace = static_cast<uint8_t>(m.optimisespace());
    }
    if (m.has_periphlibversion()) {
        record_.periphLibVersion = m.periphlibversion();
    }
    if (m.has_rlarmversion()) {
        record_.rlarmVersion = m.rlarmversion();
    }
    if (m.has_timeofrelease()) {
        copyText(record_.timeOfRelease, sizeof record_.timeOfRelease, m.timeofrelease());
    }
}

bool EzrIoAir::isFirmwareVersionReceived() const
{
    ScopedLock hold(lock_);
    return versionReceived_;
}

Mcu::FirmwareInformation EzrIoAir::record() const
{
    ScopedLock hold(lock_);
    return record_;
}
