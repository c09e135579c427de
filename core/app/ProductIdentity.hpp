#pragma once

#include <string>

// The texts of the device identity record that the application's hooks need. The identity
// record of the hardware layer provides them; tests supply their own.
class ProductIdentity {
public:
    virtual ~ProductIdentity() = default;
    virtual std::string getProductName() const = 0;
    virtual std::string getProductSerialNumber() const = 0;
};
