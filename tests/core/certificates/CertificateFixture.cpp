#include "CertificateFixture.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <openssl/x509.h>
#include <sstream>

namespace certificates {

std::shared_ptr<QxrKey> testKey()
{
    static const std::shared_ptr<QxrKey> key = std::make_shared<QxrKey>(1024);
    return key;
}

std::shared_ptr<QxrKey> otherKey()
{
    static const std::shared_ptr<QxrKey> key = std::make_shared<QxrKey>(1024);
    return key;
}

namespace {

std::string drain(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text = length > 0 ? std::string(data, static_cast<size_t>(length)) : "";
    BIO_free(bio);
    return text;
}

} // namespace

std::string certificatePem(const std::string& commonName, EVP_PKEY* key)
{
    X509* certificate = X509_new();
    X509_set_version(certificate, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
    X509_NAME* name = X509_get_subject_name(certificate);
    // Raw bytes, past the library's length rule: what a file from elsewhere may hold.
    X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_UTF8STRING,
                               reinterpret_cast<const unsigned char*>(commonName.data()),
                               static_cast<int>(commonName.size()), -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_sign(certificate, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    X509_free(certificate);
    return drain(bio);
}

std::string keyPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return drain(bio);
}

std::string readFile(const TempRoot& root, const std::string& daemonPath)
{
    std::ifstream in(root.hostPath(daemonPath), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const TempRoot& root, const std::string& daemonPath)
{
    return ::access(root.hostPath(daemonPath).c_str(), F_OK) == 0;
}

int modeOf(const TempRoot& root, const std::string& daemonPath)
{
    struct stat status {};
    if (::stat(root.hostPath(daemonPath).c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<int>(status.st_mode & 07777);
}

} // namespace certificates
