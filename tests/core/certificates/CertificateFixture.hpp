#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

#include "TempRoot.hpp"
#include "network/QxrKey.hpp"

// Helpers for the certificate tests: a small key made once per run (key generation is the
// slow part), files and modes under a TempRoot, and certificates made by hand.
namespace certificates {

// A 1024-bit key shared by the tests; certificates and requests only need some key.
std::shared_ptr<QxrKey> testKey();
// Another one, for checks that a key was or was not replaced.
std::shared_ptr<QxrKey> otherKey();

// The PEM text of a self-signed certificate with that subject common name (bytes as given),
// made with the library directly, not with the code under test.
std::string certificatePem(const std::string& commonName, EVP_PKEY* key);
// The PEM text of the key as QxrKey would write it.
std::string keyPem(EVP_PKEY* key);

std::string readFile(const TempRoot& root, const std::string& daemonPath);
bool exists(const TempRoot& root, const std::string& daemonPath);
// The permission bits, or -1 when the path does not exist.
int modeOf(const TempRoot& root, const std::string& daemonPath);

} // namespace certificates
