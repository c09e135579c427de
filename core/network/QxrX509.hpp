#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <openssl/x509.h>
#include <string>

#include "network/QxrKey.hpp"

// One X.509 distinguished name with typed access to the seven subject fields the device
// shows. The name is not owned: it belongs to the request or certificate described.
class QxrX509Base {
public:
    // Longest field text shown; longer stored values are cut.
    static constexpr size_t maximumFieldLength = 127;

    explicit QxrX509Base(X509_NAME* name) : name_(name) {}
    virtual ~QxrX509Base() = default;
    QxrX509Base(const QxrX509Base&) = delete;
    QxrX509Base& operator=(const QxrX509Base&) = delete;

    X509_NAME* getName() const { return name_; }

    // The first entry of the field in its stored encoding, at most 127 bytes; "" when absent.
    std::string getCommonName() const;
    std::string getCountryName() const;
    std::string getStateOrProvinceName() const;
    std::string getLocalityName() const;
    std::string getOrganizationName() const;
    std::string getOrganizationalUnitName() const;
    std::string getEmailAddress() const;

    // Appends the UTF-8 text as a new entry; false when the library refuses it (its string
    // rules: a country name of exactly two characters, a common name of at most 64...).
    bool setCommonName(const std::string& text);
    bool setCountryName(const std::string& text);
    bool setStateOrProvinceName(const std::string& text);
    bool setLocalityName(const std::string& text);
    bool setOrganizationName(const std::string& text);
    bool setOrganizationalUnitName(const std::string& text);
    bool setEmailAddress(const std::string& text);

protected:
    void setName(X509_NAME* name) { name_ = name; }

private:
    std::string getTextByNid(int nid) const;
    bool addEntryByNid(int nid, const std::string& text);

    X509_NAME* name_;
};

class QxrX509Certificate;

// A certificate signing request bound to an RSA key; the name is its subject.
class QxrX509Request : public QxrX509Base {
public:
    // A new, empty request (version 1) for the key, whose public key it carries.
    explicit QxrX509Request(std::shared_ptr<QxrKey> key);
    // Takes ownership of request and gives it the key's public key.
    QxrX509Request(X509_REQ* request, std::shared_ptr<QxrKey> key);
    ~QxrX509Request() override;

    // The request of a PEM file, or null (no key, no readable request).
    static std::unique_ptr<QxrX509Request> load(const std::string& path, std::shared_ptr<QxrKey> key);

    // Signs with the key (SHA-1) and replaces the file whole as PEM, mode 0644. Whether it was
    // written.
    bool save(const std::string& path);

    // A self-signed certificate valid from now for days days, or null.
    std::unique_ptr<QxrX509Certificate> selfSign(uint16_t days);
    // A certificate of this request's subject and key, issued by issuer's name and signed by
    // signingKey (SHA-256): version 3, a positive random 20-byte serial number, no extensions.
    std::unique_ptr<QxrX509Certificate> createCertificate(const QxrX509Base& issuer, EVP_PKEY* signingKey,
                                                          uint16_t days);

    X509_REQ* get() const { return request_; }
    const std::shared_ptr<QxrKey>& key() const { return key_; }

private:
    std::shared_ptr<QxrKey> key_;
    X509_REQ* request_;
};

// An X.509 certificate; the name is its subject, the issuer holder describes its issuer.
class QxrX509Certificate : public QxrX509Base {
public:
    // Takes ownership of certificate (not null).
    explicit QxrX509Certificate(X509* certificate);
    ~QxrX509Certificate() override;

    // The certificate of a PEM file, or null.
    static std::unique_ptr<QxrX509Certificate> load(const std::string& path);

    // Replaces the file whole as PEM, mode 0644; never signs again. Whether it was written.
    bool save(const std::string& path) const;

    const QxrX509Base& getIssuer() const { return *issuer_; }
    X509* get() const { return certificate_; }

private:
    X509* certificate_;
    std::unique_ptr<QxrX509Base> issuer_;
};
