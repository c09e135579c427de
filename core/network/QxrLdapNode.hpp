#pragma once

#include <array>
#include <memory>
#include <string>

#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/Qx3Node.hpp"
#include "nodes/StoredSecret.hpp"

class Log;

// /MANAGEMENT/NETWORK/SECURITY/LDAP: the system's LDAP name service nslcd. The file
// /etc/nslcd.conf and the unit's state are the only store: init reads them, applySettings
// rewrites the file's values (uncommenting the keys that have one, commenting those that are
// empty), switches nslcd and reloads sshd.
//
// init runs on the main thread, applySettings on the command processor's thread; values are
// guarded by their properties' locks.
class QxrLdapNode : public Qx3Node {
public:
    static constexpr size_t textCount = 14;

    // log: null is the core log.
    explicit QxrLdapNode(Log* log = nullptr);
    ~QxrLdapNode() override;

    // Writes the default file (mode 0600) when there is none, then reads the values and
    // whether nslcd is active. Always 0.
    int init();

    // 0; 4 Uri or Base empty, or a value with CR, LF or NUL (nothing changes then); 2 the file
    // cannot be read (nothing changes); 10 it cannot be written (services untouched).
    Qx3ErrorCode applySettings();

    // The default file, with the stored placeholder password.
    std::string defaultFileText();

private:
    Qx3ErrorCode applySettingsMethod(ArgumentList& arguments, char* result, uint32_t resultSize);
    void switchServices();

    Log* log_;
    std::shared_ptr<ObjectMethod<QxrLdapNode>> applySettings_;
    std::shared_ptr<PropertyBool> enabled_;
    // In the order Uri, Base, BasePasswd, BaseGroup, BindDn, BindPw, FilterPasswd,
    // MapPasswdGecos, MapPasswdUid, MapPasswdUidNumber, MapPasswdGidNumber, FilterGroup,
    // MapGroupGidNumber, MapGroupCn.
    std::array<std::shared_ptr<PropertyString>, textCount> texts_;
    StoredSecret placeholderPassword_;
};
