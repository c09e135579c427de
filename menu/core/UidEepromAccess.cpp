#include "core/UidEepromAccess.hpp"

#include <QDebug>

#include "Bus/LinuxI2cBus.hpp"
#include "hardware/Eeprom24xx.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/RangeOffsetRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"
#include "hardware/WriteThroughCachedStorage.hpp"

UidEepromAccess::UidEepromAccess() = default;

UidEepromAccess::~UidEepromAccess()
{
    close();
}

UidEepromAccess& UidEepromAccess::instance()
{
    static UidEepromAccess access;
    return access;
}

int UidEepromAccess::open()
{
    close();
    bus_ = std::make_unique<LinuxI2cBus>();
    if (bus_->open(busPath) != 0) {
        return -1;
    }
    eeprom_ = std::make_unique<Eeprom24xx>(bus_.get(), deviceAddress, sizeCode, 0);
    region_ = std::make_unique<RangeOffsetRandomAccessStorage>(eeprom_.get(), 0, recordSize);
    cache_ = std::make_unique<WriteThroughCachedStorage>(region_.get());
    // The first access fills the whole copy and marks it loaded (an explicit load would leave
    // it unmarked and the next read would fetch the 1024 bytes again). A failed fill is retried
    // by the record's read, whose failure reads as part number 0.
    uint8_t first = 0;
    cache_->read(0, &first, 1);
    record_ = std::make_unique<UidRecord>(cache_.get());
    return 0;
}

void UidEepromAccess::close()
{
    record_.reset();
    cache_.reset();
    region_.reset();
    eeprom_.reset();
    bus_.reset();
}

uint32_t UidEepromAccess::readVariantId() const
{
    return record_ != nullptr ? record_->getProductPartNumberValue().value() : 0;
}

int findFrontLayout(UidEepromAccess& access, const FrontLayoutSearch& search)
{
    for (int attempt = 0; attempt < search.attempts; ++attempt) {
        if (access.open() == 0) {
            const uint32_t variantId = access.readVariantId();
            if (const FrameDescriptor* frame = findFrameDescriptor(PartNumber(variantId))) {
                const int layout = frame->frontLayoutId();
                qDebug("Front layout initialized. (%d)", layout);
                return layout;
            }
            qWarning("Some weird variant was detected. (%.8u)", variantId);
        }
        access.close();
        if (search.wait) {
            search.wait(search.retryDelayMs);
        }
    }
    qWarning("Failed to init front layout.");
    return 0;
}
