/*
 * Tests the lighttpd snippet built for a common name. createWebServerConfig fills a template with
 * the host name and the paths of the certificate, key and CA certificate in the store directory,
 * then writes it as 10-<common name>.conf under /etc/lighttpd/configs. isWebServerConfigured and
 * removeWebServerConfig look that snippet up by the same name. Most cases build their own TempRoot
 * and lay out the template, certificate files and directories before the call.
 */
#include "network/WebServerConfig.hpp"

#include <gtest/gtest.h>

#include <string>

#include "CertificateFixture.hpp"
#include "TempRoot.hpp"

namespace {

using certificates::exists;
using certificates::readFile;

// This is the store directory of "my-host.lan": when createWebServerConfig gets only the common
// name, the certificate paths in the snippet lie under MY_HOST_LAN.
constexpr const char* kDirectory = "/etc/ssl/certificates/MY_HOST_LAN/";
constexpr const char* kSnippet = "/etc/lighttpd/configs/10-my-host.lan.conf";

struct WebServerConfigTest : testing::Test {
    TempRoot root;
    void SetUp() override { root.makeParent("/etc/lighttpd/configs/x"); }
    void withFiles(bool certificate, bool key, bool caCertificate)
    {
        root.makeParent(std::string(kDirectory) + "x");
        const struct {
            bool wanted;
            const char* name;
        } files[] = {{certificate, "crt.pem"}, {key, "key.pem"}, {caCertificate, "ca_cert.pem"}};
        for (const auto& file : files) {
            if (file.wanted) {
                root.writeFile(std::string(kDirectory) + file.name, "pem");
            }
        }
    }
};

TEST_F(WebServerConfigTest, EachLineGetsTheFirstPlaceholderItHoldsFilledIn)
{
    const std::string certificate = std::string(kDirectory) + "crt.pem";
    const std::string key = std::string(kDirectory) + "key.pem";
    const std::string ca = std::string(kDirectory) + "ca_cert.pem";
    // Per line only one kind of placeholder is filled, at every occurrence: HOSTNAME before
    // HOST_CERT, and HOST_CERT before HOST_KEY, whatever their place in the line. A missing CA
    // certificate empties the HOST_CACERT line but keeps it as an empty line, and a last line
    // without its newline gets one.
    const struct {
        const char* what;
        std::string templateText;
        bool caPresent;
        std::string snippet;
    } cases[] = {
        {"no placeholders, last line without its end", "a\n\nb", false, "a\n\nb\n"},
        {"host name twice", "host HOSTNAME is HOSTNAME\n", false, "host my-host.lan is my-host.lan\n"},
        {"certificate and key on one line", "HOST_CERT HOST_KEY\n", false, certificate + " HOST_KEY\n"},
        {"host name before the others", "HOST_KEY HOSTNAME HOST_CERT\n", false,
         "HOST_KEY my-host.lan HOST_CERT\n"},
        {"key alone", "k=HOST_KEY;HOST_KEY\n", false, "k=" + key + ";" + key + "\n"},
        {"CA certificate missing", "a\nca=HOST_CACERT\nb\n", false, "a\n\nb\n"},
        {"CA certificate present", "ca=HOST_CACERT\n", true, "ca=" + ca + "\n"},
        {"dollar signs and carriage returns kept", "$HTTP[\"x\"] $1 HOSTNAME\r\n", false,
         "$HTTP[\"x\"] $1 my-host.lan\r\n"},
        {"empty template", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot fresh;
        fresh.makeParent("/etc/lighttpd/configs/x");
        fresh.writeFile(webServerConfigTemplate, c.templateText);
        fresh.writeFile(certificate, "pem");
        fresh.writeFile(key, "pem");
        if (c.caPresent) {
            fresh.writeFile(ca, "pem");
        }
        EXPECT_EQ(createWebServerConfig("my-host.lan"), 0);
        EXPECT_EQ(readFile(fresh, kSnippet), c.snippet);
        EXPECT_TRUE(isWebServerConfigured("my-host.lan"));
    }
}

TEST_F(WebServerConfigTest, FailuresLeaveNoSnippet)
{
    const std::string full = "HOSTNAME\nHOST_CERT\nHOST_KEY\nHOST_CACERT\n";
    // A certificate or key that the template names but that is missing answers 2. A missing
    // template or snippet directory answers 10, and a common name that is no host name answers 4.
    // A key the template never names is not needed.
    const struct {
        const char* what;
        const char* templateText; // null: no template
        bool certificate;
        bool key;
        bool configDirectory;
        std::string commonName;
        int result;
    } cases[] = {
        {"certificate missing", full.c_str(), false, true, true, "my-host.lan", 2},
        {"key missing", full.c_str(), true, false, true, "my-host.lan", 2},
        {"key missing but never named", "HOST_CERT\n", true, false, true, "my-host.lan", 0},
        {"no template", nullptr, true, true, true, "my-host.lan", 10},
        {"no snippet directory", full.c_str(), true, true, false, "my-host.lan", 10},
        {"common name with a slash", full.c_str(), true, true, true, "../../x", 4},
        {"common name with a dollar", full.c_str(), true, true, true, "a$&b", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot fresh;
        if (c.configDirectory) {
            fresh.makeParent("/etc/lighttpd/configs/x");
        }
        if (c.templateText != nullptr) {
            fresh.writeFile(webServerConfigTemplate, c.templateText);
        }
        fresh.makeParent(std::string(kDirectory) + "x");
        if (c.certificate) {
            fresh.writeFile(std::string(kDirectory) + "crt.pem", "pem");
        }
        if (c.key) {
            fresh.writeFile(std::string(kDirectory) + "key.pem", "pem");
        }
        EXPECT_EQ(createWebServerConfig(c.commonName, "MY_HOST_LAN"), c.result);
        // On every failure neither the file check nor isWebServerConfigured finds a snippet.
        EXPECT_EQ(exists(fresh, kSnippet), c.result == 0);
        EXPECT_EQ(isWebServerConfigured("my-host.lan"), c.result == 0);
    }
}

TEST_F(WebServerConfigTest, TheSnippetIsNamedAfterTheCommonNameAndRemovedAgain)
{
    EXPECT_EQ(webServerConfigFileName("my-host.lan"), "10-my-host.lan.conf");
    root.writeFile(webServerConfigTemplate, "HOST_CERT\n");
    withFiles(true, true, false);
    ASSERT_EQ(createWebServerConfig("my-host.lan"), 0);
    EXPECT_EQ(readFile(root, kSnippet), std::string(kDirectory) + "crt.pem\n");
    // The snippet holds the filled template and gets mode 0644.
    EXPECT_EQ(certificates::modeOf(root, kSnippet), 0644);

    EXPECT_EQ(removeWebServerConfig("my-host.lan"), 0);
    EXPECT_FALSE(isWebServerConfigured("my-host.lan"));
    EXPECT_EQ(removeWebServerConfig("my-host.lan"), 0); // none left is no failure
    // A common name with a path in it answers 4.
    EXPECT_EQ(removeWebServerConfig("../x"), 4);

    // A snippet some other way named after a bad common name is never taken as ours.
    root.writeFile("/etc/lighttpd/configs/10-a_b.conf", "x");
    // a_b fails isHostName because of its underscore, so the check refuses it even though
    // 10-a_b.conf exists.
    EXPECT_FALSE(isWebServerConfigured("a_b"));
}

} // namespace
