/*
 * Reads the product name and serial number from the identity record into zeroed buffers one byte
 * longer than the interface's maximum, so text of full length still ends in NUL. A failed read
 * gives an empty string.
 */
#include "app/UidRecordIdentity.hpp"

#include "app/EzrUsbHidSetupInterface.hpp"
#include "hardware/UidRecord.hpp"

std::string UidRecordIdentity::getProductName() const
{
    char text[EzrUsbHidSetupInterface::maxProductNameLength + 1] = {};
    return record_->getProductName(text, sizeof text).failed() ? std::string() : std::string(text);
}

std::string UidRecordIdentity::getProductSerialNumber() const
{
    char text[EzrUsbHidSetupInterface::maxSerialNumberLength + 1] = {};
    return record_->getProductSerialNumber(text, sizeof text).failed() ? std::string() : std::string(text);
}
