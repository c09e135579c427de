/*
 * Drives QxrLdapNode against a temporary root and a stub that records each service command as
 * text. init reads /etc/nslcd.conf, or writes a default one when there is none. Properties are set
 * and read as text, and the applySettings method rewrites the file and then enables, starts, stops
 * or reloads services. The tests compare the file byte for byte, its mode and the recorded
 * commands, and restart the node to see what it reads back. Values that would break the file, and
 * rewrites past the size the node can read, leave file and services as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "CertificateFixture.hpp"
#include "CommentPadding.hpp"
#include "FileDescriptor/RegularFile.hpp"
#include "ServiceStub.hpp"
#include "TempRoot.hpp"
#include "network/QxrLdapNode.hpp"

namespace {

using Calls = std::vector<std::string>;

const std::string defaultFile = "# generated NSLCD config, do not modify!\n"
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
                                "#bindpw mulcot\n"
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

// The default file after an apply that changed no value: the same lines without the empty ones.
std::string withoutEmptyLines(const std::string& text)
{
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        // On an empty line find returns from itself, so that line is skipped; any other line is
        // copied with its newline.
        if (end != from) {
            out.append(text, from, end - from + 1);
        }
        from = end + 1;
    }
    return out;
}

std::string replaced(std::string text, const std::string& line, const std::string& with)
{
    // Matching the line with its newline makes the match end at a line end. Only the line's text
    // is replaced, so the newline stays. A missing line fails the test and leaves the text
    // unchanged.
    const size_t at = text.find(line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) {
        text.replace(at, line.size(), with);
    }
    return text;
}

struct LdapNodeTest : testing::Test {
    TempRoot root;
    // The stub records each service command as a string and returns them from take(), which the
    // tests also call to drop earlier commands.
    ServiceStub services{root};
    std::shared_ptr<QxrLdapNode> node = std::make_shared<QxrLdapNode>();

    void SetUp() override { root.makeParent("/etc/nslcd.conf"); }
    Qx3ErrorCode set(const char* name, const std::string& value)
    {
        std::string text = value;
        // The buffer is padded with NULs to Property::textBufferSize while the length passed stays
        // the value's own, for example 6 for "s3cr3t".
        text.resize(Property::textBufferSize);
        return node->setProperty(name, text.data(), static_cast<uint32_t>(value.size()), 0);
    }
    std::string get(const char* name)
    {
        char text[Property::textBufferSize] = {};
        EXPECT_EQ(node->getProperty(name)->toString(text, sizeof text), 0u);
        return text;
    }
    Qx3ErrorCode apply()
    {
        char result[64] = {};
        return node->callMethod("applySettings", "", result, sizeof result);
    }
    std::string file() { return certificates::readFile(root, "/etc/nslcd.conf"); }
};

TEST_F(LdapNodeTest, AFirstStartWritesTheDefaultFileAndShowsItsValues)
{
    ASSERT_EQ(node->init(), 0);
    EXPECT_EQ(file(), defaultFile);
    // A file written from scratch gets mode 0600; an existing file keeps its mode, as the next
    // test shows.
    EXPECT_EQ(certificates::modeOf(root, "/etc/nslcd.conf"), 0600);
    EXPECT_EQ(get("Uri"), "ldap://");
    EXPECT_EQ(get("Base"), "dc=local");
    // These keys sit only on commented lines in the default file, so they show as empty, not as
    // the values behind the mark.
    for (const char* empty :
         {"BasePasswd", "BaseGroup", "BindDn", "BindPw", "FilterPasswd", "MapPasswdGecos", "MapPasswdUid",
          "MapPasswdUidNumber", "MapPasswdGidNumber", "FilterGroup", "MapGroupGidNumber", "MapGroupCn"}) {
        EXPECT_EQ(get(empty), "") << empty;
    }
    EXPECT_EQ(get("LdapEnabled"), "false");
    // The only command at init is the probe of the unit; it finds the unit inactive, so
    // LdapEnabled reads false.
    EXPECT_EQ(services.take(), Calls{"is-active --quiet nslcd"});

    // An existing file is read as it is, never replaced by the default.
    services.setActive("nslcd", true);
    root.writeFile("/etc/nslcd.conf",
                   "uri ldaps://dir\nbase dc=x\nbase passwd ou=people\nmap passwd uid cn\n");
    auto again = std::make_shared<QxrLdapNode>();
    ASSERT_EQ(again->init(), 0);
    char text[64] = {};
    // "base passwd" fills BasePasswd while plain "base" fills Base. A key with no line in the
    // file, such as MapPasswdUidNumber, is empty.
    again->getProperty("BasePasswd")->toString(text, sizeof text);
    EXPECT_STREQ(text, "ou=people");
    again->getProperty("MapPasswdUidNumber")->toString(text, sizeof text);
    EXPECT_STREQ(text, "");
    again->getProperty("LdapEnabled")->toString(text, sizeof text);
    EXPECT_STREQ(text, "true");
    EXPECT_EQ(file(), "uri ldaps://dir\nbase dc=x\nbase passwd ou=people\nmap passwd uid cn\n");
}

TEST_F(LdapNodeTest, ApplyUncommentsSetKeysCommentsEmptyOnesAndKeepsTheFilesMode)
{
    ASSERT_EQ(node->init(), 0);
    ::chmod(root.hostPath("/etc/nslcd.conf").c_str(), 0640);
    ASSERT_EQ(set("BindDn", "cn=reader,dc=local"), 0u);
    ASSERT_EQ(set("BindPw", "s3cr3t"), 0u);
    ASSERT_EQ(set("FilterPasswd", "(objectClass=user)"), 0u);
    // A set password reads back masked as six asterisks.
    EXPECT_EQ(get("BindPw"), "******");
    ASSERT_EQ(apply(), 0u);
    // After an apply the empty lines are gone, and each set key's commented line becomes an active
    // line with the new value, in place.
    std::string expected = withoutEmptyLines(defaultFile);
    expected = replaced(expected, "#binddn dc=local", "binddn cn=reader,dc=local");
    expected = replaced(expected, "#bindpw mulcot", "bindpw s3cr3t");
    expected = replaced(expected, "#filter passwd ()", "filter passwd (objectClass=user)");
    EXPECT_EQ(file(), expected);
    EXPECT_EQ(certificates::modeOf(root, "/etc/nslcd.conf"), 0640);

    // Cleared again: the lines go back to comments that keep their last value.
    ASSERT_EQ(set("FilterPasswd", ""), 0u);
    ASSERT_EQ(set("BindDn", ""), 0u);
    ASSERT_EQ(apply(), 0u);
    expected = replaced(expected, "binddn cn=reader,dc=local", "#binddn cn=reader,dc=local");
    expected = replaced(expected, "bindpw s3cr3t", "#bindpw s3cr3t");
    expected = replaced(expected, "filter passwd (objectClass=user)", "#filter passwd (objectClass=user)");
    EXPECT_EQ(file(), expected);

    // A bind DN without a password leaves the password line a comment.
    ASSERT_EQ(set("BindDn", "cn=anon"), 0u);
    ASSERT_EQ(set("BindPw", ""), 0u);
    // BindPw is empty again, so only the binddn line turns active; bindpw stays commented with
    // s3cr3t.
    ASSERT_EQ(apply(), 0u);
    expected = replaced(expected, "#binddn cn=reader,dc=local", "binddn cn=anon");
    EXPECT_EQ(file(), expected);
}

// A value holding the comment mark, or made of marks alone, stayed active once cleared: the
// comment pass took a line with a mark anywhere for a comment, and one whose value is only marks
// for no key's line. Each row is set, applied, cleared and applied again on the same file.
TEST_F(LdapNodeTest, ClearedCredentialsHoldingTheCommentMarkAreCommentedOutMendsThemStayingActive)
{
    ASSERT_EQ(node->init(), 0);
    const struct {
        const char* bindDn;
        const char* bindPw;
    } rows[] = {{"cn=admin#x", "pa#ss"}, {"#", "#"}, {"##", "##"}, {"# #", "# #"}, {"#", "# #"}};
    std::string expected = withoutEmptyLines(defaultFile);
    // These hold the value behind each commented line, starting from the default file's. Each row
    // finds its commented lines by them, so they must be updated after the clear for the next
    // row's lookup to match.
    std::string lastDn = "dc=local";
    std::string lastPw = "mulcot";
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.bindDn) + " / " + row.bindPw);
        ASSERT_EQ(set("BindDn", row.bindDn), 0u);
        ASSERT_EQ(set("BindPw", row.bindPw), 0u);
        ASSERT_EQ(apply(), 0u);
        expected = replaced(expected, "#binddn " + lastDn, std::string("binddn ") + row.bindDn);
        expected = replaced(expected, "#bindpw " + lastPw, std::string("bindpw ") + row.bindPw);
        EXPECT_EQ(file(), expected);

        ASSERT_EQ(set("BindDn", ""), 0u);
        ASSERT_EQ(set("BindPw", ""), 0u);
        ASSERT_EQ(apply(), 0u);
        lastDn = row.bindDn;
        lastPw = row.bindPw;
        expected = replaced(expected, "binddn " + lastDn, "#binddn " + lastDn);
        expected = replaced(expected, "bindpw " + lastPw, "#bindpw " + lastPw);
        EXPECT_EQ(file(), expected);

        // After a restart the removed credentials are gone from the node too.
        auto again = std::make_shared<QxrLdapNode>();
        ASSERT_EQ(again->init(), 0);
        for (const char* name : {"BindDn", "BindPw"}) {
            char text[64] = {};
            again->getProperty(name)->toString(text, sizeof text);
            EXPECT_STREQ(text, "") << name;
        }
    }
}

TEST_F(LdapNodeTest, KeysWhoseLinesAreGoneAreAppended)
{
    root.writeFile("/etc/nslcd.conf", "uri ldap://\nbase dc=local\n");
    ASSERT_EQ(node->init(), 0);
    ASSERT_EQ(set("MapGroupCn", "name"), 0u);
    ASSERT_EQ(set("BasePasswd", "ou=people"), 0u);
    ASSERT_EQ(apply(), 0u);
    // Only the two set keys are appended, each as key, tab, value. base passwd comes before map
    // group cn although it was set later, so the order is the node's own, not the order of
    // setting.
    EXPECT_EQ(file(), "uri ldap://\nbase dc=local\nbase passwd\tou=people\nmap group cn\tname\n");
}

TEST_F(LdapNodeTest, RefusedValuesLeaveFileAndServicesAlone)
{
    ASSERT_EQ(node->init(), 0);
    ASSERT_EQ(set("LdapEnabled", "1"), 0u);
    services.take();
    // An empty Uri or Base answers 4, and so does a CR, LF or NUL inside any value. A newline
    // would add a line of its own, such as "uid nobody", to the file.
    const struct {
        const char* property;
        std::string value;
        Qx3ErrorCode result;
    } cases[] = {
        {"Uri", "", 4},
        {"Base", "", 4},
        {"Base", "dc=x\nuid nobody", 4},
        {"BindDn", "cn=a\rb", 4},
        {"BindPw", "pw\nssl no", 4},
        {"MapGroupCn", std::string("cn\0x", 4), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        auto fresh = std::make_shared<QxrLdapNode>();
        ASSERT_EQ(fresh->init(), 0);
        // This drops init's probe of the unit, so that only commands from the apply are compared.
        services.take();
        // The value goes straight onto the string property rather than through set(), so the
        // refusal comes from applySettings. The cast fails the case if the property is no
        // PropertyString.
        auto* text = dynamic_cast<PropertyString*>(fresh->getProperty(c.property).get());
        ASSERT_NE(text, nullptr);
        text->setValue(c.value);
        char result[16] = {};
        EXPECT_EQ(fresh->callMethod("applySettings", "", result, sizeof result), c.result);
        EXPECT_EQ(file(), defaultFile);
        EXPECT_EQ(services.take(), Calls{});
    }

    ::unlink(root.hostPath("/etc/nslcd.conf").c_str());
    // With the file removed the apply answers 2 and does not create the file again.
    EXPECT_EQ(apply(), 2u);
    EXPECT_FALSE(certificates::exists(root, "/etc/nslcd.conf"));
    EXPECT_EQ(services.take(), Calls{});
}

// An nslcd.conf of exactly 1 MiB, the most the device reads, was rewritten a few bytes longer: the
// apply answered success, the next one could not read the file (2), and after a restart Uri was
// empty. A rewrite past the bound now answers the failed write, leaving file and services as they
// were; one that stays within it is written, up to the bound itself.
TEST_F(LdapNodeTest, ARewritePastTheReadersBoundIsNotWrittenMendsWritingAFileTheDeviceCannotReadBack)
{
    const std::string head = "uri ldap://old\nbase dc=local\n";
    const struct {
        const char* name;
        size_t size;
        const char* uri;
        Qx3ErrorCode result;
    } cases[] = {
        {"1 MiB, the apply lengthens it", maximumReadFileSize, "ldap://directory", 10},
        {"1 MiB, the apply lengthens it by a byte", maximumReadFileSize, "ldap://olds", 10},
        {"1 MiB, the apply keeps its length", maximumReadFileSize, "ldap://new", 0},
        {"just under 1 MiB, the apply fills it up to the bound", maximumReadFileSize - 6, "ldap://directory",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = paddedWithComments(head, c.size);
        ASSERT_EQ(before.size(), c.size);
        root.writeFile("/etc/nslcd.conf", before);
        ASSERT_EQ(node->init(), 0);
        ASSERT_EQ(get("Uri"), "ldap://old");
        services.take();

        ASSERT_EQ(set("Uri", c.uri), 0u);
        EXPECT_EQ(apply(), c.result);
        const std::string after = file();
        if (c.result == 0) {
            EXPECT_TRUE(after == replaced(before, "uri ldap://old", std::string("uri ") + c.uri))
                << after.size() << " bytes";
            EXPECT_LE(after.size(), maximumReadFileSize);
            EXPECT_EQ(services.take(), Calls{"is-active --quiet nslcd"});
        } else {
            EXPECT_TRUE(after == before) << after.size() << " bytes";
            EXPECT_EQ(services.take(), Calls{});
        }

        // The file still reads: at the next start, and for the next apply.
        auto again = std::make_shared<QxrLdapNode>();
        ASSERT_EQ(again->init(), 0);
        char text[64] = {};
        again->getProperty("Uri")->toString(text, sizeof text);
        EXPECT_STREQ(text, c.result == 0 ? c.uri : "ldap://old");
        ASSERT_EQ(set("Uri", "ldap://old"), 0u);
        EXPECT_EQ(apply(), 0u);
        // Setting the old uri back must give back the first file byte for byte, so the apply kept
        // every padding line.
        EXPECT_TRUE(file() == before) << file().size() << " bytes";
    }
}

TEST_F(LdapNodeTest, TheServicesFollowTheSwitchAndTheUnitsState)
{
    // Each row gives the switch, the unit's state and the expected commands. Turning the switch on
    // enables and starts an inactive nslcd, turning it off disables and stops an active one, and
    // an active unit left on is reloaded. Every row but the off and inactive one also reloads
    // sshd.
    const struct {
        bool enabled;
        bool active;
        Calls calls;
    } cases[] = {
        {true, true, {"is-active --quiet nslcd", "reload --quiet nslcd", "reload --quiet sshd"}},
        {true,
         false,
         {"is-active --quiet nslcd", "enable --quiet nslcd", "start --quiet nslcd", "reload --quiet sshd"}},
        {false,
         true,
         {"is-active --quiet nslcd", "disable --quiet nslcd", "stop --quiet nslcd", "reload --quiet sshd"}},
        {false, false, {"is-active --quiet nslcd"}},
    };
    ASSERT_EQ(node->init(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + std::to_string(c.active));
        services.setActive("nslcd", c.active);
        ASSERT_EQ(set("LdapEnabled", c.enabled ? "1" : "0"), 0u);
        services.take();
        EXPECT_EQ(apply(), 0u);
        EXPECT_EQ(services.take(), c.calls);
        // "1" and "0" are accepted and read back as true and false.
        EXPECT_EQ(get("LdapEnabled"), c.enabled ? "true" : "false");
    }
}

} // namespace
