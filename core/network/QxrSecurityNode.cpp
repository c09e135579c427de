/*
 * Implements the SECURITY node. Its properties mirror system state read at init, and its three
 * methods push changes back through passwd, whole-file writes and systemctl. The device key lives
 * in /etc/ssl/rsa.pem and in key_; init sets key_ before it creates the children, so CERTIFICATES
 * gets the key in its own init. regeneratePrivateKey replaces the file, then key_, then
 * CERTIFICATES' key. The key generator reads keyGenerationStopped_ through a pointer, so a stop
 * from another thread reaches a generation in progress.
 */
#include "network/QxrSecurityNode.hpp"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileDescriptor/RegularFile.hpp"
#include "FileDescriptor/WholeFile.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"
#include "System/RootPath.hpp"
#include "network/QxrCertificatesNode.hpp"
#include "network/QxrDot1xNode.hpp"
#include "network/QxrLdapNode.hpp"
#include "network/ServiceCommands.hpp"
#include "network/TextChecks.hpp"

namespace {

constexpr const char* kSource = "IP";
constexpr const char* kKeyFile = "/etc/ssl/rsa.pem";
constexpr const char* kMotdFile = "/etc/motd";
constexpr int kDefaultBits = 2048;

// The first line without its line end; empty when the file cannot be read.
std::string firstLineOf(const char* path)
{
    std::string text;
    if (readRegularFile(path, text) != 0) {
        return "";
    }
    return text.substr(0, text.find('\n'));
}

// Counts a path as present unless lstat reports ENOENT; any other error means something may be
// there. lstat does not follow a final symlink. Used so that init warns only when a key file was
// really replaced.
bool exists(const char* path)
{
    struct stat status {};
    return ::lstat(resolvePath(path).c_str(), &status) == 0 || errno != ENOENT;
}

// Flushed at once, so each step shows while a long generation runs.
void say(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace

// Only builds the methods and properties; system state is read in init.
QxrSecurityNode::QxrSecurityNode(Log* log)
    : Qx3Node("SECURITY"), log_(log != nullptr ? log : getCoreLog()),
      setUserPassword_(std::make_shared<ObjectMethod<QxrSecurityNode>>("setUserPassword", this,
                                                                       &QxrSecurityNode::setUserPassword, 1)),
      regeneratePrivateKey_(std::make_shared<ObjectMethod<QxrSecurityNode>>(
          "regeneratePrivateKey", this, &QxrSecurityNode::regeneratePrivateKey, 1)),
      applySettings_(std::make_shared<ObjectMethod<QxrSecurityNode>>("applySettings", this,
                                                                     &QxrSecurityNode::applySettings, 0)),
      secureMode_(std::make_shared<PropertyBool>("SecureMode")),
      motd_(std::make_shared<PropertyString>("Motd", nullptr)),
      factoryPassword_("/MANAGEMENT/NETWORK/SECURITY", "FactoryUserPassword", "tn8harbosiq")
{
    setUserPassword_->setDescription(
        "Set the password for local user (takes one argument, ';' and ')' characters are not allowed)");
    regeneratePrivateKey_->setDescription(
        "Regenerate the RSA private key used for authentication and encryption. By default 2048 bit key is "
        "generated, passing 1024, 2048, or 4096 as argument sets the key length accordingly.");
    applySettings_->setDescription("Apply new settings");
    secureMode_->setDescription("[BOOL] Enalbe/Disable Secure Mode");
    motd_->setDescription(
        "[TEXT] Message of the day, this message will be presented on successful SSH logins");
    addMethod(setUserPassword_);
    addMethod(regeneratePrivateKey_);
    addMethod(applySettings_);
    addProperty(secureMode_);
    addProperty(motd_);
}

// certificates_ is dropped before destroyInstance, so this node no longer holds the instance while
// it is torn down.
QxrSecurityNode::~QxrSecurityNode()
{
    if (dot1x_) {
        removeChild(dot1x_);
    }
    if (certificates_) {
        removeChild(certificates_);
        certificates_.reset();
        QxrCertificatesNode::destroyInstance();
    }
    if (ldap_) {
        removeChild(ldap_);
    }
}

int QxrSecurityNode::init()
{
    // Loaded now, so restoreDefaultUserPassword can use it at shutdown.
    factoryPassword_.load();
    // SecureMode mirrors whether the firewall unit is running.
    secureMode_->setValue(systemctlIsActive("firewall"));
    motd_->setValue(firstLineOf(kMotdFile));

    // A write cut short leaves a whole copy of the key beside it; the key is seldom written again.
    removeWholeFileLeftovers(kKeyFile);
    std::shared_ptr<QxrKey> key = QxrKey::load(kKeyFile);
    if (!key) {
        // A missing file is the first start; anything else is a key we cannot use (corrupt,
        // encrypted, not a private key, no regular file, above 1 MiB), which is replaced rather
        // than kept unusable.
        if (exists(kKeyFile)) {
            log_->log(2, kSource, 0, "Device key %s unreadable, replaced by a new key", kKeyFile);
        }
        // Generated without a stop flag. A failed generation still gives a QxrKey whose get() is
        // null; save refuses it, the failure is logged, and that key is kept.
        key = std::make_shared<QxrKey>(kDefaultBits);
        if (!key->save(kKeyFile)) {
            log_->log(3, kSource, 0, "Cannot write the device key %s", kKeyFile);
        }
    }
    // Set before the children exist, so getKey returns the device key from then on.
    setKey(key);

    dot1x_ = std::make_shared<QxrDot1xNode>(log_);
    // Each child is attached before its init runs.
    addChild(dot1x_);
    dot1x_->init();

    certificates_ = QxrCertificatesNode::getInstance();
    addChild(certificates_);
    // The same key object goes to CERTIFICATES and to key_.
    certificates_->init(key);

    ldap_ = std::make_shared<QxrLdapNode>(log_);
    addChild(ldap_);
    ldap_->init();
    return 0;
}

Qx3ErrorCode QxrSecurityNode::setPassword(const std::string& user, const std::string& password)
{
    if (hasLineBreakOrNul(password)) {
        return Qx3Error::invalidValue;
    }
    // Example: the password "abc" gives the input "abc\nabc\n", the new password and its
    // repetition.
    std::string input = password + "\n" + password + "\n";
    int exitCode = 0;
    // started tells whether the command ran, exitCode is passwd's own status; both must be 0 for
    // success.
    const int started = runCommand("/usr/bin/passwd", {"passwd", user.c_str()}, exitCode, &input, log_);
    OPENSSL_cleanse(input.data(), input.size());
    return started == 0 && exitCode == 0 ? Qx3Error::success : Qx3Error::internalError;
}

Qx3ErrorCode QxrSecurityNode::restoreDefaultUserPassword()
{
    std::string password = factoryPassword_.value();
    const Qx3ErrorCode result = setPassword(userName, password);
    OPENSSL_cleanse(password.data(), password.size());
    return result;
}

Qx3ErrorCode QxrSecurityNode::setUserPassword(ArgumentList& arguments, char*, uint32_t)
{
    // An absent or empty argument is refused before passwd runs.
    if (arguments.count() != 1 || arguments.at(0) == nullptr || arguments.at(0)[0] == '\0') {
        return Qx3Error::invalidValue;
    }
    std::string password = arguments.at(0);
    const Qx3ErrorCode result = setPassword(userName, password);
    OPENSSL_cleanse(password.data(), password.size());
    return result;
}

Qx3ErrorCode QxrSecurityNode::regeneratePrivateKey(ArgumentList& arguments, char*, uint32_t)
{
    // Only the exact strings "1024" and "4096" change the size; anything else, including "512" or
    // no argument, gives 2048.
    int bits = kDefaultBits;
    if (arguments.count() == 1 && arguments.at(0) != nullptr) {
        if (std::strcmp(arguments.at(0), "1024") == 0) {
            bits = 1024;
        } else if (std::strcmp(arguments.at(0), "4096") == 0) {
            bits = 4096;
        }
    }
    say("regenerating RSA\n");
    auto key = std::make_shared<QxrKey>(bits, &keyGenerationStopped_);
    // A null key means the generation failed or was stopped; the flag tells the two apart. key_
    // and the file are untouched in both cases.
    if (key->get() == nullptr) {
        // Ended by the stop: nothing was stored, and the stored key stays the device's.
        if (keyGenerationStopped_.load()) {
            return Qx3Error::internalError;
        }
        log_->log(3, kSource, static_cast<uint32_t>(bits), "Cannot generate a device key");
        return Qx3Error::success;
    }
    say(" saving RSA");
    // Stored before it is used: a key the next start would not find must not sign requests
    // now, and the operator must learn that the old key is still the device's.
    if (!key->save(kKeyFile)) {
        log_->log(3, kSource, 0, "Cannot write the device key %s", kKeyFile);
        return Qx3Error::internalError;
    }
    // Callers that got the old key through getKey keep it alive through their own shared_ptr.
    setKey(key);
    say(" setting up RSA");
    // certificates_ is null until init has run.
    if (certificates_) {
        certificates_->setKey(key);
    }
    say("done");
    return Qx3Error::success;
}

Qx3ErrorCode QxrSecurityNode::applySettings(ArgumentList&, char*, uint32_t)
{
    std::string motd;
    // The text becomes the single line of /etc/motd.
    motd_->getValue(motd);
    // The text becomes one line of the file: a line break would add lines of its own.
    if (hasLineBreakOrNul(motd)) {
        return Qx3Error::invalidValue;
    }
    const std::string text = motd + "\n";
    // Rewritten with mode 0644 only when the content differs. A write failure is logged, and the
    // result still comes from applySecureMode.
    if (!wholeFileHolds(kMotdFile, text.data(), text.size()) && writeWholeFile(kMotdFile, text, 0644) != 0) {
        log_->log(3, kSource, 0, "Cannot write %s", kMotdFile);
    }
    return static_cast<Qx3ErrorCode>(applySecureMode());
}

// Acts only when SecureMode and the firewall's running state differ, and restarts lighttpd only
// then; equal states change nothing.
int QxrSecurityNode::applySecureMode()
{
    const bool active = systemctlIsActive("firewall");
    const bool wanted = secureMode_->value();
    if (wanted && !active) {
        systemctlEnable("firewall");
        systemctlStart("firewall");
        systemctlRestart("lighttpd");
    } else if (!wanted && active) {
        systemctlDisable("firewall");
        systemctlStop("firewall");
        systemctlRestart("lighttpd");
    }
    return 0;
}

std::shared_ptr<QxrKey> QxrSecurityNode::getKey()
{
    // Returns a copy of the pointer under the lock, so the caller keeps its key even when setKey
    // replaces key_ right after.
    ScopedLock hold(keyLock_);
    return key_;
}

void QxrSecurityNode::setKey(std::shared_ptr<QxrKey> key)
{
    ScopedLock hold(keyLock_);
    // The old key is released here unless another holder still shares it.
    key_ = std::move(key);
}
