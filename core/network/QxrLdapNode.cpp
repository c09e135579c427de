/*
 * Mirrors the nslcd configuration as fourteen text properties and an enabled flag. The table
 * kTexts ties each property, by index, to its file key and help text. init parses the file into
 * those slots with readConfigValues. applySettings goes the other way in two passes:
 * toggleConfigComments comments or uncomments the optional keys, then replaceOrAppendConfigValues
 * writes the values kept. Every buffer that held file text or values is wiped, because the bind
 * password passes through them.
 */
#include "network/QxrLdapNode.hpp"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <vector>

#include "FileDescriptor/RegularFile.hpp"
#include "FileDescriptor/WholeFile.hpp"
#include "Log/LogPool.hpp"
#include "network/ConfigFileRoutines.hpp"
#include "network/ServiceCommands.hpp"
#include "network/TextChecks.hpp"

namespace {

constexpr const char* kSource = "IP";
constexpr const char* kFile = "/etc/nslcd.conf";
constexpr const char* kSeparators = " \t";
constexpr const char* kCommentMark = "#";
constexpr mode_t kFileMode = 0600; // it may hold the bind password

// One row per property: its node name, its key as written in the file (some are two or three
// words), its help text, and whether it is a PropertySecretText.
struct Text {
    const char* property;
    const char* key;
    const char* help;
    bool secret;
};

// The order of the node's properties.
const Text kTexts[QxrLdapNode::textCount] = {
    {"Uri", "uri", "[text] Directory Server address", false},
    {"Base", "base", "[text] Base Distinguished Name", false},
    {"BasePasswd", "base passwd", "[text] DN for passwd entries (users) - leave empty if not used", false},
    {"BaseGroup", "base group", "[text] DN for group entries (groups) - leave empty if not used", false},
    {"BindDn", "binddn", "[text] DN for server connection - leave empty if not used", false},
    {"BindPw", "bindpw", "[password] Password for server connection - leave empty if not used", true},
    {"FilterPasswd", "filter passwd", "[text] passwd filter", false},
    {"MapPasswdGecos", "map passwd gecos", "[text] passwd gecos mapping - leave empty if not used", false},
    {"MapPasswdUid", "map passwd uid", "[text] passwd UID mapping - leave empty if not used", false},
    {"MapPasswdUidNumber", "map passwd uidNumber",
     "[text] passwd UID Number mapping - leave empty if not used", false},
    {"MapPasswdGidNumber", "map passwd gidNumber",
     "[text] passwd GID Number mapping - leave empty if not used", false},
    {"FilterGroup", "filter group", "[text] group filter", false},
    {"MapGroupGidNumber", "map group gidNumber", "[text] group GID Number mapping - leave empty if not used",
     false},
    {"MapGroupCn", "map group cn", "[text] group Common Name mapping - leave empty if not used", false},
};

// Indices into kTexts for the entries handled by name: Uri and Base are required, and BindPw is
// placed together with BindDn.
enum : size_t { kUri = 0, kBase = 1, kBindDn = 4, kBindPw = 5 };

// The keys that are commented out while their value is empty, in the order they are handled;
// bindpw goes with binddn.
const size_t kOptional[] = {11, 6, 2, 3, kBindDn, 7, 8, 9, 10, 12, 13};

// Overwrites the bytes in place and keeps the size; used on each copy that may hold bindpw.
void cleanse(std::string& text)
{
    OPENSSL_cleanse(text.data(), text.size());
}

} // namespace

// The properties are created from kTexts in index order, so texts_[i] and kTexts[i] always
// describe the same entry.
QxrLdapNode::QxrLdapNode(Log* log)
    : Qx3Node("LDAP"), log_(log != nullptr ? log : getCoreLog()),
      applySettings_(std::make_shared<ObjectMethod<QxrLdapNode>>("applySettings", this,
                                                                 &QxrLdapNode::applySettingsMethod, 0)),
      enabled_(std::make_shared<PropertyBool>("LdapEnabled")),
      placeholderPassword_("/MANAGEMENT/NETWORK/SECURITY/LDAP", "DefaultBindPassword", "mulcot")
{
    applySettings_->setDescription("Apply new settings");
    enabled_->setDescription("[bool] Enable/Disable LDAP feature");
    addMethod(applySettings_);
    addProperty(enabled_);
    for (size_t i = 0; i < textCount; ++i) {
        texts_[i] = kTexts[i].secret ? std::make_shared<PropertySecretText>(kTexts[i].property, nullptr)
                                     : std::make_shared<PropertyString>(kTexts[i].property, nullptr);
        texts_[i]->setDescription(kTexts[i].help);
        addProperty(texts_[i]);
    }
}

QxrLdapNode::~QxrLdapNode() = default;

// Only uri, base and the two fixed map lines are active; every optional key starts commented, so
// applySettings can uncomment it by key later. The result holds the placeholder password, and init
// wipes it after writing.
std::string QxrLdapNode::defaultFileText()
{
    return "# generated NSLCD config, do not modify!\n"
           "uid root\n"
           "gid root\n"
           "\n"
           "uri ldap://\n"
           "\n"
           "base dc=local\n"
           "\n"
           "#base passwd dc=local\n"
           "#base group dc=local\n"
           "\n"
           "#binddn dc=local\n"
           "#bindpw " +
           placeholderPassword_.value() +
           "\n"
           "\n"
           "map passwd loginShell \"/bin/sh\"\n"
           "map passwd homeDirectory \"/\"\n"
           "\n"
           "#filter passwd ()\n"
           "#filter group ()\n"
           "\n"
           "#map passwd gecos displayName\n"
           "#map passwd gidNumber objectSid\n"
           "#map passwd uidNumber objectSid\n"
           "#map passwd uid sAMAccountName\n"
           "\n"
           "#map group gidNumber objectSid\n"
           "#map group cn name\n";
}

int QxrLdapNode::init()
{
    // Must be loaded before defaultFileText reads it below.
    placeholderPassword_.load();
    std::string text;
    int read = readRegularFile(kFile, text);
    // Only a missing file gets the default: an unreadable one (no file, or too large to be one)
    // is the administrator's.
    if (read != 0 && errno == ENOENT) {
        text = defaultFileText();
        // Written with 0600 from creation on; a failure is only logged, and a failed reread then
        // leaves every value empty.
        if (writeWholeFileWithMode(kFile, text.data(), text.size(), kFileMode) != 0) {
            log_->log(3, kSource, 0, "Cannot write %s", kFile);
        }
        // The text holds the placeholder password; it is wiped before the buffer is reused by the
        // reread.
        cleanse(text);
        read = readRegularFile(kFile, text);
    }
    std::array<std::string, textCount> values;
    if (read == 0) {
        std::istringstream file(text);
        // Maps each file key to the slot in values with the same index as texts_.
        std::map<std::string, std::string*> targets;
        for (size_t i = 0; i < textCount; ++i) {
            targets[kTexts[i].key] = &values[i];
        }
        readConfigValues(file, targets, kSeparators, kCommentMark);
        cleanse(text);
    }
    // LdapEnabled reflects whether nslcd is running now, not whether it is enabled at boot.
    enabled_->setValue(systemctlIsActive("nslcd"));
    for (size_t i = 0; i < textCount; ++i) {
        // The property keeps its own copy; the local one is wiped at once.
        texts_[i]->setValue(values[i]);
        cleanse(values[i]);
    }
    return 0;
}

// The method takes no arguments (registered with 0) and returns applySettings' code as is.
Qx3ErrorCode QxrLdapNode::applySettingsMethod(ArgumentList&, char*, uint32_t)
{
    return applySettings();
}

Qx3ErrorCode QxrLdapNode::applySettings()
{
    std::array<std::string, textCount> values;
    // Checked over all fourteen values, so one bad value rejects the whole apply.
    bool oneLineEach = true;
    for (size_t i = 0; i < textCount; ++i) {
        texts_[i]->getValue(values[i]);
        // Each value is one line of a root daemon's file: a line break would add directives.
        oneLineEach = oneLineEach && !hasLineBreakOrNul(values[i]);
    }
    const auto forget = [&values] {
        for (auto& value : values) {
            cleanse(value);
        }
    };
    // Rejected before any file access, so the file and services stay as they were.
    if (values[kUri].empty() || values[kBase].empty() || !oneLineEach) {
        forget();
        return Qx3Error::invalidValue;
    }

    // The key/value pairs for the second pass; uri and base are always written.
    std::map<std::string, std::string> written{{"uri", values[kUri]}, {"base", values[kBase]}};
    std::vector<std::string> uncomment;
    std::vector<std::string> comment;
    // With a value, the key is uncommented and its value queued; without one, its line is only
    // commented and its value is not rewritten.
    const auto place = [&](size_t index, bool wanted) {
        if (wanted) {
            uncomment.emplace_back(kTexts[index].key);
            written[kTexts[index].key] = values[index];
        } else {
            comment.emplace_back(kTexts[index].key);
        }
    };
    // Example: BindDn "cn=admin" with BindPw empty puts binddn in uncomment and bindpw in comment;
    // an empty BindDn comments both, whatever BindPw holds.
    for (const size_t index : kOptional) {
        place(index, !values[index].empty());
        if (index == kBindDn) {
            // Without a bind DN the password is not written, whatever it holds.
            place(kBindPw, !values[kBindDn].empty() && !values[kBindPw].empty());
        }
    }
    // values can go now that its contents are copied into written, which is wiped after the second
    // pass.
    forget();

    std::ostringstream toggled;
    // Stays 2 only when the file cannot be read, which is then reported as notExists.
    int result = 2;
    if (std::string old; readRegularFile(kFile, old) == 0) {
        std::istringstream file(old);
        result = toggleConfigComments(file, toggled, uncomment, comment, kSeparators, kCommentMark);
        cleanse(old);
    }
    std::string text;
    if (result == 0) {
        // The text of the first pass is read again as the input of the second.
        std::string middle = toggled.str();
        std::istringstream in(middle);
        std::ostringstream out;
        result = replaceOrAppendConfigValues(in, out, written, kSeparators, kCommentMark);
        text = out.str();
        cleanse(middle);
    }
    for (auto& [key, value] : written) {
        cleanse(value);
    }
    // A failure of either pass counts as unreadable: the file is not written and no service is
    // touched.
    if (result != 0) {
        log_->log(3, kSource, 0, "Cannot read %s", kFile);
        return Qx3Error::notExists;
    }
    // Replaced whole: nslcd never reads half a file, and an existing file keeps its mode.
    const int saved = writeWholeFile(kFile, text, kFileMode);
    cleanse(text);
    if (saved != 0) {
        log_->log(3, kSource, 0, "Cannot write %s", kFile);
        return Qx3Error::internalError;
    }
    // Reached only after a successful write, so nslcd always starts or reloads on the new file.
    switchServices();
    return Qx3Error::success;
}

// Four cases by wanted and running. Both: reload nslcd. Wanted only: enable and start. Running
// only: disable and stop. Neither: nothing. sshd is reloaded whenever nslcd is wanted or was
// running.
void QxrLdapNode::switchServices()
{
    const bool active = systemctlIsActive("nslcd");
    const bool enabled = enabled_->value();
    if (enabled && active) {
        systemctlReload("nslcd");
    } else if (enabled) {
        systemctlEnable("nslcd");
        systemctlStart("nslcd");
    } else if (active) {
        systemctlDisable("nslcd");
        systemctlStop("nslcd");
    }
    if (enabled || active) {
        systemctlReload("sshd");
    }
}
