/*
 * Mirrors the 802.1X supplicant's config file and service state in three properties. init reads
 * identity and password from the file, first writing a default file when none exists, and takes
 * the enabled flag from whether the service runs. applySettings writes the properties back into
 * the file, then starts, stops or reloads the service to match the flag. Each buffer that held the
 * password is wiped with OPENSSL_cleanse once it is no longer needed.
 */
#include "network/QxrDot1xNode.hpp"

#include <openssl/crypto.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "FileDescriptor/RegularFile.hpp"
#include "FileDescriptor/WholeFile.hpp"
#include "Log/LogPool.hpp"
#include "network/ConfigFileRoutines.hpp"
#include "network/ServiceCommands.hpp"
#include "network/TextChecks.hpp"

namespace {

constexpr const char* kSource = "IP";
constexpr const char* kFile = "/etc/wpa_supplicant.conf";
constexpr const char* kUnit = "wpa_supplicant";
constexpr const char* kSeparators = " \t=";
constexpr const char* kCommentMark = "#";

} // namespace

// Removes every leading and trailing double quote, not just one pair, so "user" becomes user and
// text made only of quotes becomes empty; quotes inside stay.
void stripQuotes(std::string& text)
{
    const size_t first = text.find_first_not_of('"');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(0, first);
    text.erase(text.find_last_not_of('"') + 1);
}

QxrDot1xNode::QxrDot1xNode(Log* log)
    : Qx3Node("DOT1X"), log_(log != nullptr ? log : getCoreLog()),
      applySettings_(std::make_shared<ObjectMethod<QxrDot1xNode>>("applySettings", this,
                                                                  &QxrDot1xNode::applySettingsMethod, 0)),
      enabled_(std::make_shared<PropertyBool>("Dot1xEnabled")),
      username_(std::make_shared<PropertyString>("Username", nullptr)),
      password_(std::make_shared<PropertySecretText>("Password", nullptr)),
      placeholderPassword_("/MANAGEMENT/NETWORK/SECURITY/DOT1X", "DefaultPassword", "velkrand")
{
    applySettings_->setDescription("Apply new settings");
    enabled_->setDescription("[bool] Use 802.1X authentication?");
    username_->setDescription("[text] RADIUS username");
    password_->setDescription("[password] RADIUS password");
    addMethod(applySettings_);
    addProperty(enabled_);
    addProperty(username_);
    addProperty(password_);
}

QxrDot1xNode::~QxrDot1xNode() = default;

std::string QxrDot1xNode::defaultFileText()
{
    // The placeholder password is spliced in between quotes, so the returned text holds a secret
    // and the caller must wipe it.
    return "ctrl_interface=DIR=/var/run/wpa_supplicant GROUP=root\n"
           "ap_scan=0\n"
           "network={\n"
           "    key_mgmt=IEEE8021X\n"
           "    eap=MD5\n"
           "    identity=\"user\"\n"
           "    password=\"" +
           placeholderPassword_.value() +
           "\"\n"
           "    eapol_flags=0\n"
           "}";
}

int QxrDot1xNode::init()
{
    // Loaded first, because defaultFileText below uses it.
    placeholderPassword_.load();
    std::string identity;
    std::string password;
    std::string text;
    int read = readRegularFile(kFile, text);
    // Only a missing file gets the default: one that is no file or too large to be one (a FIFO,
    // a huge file) is the administrator's and reads as unreadable.
    if (read != 0 && errno == ENOENT) {
        text = defaultFileText();
        if (writeWholeFileWithMode(kFile, text.data(), text.size(), 0600) != 0) {
            log_->log(3, kSource, 0, "Cannot write %s", kFile);
        }
        // The default text holds the placeholder password, so it is wiped, and the file is read
        // again so that the properties show what was really written.
        OPENSSL_cleanse(text.data(), text.size());
        read = readRegularFile(kFile, text);
    }
    if (read == 0) {
        std::istringstream file(text);
        // Only the identity and password values are asked for.
        readConfigValues(file, {{"identity", &identity}, {"password", &password}}, kSeparators, kCommentMark);
        OPENSSL_cleanse(text.data(), text.size());
    }
    stripQuotes(identity);
    stripQuotes(password);
    // The flag shows whether the service is active now, not a stored setting.
    enabled_->setValue(systemctlIsActive(kUnit));
    username_->setValue(identity);
    password_->setValue(password);
    OPENSSL_cleanse(password.data(), password.size());
    return 0;
}

Qx3ErrorCode QxrDot1xNode::applySettingsMethod(ArgumentList&, char*, uint32_t)
{
    return applySettings();
}

Qx3ErrorCode QxrDot1xNode::applySettings()
{
    // A refused value stops everything; other write failures still let the service be switched,
    // and the write error is returned in preference to the switch result.
    const Qx3ErrorCode written = writeSettings();
    if (written == Qx3Error::invalidValue) {
        return written;
    }
    const Qx3ErrorCode switched = applyService();
    return written != Qx3Error::success ? written : switched;
}

Qx3ErrorCode QxrDot1xNode::writeSettings()
{
    std::string username;
    std::string password;
    username_->getValue(username);
    password_->getValue(password);
    // Each value is one line of the file: a line break would add settings of its own.
    if (hasLineBreakOrNul(username) || hasLineBreakOrNul(password)) {
        OPENSSL_cleanse(password.data(), password.size());
        return Qx3Error::invalidValue;
    }
    // Values are wrapped in double quotes, matching what stripQuotes removes in init.
    std::map<std::string, std::string> values{{"identity", "\"" + username + "\""},
                                              {"password", "\"" + password + "\""}};
    OPENSSL_cleanse(password.data(), password.size());
    std::ostringstream text;
    // Starts nonzero, so an unreadable file ends in the same failure branch as a failed
    // replacement and nothing is written.
    int result = 2;
    if (std::string old; readRegularFile(kFile, old) == 0) {
        std::istringstream file(old);
        result = replaceConfigValues(file, text, values, kSeparators, kCommentMark);
        OPENSSL_cleanse(old.data(), old.size());
    }
    // The quoted copy of the password in the map is wiped too; operator[] finds the existing
    // entry.
    OPENSSL_cleanse(values["password"].data(), values["password"].size());
    if (result != 0) {
        log_->log(3, kSource, 0, "Cannot read %s", kFile);
        return Qx3Error::notExists;
    }
    std::string whole = text.str();
    // Mode 0600 lets only the owner read the password.
    const int written = writeWholeFileWithMode(kFile, whole.data(), whole.size(), 0600);
    OPENSSL_cleanse(whole.data(), whole.size());
    if (written != 0) {
        log_->log(3, kSource, 0, "Cannot write %s", kFile);
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

Qx3ErrorCode QxrDot1xNode::applyService()
{
    // Four cases: enabled and running reloads, enabled and stopped enables and starts, disabled
    // and running disables and stops, disabled and stopped does nothing. Command results are
    // ignored, so success is always returned.
    const bool active = systemctlIsActive(kUnit);
    const bool enabled = enabled_->value();
    if (enabled && active) {
        systemctlReload(kUnit);
    } else if (enabled) {
        systemctlEnable(kUnit);
        systemctlStart(kUnit);
    } else if (active) {
        systemctlDisable(kUnit);
        systemctlStop(kUnit);
    }
    return Qx3Error::success;
}
