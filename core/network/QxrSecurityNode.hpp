#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Lock/Lock.hpp"
#include "network/QxrKey.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/Qx3Node.hpp"
#include "nodes/StoredSecret.hpp"

class Log;
class QxrCertificatesNode;
class QxrDot1xNode;
class QxrLdapNode;

// /MANAGEMENT/NETWORK/SECURITY: the local account "qx3user"'s password, the device key, the
// secure mode (the "firewall" unit) and the SSH message of the day. Nothing is stored in the
// settings database: SecureMode mirrors the unit, Motd the first line of /etc/motd, and the
// system changes only in the methods. Parent of DOT1X, CERTIFICATES (which gets the device key)
// and LDAP.
//
// init runs on the main thread, the methods on the command processor's thread, the factory
// password at shutdown on the main thread. Values are guarded by their properties' locks, the
// device key by keyLock_.
class QxrSecurityNode : public Qx3Node {
public:
    static constexpr const char* userName = "qx3user";

    // log: null is the core log.
    explicit QxrSecurityNode(Log* log = nullptr);
    ~QxrSecurityNode() override;

    // Reads the system's state and the device key (a new one when there is none usable), then
    // makes DOT1X, CERTIFICATES and LDAP. Always 0.
    int init();

    // passwd for user with the password twice on its standard input: 0, 4 for a password with
    // CR, LF or NUL (it would end passwd's line early), 10 when passwd fails.
    Qx3ErrorCode setPassword(const std::string& user, const std::string& password);
    // The stored factory password back on "qx3user"; for the shutdown after a factory reset.
    Qx3ErrorCode restoreDefaultUserPassword();
    // Switches the firewall to SecureMode when it differs; restarts the web server then. 0.
    int applySecureMode();

    // Ends a key generation in progress and fails every later one: the daemon's stop must
    // not wait for a key it will never use. Any thread; for good.
    void stopKeyGeneration() { keyGenerationStopped_.store(true); }

    std::shared_ptr<QxrKey> getKey();

private:
    Qx3ErrorCode setUserPassword(ArgumentList& arguments, char* result, uint32_t resultSize);
    // 0; 10 when the new key could not be stored (logged; the old key stays in use) or the
    // stop ended its generation (the stored key stays in use, whole).
    Qx3ErrorCode regeneratePrivateKey(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode applySettings(ArgumentList& arguments, char* result, uint32_t resultSize);
    void setKey(std::shared_ptr<QxrKey> key);

    Log* log_;
    std::shared_ptr<ObjectMethod<QxrSecurityNode>> setUserPassword_;
    std::shared_ptr<ObjectMethod<QxrSecurityNode>> regeneratePrivateKey_;
    std::shared_ptr<ObjectMethod<QxrSecurityNode>> applySettings_;
    std::shared_ptr<PropertyBool> secureMode_;
    std::shared_ptr<PropertyString> motd_;
    StoredSecret factoryPassword_;
    Mutex keyLock_;
    std::shared_ptr<QxrKey> key_; // guarded by keyLock_
    std::atomic<bool> keyGenerationStopped_{false};
    std::shared_ptr<QxrDot1xNode> dot1x_;
    std::shared_ptr<QxrCertificatesNode> certificates_; // the one instance
    std::shared_ptr<QxrLdapNode> ldap_;
};
