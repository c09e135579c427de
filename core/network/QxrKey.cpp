#include "network/QxrKey.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>

#include "FileDescriptor/RegularFile.hpp"
#include "FileDescriptor/WholeFile.hpp"

namespace {

// Refuses every pass phrase request: the daemon never prompts, an encrypted key is unusable.
int noPassPhrase(char*, int, int, void*)
{
    return -1;
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

} // namespace

QxrKey::QxrKey(int bits) : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)))
{
}

QxrKey::QxrKey(EVP_PKEY* key) : key_(key)
{
}

QxrKey::~QxrKey()
{
    EVP_PKEY_free(key_);
}

std::shared_ptr<QxrKey> QxrKey::load(const std::string& path)
{
    std::string text;
    if (readRegularFile(path.c_str(), text) != 0) {
        return nullptr;
    }
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassPhrase, nullptr) : nullptr;
    OPENSSL_cleanse(text.data(), text.size());
    if (key == nullptr) {
        return nullptr;
    }
    return std::make_shared<QxrKey>(key);
}

bool QxrKey::save(const std::string& path) const
{
    if (key_ == nullptr) {
        return false;
    }
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return false;
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    if (length <= 0 || data == nullptr) {
        return false;
    }
    const bool written = writeWholeFileWithMode(path.c_str(), data, static_cast<size_t>(length), 0600) == 0;
    OPENSSL_cleanse(data, static_cast<size_t>(length));
    return written;
}
