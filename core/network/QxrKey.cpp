/*
 * Wraps an OpenSSL EVP_PKEY that holds an RSA private key, which is generated, loaded from a PEM
 * file or adopted, and freed in the destructor. An atomic flag can cut a generation short, because
 * the keygen callback polls it. Loading and saving pass the PEM text through memory BIOs and wipe
 * every plain-text buffer afterwards.
 */
#include "network/QxrKey.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>

#include "FileDescriptor/RegularFile.hpp"
#include "FileDescriptor/WholeFile.hpp"

namespace {

// Refuses every pass phrase request: the daemon never prompts, an encrypted key is unusable.
int noPassPhrase(char*, int, int, void*)
{
    // A negative length is the callback's failure signal, so reading an encrypted key yields null.
    return -1;
}

// Called as the generation goes, many times a second; 0 ends it.
int goOnUnlessStopped(EVP_PKEY_CTX* context)
{
    // The app data is the stop flag; the constructor installs this callback only together with a
    // non-null flag.
    const auto* stop = static_cast<const std::atomic<bool>*>(EVP_PKEY_CTX_get_app_data(context));
    return stop->load() ? 0 : 1;
}

// Lets a unique_ptr free the BIO on every return path.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

} // namespace

QxrKey::QxrKey(int bits, const std::atomic<bool>* stop)
{
    // Uses the default library context; a null context leaves key_ null, which callers see through
    // get().
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    if (context == nullptr) {
        return;
    }
    if (EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits) == 1) {
        if (stop != nullptr) {
            EVP_PKEY_CTX_set_app_data(context, const_cast<std::atomic<bool>*>(stop));
            EVP_PKEY_CTX_set_cb(context, goOnUnlessStopped);
        }
        if (EVP_PKEY_keygen(context, &key_) != 1) {
            key_ = nullptr; // the library freed what it made
        }
    }
    // Freed on every path once it exists; a generated key is owned by key_ alone.
    EVP_PKEY_CTX_free(context);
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
    // The BIO reads straight from text's buffer; it is declared after text, so it is destroyed
    // first.
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassPhrase, nullptr) : nullptr;
    // Wiped whether or not parsing succeeded, since the buffer held the plain private key.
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
    // The PEM text is built in memory, so the file is written in one whole-file call.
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
    // data points into the BIO's own buffer, which is wiped here before the BIO frees it at scope
    // end.
    OPENSSL_cleanse(data, static_cast<size_t>(length));
    return written;
}
