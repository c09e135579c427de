#pragma once

#include <string>

#include "app/ProductIdentity.hpp"

class UidRecord;

// The product name and serial number of the device's identity record, for the USB gadget
// set-up. Reads the record at each call; the record is not owned and must outlive the object.
class UidRecordIdentity : public ProductIdentity {
public:
    explicit UidRecordIdentity(const UidRecord* record) : record_(record) {}
    // Empty when the record holds no readable text.
    std::string getProductName() const override;
    std::string getProductSerialNumber() const override;

private:
    const UidRecord* record_;
};
