/*
 * Holds one board's boot configuration outcome under a mutex. reset empties everything except the
 * name. update accepts only the first request after a reset: it stores the request's protocol
 * version and, when that version is nonzero, each firmware digest that has the right size. The
 * getters return copies taken under the lock.
 */
#include "io/EzrIoModuleBootConfigResult.hpp"

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "hardware/FirmwareImageEntry.hpp"

// A null name becomes empty, and the name is cut to at most 39 characters.
EzrIoModuleBootConfigResult::EzrIoModuleBootConfigResult(const char* boardName, Log* log)
    : name_(std::string(boardName != nullptr ? boardName : "").substr(0, 39)),
      log_(log != nullptr ? log : getCoreLog())
{
}

void EzrIoModuleBootConfigResult::reset()
{
    ScopedLock hold(mutex_);
    received_ = false;
    protocolVersion_ = 0;
    stm32_ = {};
    sii9396_ = {};
    mcdp_ = {};
    asic_ = {};
    siiUpdateNeeded_ = false;
    dpUpdateNeeded_ = false;
}

void EzrIoModuleBootConfigResult::update(const BootConfigInterface& message)
{
    ScopedLock hold(mutex_);
    // Later requests and messages that are not requests leave the stored values alone until the
    // next reset.
    if (received_ || !message.hasIsBootConfigRequest() || !message.getIsBootConfigRequest()) {
        return;
    }
    // The result is marked received even when the request carries no version, so a later request
    // that does carry one is not taken.
    received_ = true;
    if (!message.hasProtocolVersion()) {
        protocolVersion_ = 0;
        return;
    }
    protocolVersion_ = message.getProtocolVersion();
    log_->log(1, "SW", 0, "BootConfigRequest protocol version: %d received for %s",
              static_cast<int>(protocolVersion_), name_.c_str());
    // Version 0 stores no digests; they stay as reset left them.
    if (protocolVersion_ == 0) {
        return;
    }
    using Digest = BootConfigInterface::Digest;
    struct Field {
        const char* label;
        Digest kind;
        bool present;
        PbDigest value;
        PbDigest* target;
    };
    const Field fields[] = {
        {"Stm32", Digest::Stm32, message.hasFirmwareStm32Hash(), message.getFirmwareStm32Hash(), &stm32_},
        {"Sii9396", Digest::Sii9396, message.hasFirmwareSii9396Hash(), message.getFirmwareSii9396Hash(),
         &sii9396_},
        {"Mcdp", Digest::Mcdp, message.hasFirmwareMcdpHash(), message.getFirmwareMcdpHash(), &mcdp_},
        {"Asic", Digest::Telvara, message.hasFirmwareTelvaraHash(), message.getFirmwareTelvaraHash(), &asic_},
    };
    // A digest counts only when it is present with exactly sizeof(PbDigest) bytes; it is then
    // copied and logged as hex.
    for (const Field& field : fields) {
        const size_t length = field.present ? message.getDigestLength(field.kind) : 0;
        if (field.present && length == sizeof(PbDigest)) {
            *field.target = field.value;
            char hex[2 * sizeof(PbDigest) + 1];
            digestToHex(field.value.data(), hex);
            log_->log(1, "SW", 0, "%s firmware hash %s received for %s", field.label, hex, name_.c_str());
            continue;
        }
        // A digest of another length compares with no image: it counts as not received.
        *field.target = {};
        if (field.present) {
            log_->log(2, "SW", 0, "%s firmware hash of %zu bytes instead of 20 for %s", field.label, length,
                      name_.c_str());
        }
        log_->log(1, "SW", 0, "%s firmware hash WAS NOT received for %s", field.label, name_.c_str());
    }
}

bool EzrIoModuleBootConfigResult::isReceived() const
{
    ScopedLock hold(mutex_);
    return received_;
}

uint32_t EzrIoModuleBootConfigResult::getProtocolVersion() const
{
    ScopedLock hold(mutex_);
    return protocolVersion_;
}

bool EzrIoModuleBootConfigResult::hasProtocolVersion() const
{
    // Derived from the stored version, so a request without a version and one with version 0 look
    // the same.
    return getProtocolVersion() != 0;
}

PbDigest EzrIoModuleBootConfigResult::getStm32Digest() const
{
    ScopedLock hold(mutex_);
    return stm32_;
}

PbDigest EzrIoModuleBootConfigResult::getSii9396Digest() const
{
    ScopedLock hold(mutex_);
    return sii9396_;
}

PbDigest EzrIoModuleBootConfigResult::getMcdpDigest() const
{
    ScopedLock hold(mutex_);
    return mcdp_;
}

PbDigest EzrIoModuleBootConfigResult::getAsicDigest() const
{
    ScopedLock hold(mutex_);
    return asic_;
}

void EzrIoModuleBootConfigResult::setSiiUpdateNeeded(bool needed)
{
    ScopedLock hold(mutex_);
    siiUpdateNeeded_ = needed;
}

bool EzrIoModuleBootConfigResult::isSiiUpdateNeeded() const
{
    ScopedLock hold(mutex_);
    return siiUpdateNeeded_;
}

void EzrIoModuleBootConfigResult::setDpUpdateNeeded(bool needed)
{
    ScopedLock hold(mutex_);
    dpUpdateNeeded_ = needed;
}

bool EzrIoModuleBootConfigResult::isDpUpdateNeeded() const
{
    ScopedLock hold(mutex_);
    return dpUpdateNeeded_;
}
