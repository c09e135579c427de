/*
 * Builds a node whose seven text properties copy a distinguished name's fields once, at
 * construction. A table pairs each property name and help text with the matching QxrX509Base
 * getter. The node also derives a directory and node name from its current CommonName value.
 */
#include "network/QxrX509CommonFields.hpp"

#include "network/QxrX509.hpp"

namespace {

struct Field {
    const char* name;
    const char* help;
    std::string (QxrX509Base::*get)() const;
};

// Entry i of this table fills fields_[i], so commonName depends on CommonName staying first.
const Field kFields[QxrX509CommonFields::fieldCount] = {
    {"CommonName",
     "[TEXT] Common Name field of the certificate. This field has to match the domain name of the Matrix. "
     "This "
     "is the only mandatory property to create a CSR. CN has to be unique.",
     &QxrX509Base::getCommonName},
    {"CountryName", "[TEXT] two latter Country Code", &QxrX509Base::getCountryName},
    {"StateOrProvinceName", "[TEXT] State or Province Name", &QxrX509Base::getStateOrProvinceName},
    {"LocalityName", "[TEXT] Locality Name", &QxrX509Base::getLocalityName},
    {"OrganizationName", "[TEXT] Organization Name", &QxrX509Base::getOrganizationName},
    {"OrganizationalUnitName", "[TEXT] Organizational Unit Name", &QxrX509Base::getOrganizationalUnitName},
    {"EmailAddress", "[TEXT] Email Address", &QxrX509Base::getEmailAddress},
};

} // namespace

QxrX509CommonFields::QxrX509CommonFields(const char* name, const QxrX509Base* source, bool readOnly)
    : Qx3Node(name)
{
    for (size_t i = 0; i < fieldCount; ++i) {
        fields_[i] = std::make_shared<PropertyString>(kFields[i].name, nullptr);
        fields_[i]->setDescription(kFields[i].help);
        fields_[i]->setReadOnly(readOnly);
        addProperty(fields_[i]);
    }
    // Without a source the properties are still created and registered, but they are never given a
    // value.
    if (source != nullptr) {
        for (size_t i = 0; i < fieldCount; ++i) {
            // Each getter is called through a member pointer on source, in table order.
            fields_[i]->setValue((source->*kFields[i].get)());
        }
    }
}

QxrX509CommonFields::~QxrX509CommonFields() = default;

std::string QxrX509CommonFields::toNodeName(const std::string& text)
{
    std::string name = text;
    // The mapping works byte by byte and only ASCII letters change case. "Srv.Example" gives
    // "SRV_EXAMPLE", and bytes above 0x7F pass through unchanged.
    for (char& c : name) {
        if (c == '.' || c == '-') {
            c = '_';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

std::string QxrX509CommonFields::commonName()
{
    std::string value;
    // This reads the property's current value, not the source, so it reflects the snapshot taken
    // at construction.
    fields_[0]->getValue(value);
    return value;
}

std::string QxrX509CommonFields::nodeName()
{
    return toNodeName(commonName());
}
