/*
 * Tests the node holding the Username, Password and Dot1xEnabled settings of
 * /etc/wpa_supplicant.conf under a temporary root, with a service stub recording each call made
 * for the wpa_supplicant service. Each test runs init to read or create the file, sets properties
 * through a padded text buffer and calls applySettings. It then compares the file's bytes and the
 * recorded service calls. applySettings rewrites the identity and password lines in place and
 * enables, starts, reloads, disables or stops the service by Dot1xEnabled and whether the service
 * is active.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "CommentPadding.hpp"
#include "FileDescriptor/RegularFile.hpp"
#include "RecordingLog.hpp"
#include "ServiceStub.hpp"
#include "TempRoot.hpp"
#include "network/QxrDot1xNode.hpp"

namespace {

using Calls = std::vector<std::string>;

// The file init writes when none exists; it has no final newline, while a rewrite ends every line,
// the last one included, with a newline.
const std::string defaultFile = "ctrl_interface=DIR=/var/run/wpa_supplicant GROUP=root\n"
                                "ap_scan=0\n"
                                "network={\n"
                                "    key_mgmt=IEEE8021X\n"
                                "    eap=MD5\n"
                                "    identity=\"user\"\n"
                                "    password=\"velkrand\"\n"
                                "    eapol_flags=0\n"
                                "}";

// Members are built in declaration order, so the root exists before the service stub and the log
// exists before the node that logs to it.
struct Dot1xNodeTest : testing::Test {
    TempRoot root;
    ServiceStub services{root};
    RecordingLog log;
    std::shared_ptr<QxrDot1xNode> node = std::make_shared<QxrDot1xNode>(&log);

    void SetUp() override { root.makeParent("/etc/wpa_supplicant.conf"); }
    Qx3ErrorCode set(const char* name, const std::string& value)
    {
        std::string text = value;
        // setProperty reads a full text buffer, so the value is padded with zero bytes to that
        // size and its true length is passed separately.
        text.resize(Property::textBufferSize);
        return node->setProperty(name, text.data(), static_cast<uint32_t>(value.size()), 0);
    }
    std::string get(const char* name)
    {
        char text[256] = {};
        EXPECT_EQ(node->getProperty(name)->toString(text, sizeof text), 0);
        return text;
    }
    Qx3ErrorCode apply()
    {
        char result[64] = {};
        return node->callMethod("applySettings", "", result, sizeof result);
    }
    std::string file() { return services.read("/etc/wpa_supplicant.conf"); }
};

TEST_F(Dot1xNodeTest, AFirstStartWritesThePrivateDefaultFileAndShowsItsValues)
{
    services.setActive("wpa_supplicant", true);
    ASSERT_EQ(node->init(), 0);
    EXPECT_EQ(file(), defaultFile);
    // Only the permission bits are compared: the file, which holds the password, must be readable
    // and writable by its owner alone.
    struct stat status {};
    ASSERT_EQ(stat(root.hostPath("/etc/wpa_supplicant.conf").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(get("Username"), "user");
    // The password is shown masked, while the other values read back as their text.
    EXPECT_EQ(get("Password"), "********");
    EXPECT_EQ(get("Dot1xEnabled"), "true");
}

TEST_F(Dot1xNodeTest, ApplyingReplacesTheTwoValuesKeepsTheRestAndSwitchesTheService)
{
    ASSERT_EQ(node->init(), 0);
    // Clears the calls init made, so only the calls of apply are compared below.
    services.take();
    EXPECT_EQ(set("Username", "alice"), 0);
    EXPECT_EQ(set("Password", "p w"), 0);
    EXPECT_EQ(set("Dot1xEnabled", "1"), 0);
    EXPECT_EQ(apply(), 0);
    // The rewrite adds the newline the default file lacks after its last brace; each replace swaps
    // exactly one quoted value, six and ten characters long, for the new one.
    std::string expected = defaultFile + "\n";
    expected.replace(expected.find("\"user\""), 6, "\"alice\"");
    expected.replace(expected.find("\"velkrand\""), 10, "\"p w\"");
    EXPECT_EQ(file(), expected);
    // Not running and enabled: the service is first asked whether it runs, then enabled and
    // started.
    EXPECT_EQ(services.take(), (Calls{"is-active --quiet wpa_supplicant", "enable --quiet wpa_supplicant",
                                      "start --quiet wpa_supplicant"}));

    // Running already: it reads the new file.
    services.setActive("wpa_supplicant", true);
    EXPECT_EQ(apply(), 0);
    EXPECT_EQ(services.take(), (Calls{"is-active --quiet wpa_supplicant", "reload --quiet wpa_supplicant"}));
    EXPECT_EQ(set("Dot1xEnabled", "0"), 0);
    EXPECT_EQ(apply(), 0);
    EXPECT_EQ(services.take(), (Calls{"is-active --quiet wpa_supplicant", "disable --quiet wpa_supplicant",
                                      "stop --quiet wpa_supplicant"}));

    // The values read back at the next start; the password with its blank.
    auto again = std::make_shared<QxrDot1xNode>(&log);
    ASSERT_EQ(again->init(), 0);
    std::string password;
    // getValue gives the plain value, so the quotes the file holds around p w are gone and its
    // blank is kept.
    std::static_pointer_cast<PropertyString>(again->getProperty("Password"))->getValue(password);
    EXPECT_EQ(password, "p w");
}

TEST_F(Dot1xNodeTest, ValuesWithLineBreaksAreRefusedAndTheFileStaysAsItWas)
{
    ASSERT_EQ(node->init(), 0);
    services.take();
    for (const char* property : {"Username", "Password"}) {
        SCOPED_TRACE(property);
        // A value with line breaks could close the network block and open another; apply refuses
        // it with 4, writes nothing and makes no service call.
        ASSERT_EQ(set(property, "x\n}\nnetwork={"), 0);
        EXPECT_EQ(apply(), 4);
        EXPECT_EQ(file(), defaultFile);
        EXPECT_EQ(services.take(), Calls{});
        // A valid value again, so the next property's apply fails only on its own value.
        ASSERT_EQ(set(property, "ok"), 0);
    }
}

TEST_F(Dot1xNodeTest, AnUnreadableFileAnswersTwoButTheServiceIsStillSwitched)
{
    ASSERT_EQ(node->init(), 0);
    ASSERT_EQ(std::remove(root.hostPath("/etc/wpa_supplicant.conf").c_str()), 0);
    root.makeParent("/etc/wpa_supplicant.conf/x"); // a directory: cannot be read as the file
    services.take();
    EXPECT_EQ(set("Dot1xEnabled", "1"), 0);
    // The read fails with 2, yet the service is switched just as for a readable file.
    EXPECT_EQ(apply(), 2);
    EXPECT_EQ(services.take(), (Calls{"is-active --quiet wpa_supplicant", "enable --quiet wpa_supplicant",
                                      "start --quiet wpa_supplicant"}));
}

TEST_F(Dot1xNodeTest, QuotesAndCommentedLinesReadAndWriteAsTheFileHasThem)
{
    root.writeFile("/etc/wpa_supplicant.conf",
                   "network={\n#   identity=\"old\"\n    password=\"\"x\"\"\n}\n");
    ASSERT_EQ(node->init(), 0);
    // The only identity line is commented out, so Username reads empty.
    EXPECT_EQ(get("Username"), "");
    std::string password;
    std::static_pointer_cast<PropertyString>(node->getProperty("Password"))->getValue(password);
    // Every quote at both ends is stripped, leaving x.
    EXPECT_EQ(password, "x");
    EXPECT_EQ(set("Username", "bob"), 0);
    EXPECT_EQ(set("Password", ""), 0);
    EXPECT_EQ(apply(), 0);
    // No identity line is added; the empty password is two quotes.
    EXPECT_EQ(file(), "network={\n#   identity=\"old\"\n    password=\"\"\n}\n");
}

TEST_F(Dot1xNodeTest, ValuesHoldingTheCommentMarkAreClearedLikeAnyOther)
{
    ASSERT_EQ(node->init(), 0);
    // Values of marks alone too: the file's values are quoted, never commented out.
    for (const std::string value : {"ad#min", "pa#ss", "#", "##", "# #"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(set("Username", value), 0);
        EXPECT_EQ(set("Password", value), 0);
        EXPECT_EQ(apply(), 0);
        EXPECT_NE(file().find("    identity=\"" + value + "\"\n    password=\"" + value + "\"\n"),
                  std::string::npos)
            << file();
        EXPECT_EQ(set("Username", ""), 0);
        EXPECT_EQ(set("Password", ""), 0);
        EXPECT_EQ(apply(), 0);
        EXPECT_NE(file().find("    identity=\"\"\n    password=\"\"\n"), std::string::npos) << file();

        // A fresh node reads the cleared file; both strings start as x, so the test sees getValue
        // overwrite them with empty values.
        auto again = std::make_shared<QxrDot1xNode>(&log);
        ASSERT_EQ(again->init(), 0);
        std::string username = "x";
        std::string password = "x";
        std::static_pointer_cast<PropertyString>(again->getProperty("Username"))->getValue(username);
        std::static_pointer_cast<PropertyString>(again->getProperty("Password"))->getValue(password);
        EXPECT_EQ(username, "");
        EXPECT_EQ(password, "");
    }
}

// A wpa_supplicant.conf of exactly 1 MiB, the most the device reads, was rewritten a few bytes
// longer: the next apply could not read it and after a restart Username and Password were empty.
// A rewrite past the bound now answers the failed write and leaves the file as it was (the
// service is switched all the same, as for a file that cannot be read); one that stays within it
// is written, up to the bound itself.
TEST_F(Dot1xNodeTest, ARewritePastTheReadersBoundIsNotWrittenMendsWritingAFileTheDeviceCannotReadBack)
{
    // A file holding just the two values, padded with comment lines to each case's size.
    const std::string head = "network={\n    identity=\"user\"\n    password=\"pw\"\n}\n";
    const struct {
        const char* name;
        size_t size;
        const char* username;
        // 10 when the rewrite would pass maximumReadFileSize, else 0; e.g. user to user.name adds
        // five bytes, so a file at the bound fails and one five bytes under reaches it exactly.
        Qx3ErrorCode result;
    } cases[] = {
        {"1 MiB, the apply lengthens it", maximumReadFileSize, "user.name", 10},
        {"1 MiB, the apply lengthens it by a byte", maximumReadFileSize, "users", 10},
        {"1 MiB, the apply keeps its length", maximumReadFileSize, "anna", 0},
        {"just under 1 MiB, the apply fills it up to the bound", maximumReadFileSize - 5, "user.name", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = paddedWithComments(head, c.size);
        ASSERT_EQ(before.size(), c.size);
        root.writeFile("/etc/wpa_supplicant.conf", before);
        // init runs again on the same node for each case, reading the file just written.
        ASSERT_EQ(node->init(), 0);
        ASSERT_EQ(get("Username"), "user");
        services.take();

        ASSERT_EQ(set("Username", c.username), 0);
        EXPECT_EQ(apply(), c.result);
        const std::string after = file();
        if (c.result == 0) {
            std::string expected = before;
            expected.replace(expected.find("\"user\""), 6, std::string("\"") + c.username + "\"");
            EXPECT_TRUE(after == expected) << after.size() << " bytes";
            EXPECT_LE(after.size(), maximumReadFileSize);
        } else {
            EXPECT_TRUE(after == before) << after.size() << " bytes";
        }
        // apply's only service call is is-active, whether or not the write happened.
        EXPECT_EQ(services.take(), Calls{"is-active --quiet wpa_supplicant"});

        // The file still reads: at the next start, and for the next apply.
        auto again = std::make_shared<QxrDot1xNode>(&log);
        ASSERT_EQ(again->init(), 0);
        std::string username;
        std::string password;
        std::static_pointer_cast<PropertyString>(again->getProperty("Username"))->getValue(username);
        std::static_pointer_cast<PropertyString>(again->getProperty("Password"))->getValue(password);
        EXPECT_EQ(username, c.result == 0 ? c.username : "user");
        EXPECT_EQ(password, "pw");
        // Setting the name back to user must restore the original bytes, which shows the file
        // stayed within the bound and still reads.
        ASSERT_EQ(set("Username", "user"), 0);
        EXPECT_EQ(apply(), 0);
        EXPECT_TRUE(file() == before) << file().size() << " bytes";
    }
}

TEST(StripQuotesTest, QuotesGoFromBothEndsOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"user\"", "user"}, {"\"\"a\"b\"\"", "a\"b"}, {"\"\"\"", ""}, {"", ""}, {"plain", "plain"}};
    for (const auto& c : cases) {
        std::string text = c.in;
        stripQuotes(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

} // namespace
