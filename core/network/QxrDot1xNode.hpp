#pragma once

#include <memory>
#include <string>

#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/Qx3Node.hpp"
#include "nodes/StoredSecret.hpp"

class Log;

// /MANAGEMENT/NETWORK/SECURITY/DOT1X: 802.1X port authentication by the system's
// wpa_supplicant with EAP-MD5. The file /etc/wpa_supplicant.conf and the unit's state are the
// only store: the node reads them at init and changes them only in applySettings, which
// replaces the identity and password values and leaves every other line as it is.
//
// init runs on the main thread, applySettings on the command processor's thread; values are
// guarded by their properties' locks.
class QxrDot1xNode : public Qx3Node {
public:
    // log: null is the core log.
    explicit QxrDot1xNode(Log* log = nullptr);
    ~QxrDot1xNode() override;

    // Creates the default file when there is none (mode 0600: it holds a password), then
    // reads the values and the unit's state. Always 0.
    int init();

    // 0; 4 for a user name or password with CR, LF or NUL (nothing changes then); 2 when the
    // file cannot be read, 10 when it cannot be written (the service is still switched).
    Qx3ErrorCode applySettings();
    Qx3ErrorCode writeSettings();
    Qx3ErrorCode applyService();

    // The file's text when it is missing, with the stored placeholder password.
    std::string defaultFileText();

private:
    Qx3ErrorCode applySettingsMethod(ArgumentList& arguments, char* result, uint32_t resultSize);

    Log* log_;
    std::shared_ptr<ObjectMethod<QxrDot1xNode>> applySettings_;
    std::shared_ptr<PropertyBool> enabled_;
    std::shared_ptr<PropertyString> username_;
    std::shared_ptr<PropertySecretText> password_;
    StoredSecret placeholderPassword_;
};

// Removes every double quote at the start of text, then every one at its end.
void stripQuotes(std::string& text);
