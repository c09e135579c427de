#pragma once

#include <array>
#include <memory>
#include <string>

#include "nodes/PropertyString.hpp"
#include "nodes/Qx3Node.hpp"

class QxrX509Base;

// A node showing the seven subject fields of a distinguished name as text properties, in the
// order CommonName, CountryName, StateOrProvinceName, LocalityName, OrganizationName,
// OrganizationalUnitName, EmailAddress. The values are a snapshot of the source taken when
// the node is built; no link to it is kept.
class QxrX509CommonFields : public Qx3Node {
public:
    static constexpr size_t fieldCount = 7;

    // source may be null (all fields empty); readOnly refuses protocol writes to the fields.
    QxrX509CommonFields(const char* name, const QxrX509Base* source, bool readOnly);
    ~QxrX509CommonFields() override;

    // The directory and node name of a host name: '.' and '-' become '_', a-z upper case,
    // every other byte as it is (my-host.lan gives MY_HOST_LAN).
    static std::string toNodeName(const std::string& text);

    std::string commonName();
    std::string nodeName();

protected:
    // The fields in the order above.
    const std::array<std::shared_ptr<PropertyString>, fieldCount>& fields() const { return fields_; }

private:
    std::array<std::shared_ptr<PropertyString>, fieldCount> fields_;
};
