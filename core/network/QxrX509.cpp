/*
 * Wraps OpenSSL names, signing requests and certificates so the device can read and set subject
 * fields, load and save PEM files, and issue certificates. QxrX509Base holds a borrowed X509_NAME
 * pointer and sends every getter and setter through two NID-based helpers. QxrX509Request and
 * QxrX509Certificate own the OpenSSL object that name lives in and point the base at it. Loading
 * reads the whole file into a string, wraps it in a memory BIO and parses PEM; saving renders PEM
 * into a memory BIO and then writes the file in one call. A request becomes a certificate through
 * createCertificate, which copies the request's subject and public key into a new, randomly
 * numbered certificate.
 */
#include "network/QxrX509.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <openssl/x509.h>

#include "FileDescriptor/RegularFile.hpp"
#include "FileDescriptor/WholeFile.hpp"

namespace {

// Random bytes drawn for each new certificate's serial number; with the top bit cleared the
// integer still fits in 20 octets.
constexpr int kSerialBytes = 20;
constexpr mode_t kPublicFileMode = 0644;

// These deleters let unique_ptr release OpenSSL objects with the matching free call on every early
// return.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

struct BnFree {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// A memory source over the file's bytes, or null when the file is no readable regular file.
Bio openPemFile(const std::string& path, std::string& text)
{
    // The memory BIO does not copy; it reads text's buffer directly, so the caller must keep text
    // alive and unchanged while the BIO lives. The load functions declare text before the BIO, so
    // text is destroyed after it.
    if (readRegularFile(path.c_str(), text) != 0) {
        return nullptr;
    }
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// What the writer put into bio, written over path with mode 0644.
bool saveBio(BIO* bio, const std::string& path)
{
    char* data = nullptr;
    // BIO_get_mem_data hands back a pointer into the BIO's own buffer, so data is valid only while
    // bio lives. An empty rendering (length 0) writes no file and counts as failure.
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || data == nullptr) {
        return false;
    }
    return writeWholeFileWithMode(path.c_str(), data, static_cast<size_t>(length), kPublicFileMode) == 0;
}

} // namespace

std::string QxrX509Base::getTextByNid(int nid) const
{
    // A base built without a name, such as a request whose X509_REQ_new failed, reads every field
    // as empty.
    if (name_ == nullptr) {
        return "";
    }
    // A lastpos of -1 searches from the start, so a field entered twice yields only its first
    // entry.
    const int index = X509_NAME_get_index_by_NID(name_, nid, -1);
    if (index < 0) {
        return "";
    }
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name_, index));
    if (data == nullptr || ASN1_STRING_length(data) <= 0) {
        return "";
    }
    // The stored length bounds the copy rather than a terminator, so embedded NUL bytes survive. A
    // 200-byte value comes back as its first 127 bytes.
    const size_t length = std::min(static_cast<size_t>(ASN1_STRING_length(data)), maximumFieldLength);
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)), length);
}

bool QxrX509Base::addEntryByNid(int nid, const std::string& text)
{
    // The library takes the length as int, so longer text is refused before the cast could wrap.
    if (name_ == nullptr || text.size() > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    // A loc of -1 appends at the end and a set of 0 starts a new RDN. A second call to the same
    // setter therefore adds another entry rather than replacing the first, and the getters still
    // return the first.
    return X509_NAME_add_entry_by_NID(name_, nid, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()), -1, 0) == 1;
}

std::string QxrX509Base::getCommonName() const
{
    return getTextByNid(NID_commonName);
}
std::string QxrX509Base::getCountryName() const
{
    return getTextByNid(NID_countryName);
}
std::string QxrX509Base::getStateOrProvinceName() const
{
    return getTextByNid(NID_stateOrProvinceName);
}
std::string QxrX509Base::getLocalityName() const
{
    return getTextByNid(NID_localityName);
}
std::string QxrX509Base::getOrganizationName() const
{
    return getTextByNid(NID_organizationName);
}
std::string QxrX509Base::getOrganizationalUnitName() const
{
    return getTextByNid(NID_organizationalUnitName);
}
std::string QxrX509Base::getEmailAddress() const
{
    return getTextByNid(NID_pkcs9_emailAddress);
}

bool QxrX509Base::setCommonName(const std::string& text)
{
    return addEntryByNid(NID_commonName, text);
}
bool QxrX509Base::setCountryName(const std::string& text)
{
    return addEntryByNid(NID_countryName, text);
}
bool QxrX509Base::setStateOrProvinceName(const std::string& text)
{
    return addEntryByNid(NID_stateOrProvinceName, text);
}
bool QxrX509Base::setLocalityName(const std::string& text)
{
    return addEntryByNid(NID_localityName, text);
}
bool QxrX509Base::setOrganizationName(const std::string& text)
{
    return addEntryByNid(NID_organizationName, text);
}
bool QxrX509Base::setOrganizationalUnitName(const std::string& text)
{
    return addEntryByNid(NID_organizationalUnitName, text);
}
bool QxrX509Base::setEmailAddress(const std::string& text)
{
    return addEntryByNid(NID_pkcs9_emailAddress, text);
}

QxrX509Request::QxrX509Request(std::shared_ptr<QxrKey> key)
    : QxrX509Base(nullptr), key_(std::move(key)), request_(X509_REQ_new())
{
    // On allocation failure the base keeps a null name, so getters return "" and setters false;
    // save and createCertificate also refuse a null request_.
    if (request_ == nullptr) {
        return;
    }
    // The base is pointed at the subject only here, because the base is constructed before
    // request_ exists.
    setName(X509_REQ_get_subject_name(request_));
    if (key_ && key_->get() != nullptr) {
        // Without a usable key the request carries no public key; save and createCertificate
        // reject that case later.
        X509_REQ_set_pubkey(request_, key_->get());
    }
    X509_REQ_set_version(request_, X509_REQ_VERSION_1);
}

QxrX509Request::QxrX509Request(X509_REQ* request, std::shared_ptr<QxrKey> key)
    : QxrX509Base(request != nullptr ? X509_REQ_get_subject_name(request) : nullptr), key_(std::move(key)),
      request_(request)
{
    // This replaces any public key the loaded request already carried with the supplied key's.
    if (request_ != nullptr && key_ && key_->get() != nullptr) {
        X509_REQ_set_pubkey(request_, key_->get());
    }
}

QxrX509Request::~QxrX509Request()
{
    // The subject name the base points at is freed together with the request.
    X509_REQ_free(request_);
}

std::unique_ptr<QxrX509Request> QxrX509Request::load(const std::string& path, std::shared_ptr<QxrKey> key)
{
    // A key is required up front, because the loaded request is given this key's public key and
    // save signs with it.
    if (!key || key->get() == nullptr) {
        return nullptr;
    }
    std::string text;
    Bio bio = openPemFile(path, text);
    // From here on the parsed request is owned by the caller; on a bad file the BIO and text are
    // released by scope.
    X509_REQ* request = bio ? PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (request == nullptr) {
        return nullptr;
    }
    return std::make_unique<QxrX509Request>(request, std::move(key));
}

bool QxrX509Request::save(const std::string& path)
{
    if (request_ == nullptr || !key_ || key_->get() == nullptr) {
        return false;
    }
    // Signing on every save, after any setter calls, makes the written signature cover the current
    // subject and key.
    if (X509_REQ_sign(request_, key_->get(), EVP_sha1()) <= 0) {
        return false;
    }
    Bio bio(BIO_new(BIO_s_mem()));
    return bio && PEM_write_bio_X509_REQ(bio.get(), request_) == 1 && saveBio(bio.get(), path);
}

std::unique_ptr<QxrX509Certificate> QxrX509Request::selfSign(uint16_t days)
{
    // The request's own subject becomes the issuer name and its own key the signing key;
    // createCertificate rejects a null key.
    if (!key_) {
        return nullptr;
    }
    return createCertificate(*this, key_->get(), days);
}

std::unique_ptr<QxrX509Certificate> QxrX509Request::createCertificate(const QxrX509Base& issuer,
                                                                      EVP_PKEY* signingKey, uint16_t days)
{
    // Both keys are needed: signingKey signs, and key_ supplies the certificate's public key.
    if (request_ == nullptr || signingKey == nullptr || !key_ || key_->get() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<X509, X509Free> certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
        X509_set_issuer_name(certificate.get(), issuer.getName()) != 1) {
        return nullptr;
    }
    unsigned char serial[kSerialBytes];
    // A failed random draw aborts rather than issuing a certificate with an unset serial.
    if (RAND_bytes(serial, sizeof serial) != 1) {
        return nullptr;
    }
    serial[0] &= 0x7f; // a serial number is positive
    // Twenty bytes with the top bit cleared give a positive integer below 2^159.
    std::unique_ptr<BIGNUM, BnFree> number(BN_bin2bn(serial, sizeof serial, nullptr));
    if (!number || BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate.get())) == nullptr) {
        return nullptr;
    }
    // The offset is given in days: days * 86400 seconds overflows 32 bits past 24855 days.
    if (X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) == nullptr ||
        X509_time_adj_ex(X509_getm_notAfter(certificate.get()), days, 0, nullptr) == nullptr ||
        X509_set_subject_name(certificate.get(), X509_REQ_get_subject_name(request_)) != 1 ||
        X509_set_pubkey(certificate.get(), key_->get()) != 1) {
        // Any failure in the validity, subject or key steps lands here. Validity runs from now to
        // now plus days days: 365 gives one year, and 0 makes both ends the same moment.
        return nullptr;
    }
    // The signature comes last, after every field is set, since any later change to the
    // certificate would not be covered by it.
    if (X509_sign(certificate.get(), signingKey, EVP_sha256()) <= 0) {
        return nullptr;
    }
    // Ownership of the X509 passes to the new object, which frees it in its destructor.
    return std::make_unique<QxrX509Certificate>(certificate.release());
}

// The subject and issuer names are both borrowed from certificate, so neither base may be used
// after it is freed.
QxrX509Certificate::QxrX509Certificate(X509* certificate)
    : QxrX509Base(X509_get_subject_name(certificate)), certificate_(certificate),
      issuer_(std::make_unique<QxrX509Base>(X509_get_issuer_name(certificate)))
{
}

QxrX509Certificate::~QxrX509Certificate()
{
    // This also frees the names both bases point at; issuer_ is destroyed after this body but
    // never reads its name.
    X509_free(certificate_);
}

std::unique_ptr<QxrX509Certificate> QxrX509Certificate::load(const std::string& path)
{
    std::string text;
    Bio bio = openPemFile(path, text);
    // The same path as the request's load: whole-file text, then a memory BIO, then a PEM parse.
    X509* certificate = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (certificate == nullptr) {
        return nullptr;
    }
    return std::make_unique<QxrX509Certificate>(certificate);
}

bool QxrX509Certificate::save(const std::string& path) const
{
    Bio bio(BIO_new(BIO_s_mem()));
    // PEM text is rendered fully in memory first, so a failed rendering never touches the existing
    // file.
    return bio && PEM_write_bio_X509(bio.get(), certificate_) == 1 && saveBio(bio.get(), path);
}
