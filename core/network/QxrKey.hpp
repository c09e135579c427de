#pragma once

#include <openssl/types.h>

#include <atomic>
#include <memory>
#include <string>

// The device's RSA private key, shared: the SECURITY node holds it, certificate requests made
// from it keep their own reference. Owns the key and frees it with the last holder.
class QxrKey {
public:
    // A new RSA key of that many bits (the library's default public exponent); get() is null
    // when generation failed. A set stop (any thread) ends a generation within moments: a
    // 4096-bit key takes seconds.
    explicit QxrKey(int bits, const std::atomic<bool>* stop = nullptr);
    // Takes ownership of key.
    explicit QxrKey(EVP_PKEY* key);
    virtual ~QxrKey();
    QxrKey(const QxrKey&) = delete;
    QxrKey& operator=(const QxrKey&) = delete;

    // The first PEM private key of the file (resolved under ZR2S_ROOT). Never asks for a pass
    // phrase: an encrypted key counts as unreadable. Empty when the file is no readable regular
    // file of at most 1 MiB or holds no readable private key.
    static std::shared_ptr<QxrKey> load(const std::string& path);

    // Writes the key as an unencrypted PKCS #8 PEM block, replacing the file whole with mode
    // 0600 from its creation on. Whether it was written.
    bool save(const std::string& path) const;

    // Still owned by the key.
    EVP_PKEY* get() const { return key_; }

private:
    EVP_PKEY* key_ = nullptr;
};
