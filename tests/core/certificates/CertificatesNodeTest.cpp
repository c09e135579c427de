#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <string>
#include <vector>

#include "CertificateFixture.hpp"
#include "FileSizeLimit.hpp"
#include "RecordingLog.hpp"
#include "ServiceStub.hpp"
#include "TempRoot.hpp"
#include "network/QxrCertificatesNode.hpp"
#include "network/QxrX509ItemNodes.hpp"
#include "network/WebServerConfig.hpp"

namespace {

using certificates::exists;
using certificates::modeOf;
using certificates::readFile;
using certificates::testKey;
using Calls = std::vector<std::string>;

constexpr const char* kStore = "/etc/ssl/certificates/";
constexpr const char* kFields[] = {"CommonName",   "CountryName",      "StateOrProvinceName",
                                   "LocalityName", "OrganizationName", "OrganizationalUnitName",
                                   "EmailAddress"};

std::string path(const std::string& directory, const char* file = "")
{
    return kStore + directory + "/" + file;
}

struct CertificatesNodeTest : testing::Test {
    TempRoot root;
    ServiceStub services{root};
    RecordingLog log;
    std::shared_ptr<QxrCertificatesNode> node = std::make_shared<QxrCertificatesNode>(&log);

    void SetUp() override
    {
        root.makeParent(path("x"));
        root.makeParent("/etc/lighttpd/configs/x");
        root.writeFile(webServerConfigTemplate, "HOSTNAME\nHOST_CERT\nHOST_KEY\nca HOST_CACERT\n");
    }

    Qx3ErrorCode set(Qx3Node& on, const char* name, const std::string& value)
    {
        std::string text = value;
        text.resize(Property::textBufferSize);
        return on.setProperty(name, text.data(), static_cast<uint32_t>(value.size()), 0);
    }
    std::string get(Qx3Node& on, const char* name)
    {
        char text[Property::textBufferSize] = {};
        EXPECT_EQ(on.getProperty(name)->toString(text, sizeof text), 0u) << name;
        return text;
    }
    Qx3ErrorCode call(Qx3Node& on, const char* method, const char* argumentText = "")
    {
        char result[64] = {};
        return on.callMethod(method, argumentText, result, sizeof result);
    }
    std::shared_ptr<Qx3Node> item(const char* directory, const char* name)
    {
        std::shared_ptr<Qx3Node> shown = node->getChild(directory);
        return shown ? shown->getChild(name) : nullptr;
    }
    std::vector<std::string> children(Qx3Node& of)
    {
        NameList names;
        of.listChildren(names, true);
        std::vector<std::string> list;
        for (uint32_t i = 0; i < names.count(); ++i) {
            list.emplace_back(names.at(i));
        }
        return list;
    }
    // What a new start would show of the store: directory nodes and their items.
    std::vector<std::string> loadedAfterRestart()
    {
        auto fresh = std::make_shared<QxrCertificatesNode>(&log);
        EXPECT_EQ(fresh->init(testKey()), 0);
        std::vector<std::string> shown;
        for (const std::string& directory : children(*fresh)) {
            for (const std::string& name : children(*fresh->getChild(directory.c_str()))) {
                shown.push_back(directory + "/" + name);
            }
        }
        return shown;
    }
    Qx3ErrorCode makeRequest(const std::string& commonName)
    {
        EXPECT_EQ(set(*node, "CommonName", commonName), 0u);
        return call(*node, "creteCsr");
    }
    // A directory made by hand, as another program or an update would leave it.
    void writeDirectory(const std::string& name, bool request, const std::string& certificateName)
    {
        root.writeFile(path(name, "key.pem"), certificates::keyPem(testKey()->get()));
        if (request) {
            QxrX509Request made(testKey());
            made.setCommonName("my-host.lan");
            ASSERT_TRUE(made.save(path(name, "csr.pem")));
        }
        if (!certificateName.empty()) {
            root.writeFile(path(name, "crt.pem"),
                           certificates::certificatePem(certificateName, testKey()->get()));
        }
    }
};

TEST_F(CertificatesNodeTest, CreteCsrRefusesBadNamesAndFieldsAndChangesNothing)
{
    ASSERT_EQ(node->init(testKey()), 0);
    const struct {
        std::string commonName;
        const char* country;
        Qx3ErrorCode result;
    } cases[] = {
        {"", "", 4},
        {"my_host.lan", "", 4},
        {"-host.lan", "", 4},
        {"host.lan-", "", 4},
        {".host.lan", "", 4},
        {"host.lan.", "", 4},
        {"my..lan", "", 4},
        {"a-.lan", "", 4},
        {std::string(64, 'a'), "", 4},                              // one label too long
        {std::string(40, 'a') + "." + std::string(30, 'b'), "", 4}, // valid labels, 71 in all
        {"my-host.lan", "DEU", 4},
        {"my-host.lan", "D", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commonName + " / " + c.country);
        ASSERT_EQ(set(*node, "CountryName", c.country), 0u);
        EXPECT_EQ(makeRequest(c.commonName), c.result);
        EXPECT_EQ(get(*node, "CommonName"), c.commonName); // kept for correction
        EXPECT_EQ(get(*node, "CountryName"), c.country);
        EXPECT_EQ(children(*node), std::vector<std::string>{});
        EXPECT_FALSE(exists(root, path("MY_HOST_LAN")));
    }
    ASSERT_EQ(set(*node, "CountryName", ""), 0u);
    EXPECT_EQ(makeRequest(std::string(63, 'a')), 0u);
    EXPECT_EQ(children(*node), std::vector<std::string>{std::string(63, 'A')});
}

TEST_F(CertificatesNodeTest, CreteCsrWritesKeyAndRequestAndClearsTheFields)
{
    ASSERT_EQ(node->init(testKey()), 0);
    ASSERT_EQ(set(*node, "CountryName", "DE"), 0u);
    ASSERT_EQ(set(*node, "OrganizationName", "Acme"), 0u);
    ASSERT_EQ(makeRequest("my-host.lan"), 0u);

    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(root, path("MY_HOST_LAN")), static_cast<int>(0770 & ~mask));
    EXPECT_EQ(modeOf(root, path("MY_HOST_LAN", "key.pem")), 0600);
    EXPECT_EQ(modeOf(root, path("MY_HOST_LAN", "csr.pem")), 0644);
    EXPECT_EQ(readFile(root, path("MY_HOST_LAN", "key.pem")), certificates::keyPem(testKey()->get()));
    std::unique_ptr<QxrX509Request> onDisk = QxrX509Request::load(path("MY_HOST_LAN", "csr.pem"), testKey());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(X509_REQ_verify(onDisk->get(), testKey()->get()), 1);
    EXPECT_EQ(onDisk->getOrganizationName(), "Acme");

    std::shared_ptr<Qx3Node> request = item("MY_HOST_LAN", "REQUEST");
    ASSERT_TRUE(request);
    EXPECT_EQ(get(*request, "CommonName"), "my-host.lan");
    EXPECT_EQ(get(*request, "CountryName"), "DE");
    for (const char* field : kFields) {
        EXPECT_EQ(get(*node, field), "") << field;
    }

    // Another spelling of the same node name is taken; the fields stay for correction.
    ASSERT_EQ(set(*node, "CountryName", "FR"), 0u);
    EXPECT_EQ(makeRequest("my.host.lan"), 3u);
    EXPECT_EQ(get(*node, "CommonName"), "my.host.lan");
    EXPECT_EQ(get(*node, "CountryName"), "FR");
}

TEST_F(CertificatesNodeTest, NewRequestsUseTheKeyGivenLast)
{
    ASSERT_EQ(node->init(testKey()), 0);
    EXPECT_EQ(node->init(certificates::otherKey()), 3);
    ASSERT_EQ(makeRequest("one.lan"), 0u);
    node->setKey(certificates::otherKey());
    ASSERT_EQ(makeRequest("two.lan"), 0u);
    EXPECT_EQ(readFile(root, path("ONE_LAN", "key.pem")), certificates::keyPem(testKey()->get()));
    EXPECT_EQ(readFile(root, path("TWO_LAN", "key.pem")),
              certificates::keyPem(certificates::otherKey()->get()));
}

TEST_F(CertificatesNodeTest, SignReadsItsDayCountModuloSixtyFiveThousandFiveHundredAndThirtySix)
{
    const struct {
        const char* text;
        uint16_t days;
    } cases[] = {{"", 365},     {"0", 365},   {"65536", 365}, {"30", 30}, {" +30x", 30},
                 {"-1", 65535}, {"abc", 365}, {"65566", 30},  {"\t7", 7}, {"99999999999999999999999999", 0}};
    for (const auto& c : cases) {
        if (c.days != 0) {
            EXPECT_EQ(QxrX509RequestNode::parseDays(c.text), c.days) << c.text;
        } else {
            QxrX509RequestNode::parseDays(c.text); // any count, no overflow
        }
    }
}

TEST_F(CertificatesNodeTest, SignWritesOneCertificateAndReplacesItWhileUnused)
{
    ASSERT_EQ(node->init(testKey()), 0);
    ASSERT_EQ(makeRequest("my-host.lan"), 0u);
    std::shared_ptr<Qx3Node> request = item("MY_HOST_LAN", "REQUEST");
    ASSERT_TRUE(request);

    ASSERT_EQ(call(*request, "sign", "30"), 0u);
    std::unique_ptr<QxrX509Certificate> first = QxrX509Certificate::load(path("MY_HOST_LAN", "crt.pem"));
    ASSERT_TRUE(first);
    EXPECT_EQ(modeOf(root, path("MY_HOST_LAN", "crt.pem")), 0644);
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(
        ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(first->get()), X509_get0_notAfter(first->get())),
        1);
    EXPECT_EQ(days, 30);
    auto certificate = std::dynamic_pointer_cast<QxrX509CertificateNode>(item("MY_HOST_LAN", "CERTIFICATE"));
    ASSERT_TRUE(certificate);
    EXPECT_EQ(get(*certificate, "CommonName"), "my-host.lan");
    EXPECT_EQ(get(*certificate->getChild("ISSUER"), "CommonName"), "my-host.lan");
    EXPECT_FALSE(certificate->used());

    ASSERT_EQ(call(*request, "sign", "-1"), 0u);
    std::unique_ptr<QxrX509Certificate> second = QxrX509Certificate::load(path("MY_HOST_LAN", "crt.pem"));
    ASSERT_TRUE(second);
    EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(first->get()), X509_get0_serialNumber(second->get())),
              0);
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(second->get()),
                             X509_get0_notAfter(second->get())),
              1);
    EXPECT_EQ(days, 65535);
    EXPECT_EQ(children(*node->getChild("MY_HOST_LAN")), (std::vector<std::string>{"REQUEST", "CERTIFICATE"}));
    auto shown = std::dynamic_pointer_cast<QxrX509CertificateNode>(item("MY_HOST_LAN", "CERTIFICATE"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(X509_cmp(shown->certificate().get(), second->get()), 0);

    // In use, the certificate is not replaced under the web server.
    ASSERT_EQ(call(*shown, "use"), 0u);
    EXPECT_EQ(call(*request, "sign", "30"), 4u);
    EXPECT_EQ(readFile(root, path("MY_HOST_LAN", "crt.pem")).empty(), false);
    std::unique_ptr<QxrX509Certificate> kept = QxrX509Certificate::load(path("MY_HOST_LAN", "crt.pem"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(X509_cmp(kept->get(), second->get()), 0);
}

// Mends a request or certificate that was not stored being answered as made.
TEST_F(CertificatesNodeTest, WhatCannotBeStoredIsAnsweredAsAFailureAndNotShownMendsSuccessReported)
{
    const std::string directory = path("MY_HOST_LAN");
    const struct {
        const char* what;
        bool storeIsAFile;        // the store's own directory is a regular file
        bool requestIsADirectory; // csr.pem cannot be replaced: the key is written, the request not
        rlim_t fileSizeLimit;     // 0: none
        std::string logged;
    } cases[] = {
        {"store directory cannot be made", true, false, 0, "Cannot create " + directory},
        {"disk full at the key", false, false, 64, "Cannot write " + directory + "key.pem"},
        {"request cannot be written after the key", false, true, 0, "Cannot write " + directory + "csr.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot fresh;
        RecordingLog caseLog;
        if (c.storeIsAFile) {
            fresh.writeFile("/etc/ssl/certificates", "not a directory");
        } else {
            fresh.makeParent(std::string(kStore) + "x");
        }
        if (c.requestIsADirectory) {
            fresh.makeParent(directory + "csr.pem/x");
        }
        auto store = std::make_shared<QxrCertificatesNode>(&caseLog);
        ASSERT_EQ(store->init(testKey()), 0);
        ASSERT_EQ(set(*store, "CountryName", "DE"), 0u);
        ASSERT_EQ(set(*store, "CommonName", "my-host.lan"), 0u);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fileSizeLimit != 0) {
                limit = std::make_unique<FileSizeLimit>(c.fileSizeLimit);
            }
            EXPECT_EQ(call(*store, "creteCsr"), 10u);
        }
        EXPECT_EQ(caseLog.lines(), (std::vector<RecordingLog::Line>{{3, "IP", 0, c.logged}}));
        EXPECT_EQ(children(*store), std::vector<std::string>{});
        EXPECT_FALSE(exists(fresh, directory + "key.pem"));
        // A directory this call made is gone again; one that was there stays.
        EXPECT_EQ(exists(fresh, directory), c.requestIsADirectory);
        // Kept for another try.
        EXPECT_EQ(get(*store, "CommonName"), "my-host.lan");
        EXPECT_EQ(get(*store, "CountryName"), "DE");
        EXPECT_EQ(loadedAfterRestart(), std::vector<std::string>{});

        if (c.requestIsADirectory) {
            // Nothing of the failed call stands in the way of the next.
            ASSERT_EQ(::rmdir(fresh.hostPath(directory + "csr.pem").c_str()), 0);
            EXPECT_EQ(call(*store, "creteCsr"), 0u);
            EXPECT_EQ(loadedAfterRestart(), std::vector<std::string>{"MY_HOST_LAN/REQUEST"});
        }
    }
}

// Mends a certificate that was not stored being answered as made and shown.
TEST_F(CertificatesNodeTest, ACertificateThatCannotBeStoredIsAnsweredAsAFailureMendsSuccessReported)
{
    ASSERT_EQ(node->init(testKey()), 0);
    ASSERT_EQ(makeRequest("my-host.lan"), 0u);
    std::shared_ptr<Qx3Node> request = item("MY_HOST_LAN", "REQUEST");
    ASSERT_TRUE(request);
    EXPECT_EQ(log.lines(), std::vector<RecordingLog::Line>{});

    // crt.pem cannot be replaced: nothing is shown.
    root.makeParent(path("MY_HOST_LAN", "crt.pem/x"));
    EXPECT_EQ(call(*request, "sign", "30"), 10u);
    EXPECT_EQ(children(*node->getChild("MY_HOST_LAN")), std::vector<std::string>{"REQUEST"});
    EXPECT_EQ(loadedAfterRestart(), std::vector<std::string>{"MY_HOST_LAN/REQUEST"});
    ASSERT_EQ(::rmdir(root.hostPath(path("MY_HOST_LAN", "crt.pem")).c_str()), 0);

    // A full disk while a certificate is shown: it stays, as its file does.
    ASSERT_EQ(call(*request, "sign", "30"), 0u);
    const std::string before = readFile(root, path("MY_HOST_LAN", "crt.pem"));
    std::shared_ptr<Qx3Node> shown = item("MY_HOST_LAN", "CERTIFICATE");
    {
        FileSizeLimit full(64);
        EXPECT_EQ(call(*request, "sign", "60"), 10u);
    }
    EXPECT_EQ(item("MY_HOST_LAN", "CERTIFICATE"), shown);
    EXPECT_EQ(readFile(root, path("MY_HOST_LAN", "crt.pem")), before);
    EXPECT_EQ(loadedAfterRestart(),
              (std::vector<std::string>{"MY_HOST_LAN/REQUEST", "MY_HOST_LAN/CERTIFICATE"}));

    const std::string file = path("MY_HOST_LAN", "crt.pem");
    EXPECT_EQ(log.lines(), (std::vector<RecordingLog::Line>{{3, "IP", 0, "Cannot write " + file},
                                                            {3, "IP", 0, "Cannot write " + file}}));
}

TEST_F(CertificatesNodeTest, UseTogglesTheSnippetAndGuardsTheCertificateInUse)
{
    ASSERT_EQ(node->init(testKey()), 0);
    ASSERT_EQ(makeRequest("my-host.lan"), 0u);
    ASSERT_EQ(call(*item("MY_HOST_LAN", "REQUEST"), "sign", ""), 0u);
    auto certificate = std::dynamic_pointer_cast<QxrX509CertificateNode>(item("MY_HOST_LAN", "CERTIFICATE"));
    ASSERT_TRUE(certificate);
    services.take();

    ASSERT_EQ(call(*certificate, "use"), 0u);
    EXPECT_EQ(readFile(root, "/etc/lighttpd/configs/10-my-host.lan.conf"),
              "my-host.lan\n" + path("MY_HOST_LAN", "crt.pem") + "\n" + path("MY_HOST_LAN", "key.pem") +
                  "\n\n");
    EXPECT_EQ(services.take(), Calls{"restart --quiet lighttpd"});
    EXPECT_TRUE(certificate->used());
    EXPECT_EQ(get(*certificate, "Used"), "true");
    EXPECT_EQ(set(*certificate, "Used", "false"), 7u);

    for (const char* method : {"deleteCrt", "deleteCacert"}) {
        EXPECT_EQ(call(*node, method, "my-host.lan"), 4u) << method;
    }
    EXPECT_TRUE(exists(root, path("MY_HOST_LAN", "crt.pem")));

    ASSERT_EQ(call(*certificate, "use"), 0u);
    EXPECT_FALSE(exists(root, "/etc/lighttpd/configs/10-my-host.lan.conf"));
    EXPECT_EQ(services.take(), Calls{"restart --quiet lighttpd"});
    EXPECT_FALSE(certificate->used());

    // A web server that does not restart is reported; the snippet stays as written.
    services.setExitStatus(1);
    EXPECT_EQ(call(*certificate, "use"), 10u);
    EXPECT_TRUE(certificate->used());
    services.setExitStatus(0);
    ASSERT_EQ(call(*certificate, "use"), 0u);

    EXPECT_EQ(call(*node, "deleteCrt", "MY_HOST_LAN"), 0u);
    EXPECT_FALSE(exists(root, path("MY_HOST_LAN", "crt.pem")));
    EXPECT_EQ(children(*node->getChild("MY_HOST_LAN")), std::vector<std::string>{"REQUEST"});
}

TEST_F(CertificatesNodeTest, DeletingItemsKeepsWhatIsLeftAndEmptiesTheRest)
{
    const struct {
        const char* what;
        bool request;
        bool certificate;
        bool caCertificate;
        const char* method;
        const char* argument;
        std::vector<std::string> itemsLeft; // empty: directory and node gone
        std::vector<std::string> filesLeft; // of csr.pem, crt.pem, ca_cert.pem
    } cases[] = {
        {"request alone", true, false, false, "deleteCsr", "my-host.lan", {}, {}},
        {"request beside a certificate",
         true,
         true,
         false,
         "deleteCsr",
         "MY_HOST_LAN",
         {"CERTIFICATE"},
         {"crt.pem"}},
        {"no request beside a certificate",
         false,
         true,
         false,
         "deleteCsr",
         "my-host.lan",
         {"CERTIFICATE"},
         {"crt.pem"}},
        {"certificate and CA beside a request",
         true,
         true,
         true,
         "deleteCrt",
         "MY_HOST_LAN",
         {"REQUEST"},
         {"csr.pem"}},
        {"CA beside a certificate",
         false,
         true,
         true,
         "deleteCacert",
         "my-host.lan",
         {"CERTIFICATE"},
         {"crt.pem"}},
        {"certificate alone", false, true, false, "deleteCrt", "my-host.lan", {}, {}},
    };
    const std::string directory = path("MY_HOST_LAN");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot fresh;
        fresh.writeFile(directory + "key.pem", certificates::keyPem(testKey()->get()));
        if (c.request) {
            QxrX509Request made(testKey());
            made.setCommonName("my-host.lan");
            ASSERT_TRUE(made.save(directory + "csr.pem"));
        }
        if (c.certificate) {
            fresh.writeFile(directory + "crt.pem",
                            certificates::certificatePem("my-host.lan", testKey()->get()));
        }
        if (c.caCertificate) {
            fresh.writeFile(directory + "ca_cert.pem",
                            certificates::certificatePem("Some CA", testKey()->get()));
        }
        fresh.writeFile(directory + "info.html", "<p>");
        fresh.writeFile(directory + "notes.txt", "kept until the directory goes");
        auto store = std::make_shared<QxrCertificatesNode>();
        ASSERT_EQ(store->init(testKey()), 0);

        testing::internal::CaptureStdout();
        EXPECT_EQ(call(*store, c.method, c.argument), 0u);
        const std::string printed = testing::internal::GetCapturedStdout();
        std::shared_ptr<Qx3Node> shown = store->getChild("MY_HOST_LAN");
        if (c.itemsLeft.empty()) {
            EXPECT_FALSE(shown);
            EXPECT_FALSE(exists(fresh, directory));
            for (const char* file : {"key.pem", "notes.txt", "info.html"}) {
                EXPECT_NE(printed.find("file removed: " + directory + file + "\n"), std::string::npos)
                    << printed;
            }
            continue;
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(children(*shown), c.itemsLeft);
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(exists(fresh, directory + "info.html"));
        EXPECT_TRUE(exists(fresh, directory + "key.pem"));
        EXPECT_TRUE(exists(fresh, directory + "notes.txt"));
        for (const char* file : {"csr.pem", "crt.pem", "ca_cert.pem"}) {
            const bool kept = std::find(c.filesLeft.begin(), c.filesLeft.end(), file) != c.filesLeft.end();
            EXPECT_EQ(exists(fresh, directory + file), kept) << file;
        }
    }
}

TEST_F(CertificatesNodeTest, EmptyingStopsAtASubdirectoryAndUnknownNamesAreAbsent)
{
    writeDirectory("MY_HOST_LAN", true, "");
    root.makeParent(path("MY_HOST_LAN", "inner/x"));
    ASSERT_EQ(node->init(testKey()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(call(*node, "deleteCsr", "my-host.lan"), 10u);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("directory found: " + path("MY_HOST_LAN", "inner") + "\n"), std::string::npos)
        << printed;
    // The node stays, without the request already deleted.
    ASSERT_TRUE(node->getChild("MY_HOST_LAN"));
    EXPECT_EQ(children(*node->getChild("MY_HOST_LAN")), std::vector<std::string>{});
    EXPECT_FALSE(exists(root, path("MY_HOST_LAN", "csr.pem")));

    for (const char* method : {"deleteCsr", "deleteCrt", "deleteCacert", "loadCertificate"}) {
        EXPECT_EQ(call(*node, method, "other.lan"), 2u) << method;
    }
}

TEST_F(CertificatesNodeTest, TheStoreLoadsValidDirectoriesAndWhatParsesInThem)
{
    writeDirectory("GOOD", true, "good.lan");
    writeDirectory("lower", true, "lower.lan");
    writeDirectory("_LEADING", true, "leading.lan");
    writeDirectory("KEY_ONLY", false, "");
    writeDirectory("NO_KEY", true, "");
    ::unlink(root.hostPath(path("NO_KEY", "key.pem")).c_str());
    root.writeFile(path("JUNK", "key.pem"), "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    root.writeFile(path("JUNK", "csr.pem"), std::string("\0\xff garbage", 10));
    root.writeFile(path("JUNK", "crt.pem"), "");
    writeDirectory("FIFO", false, "");
    ASSERT_EQ(::mkfifo(root.hostPath(path("FIFO", "crt.pem")).c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(root.hostPath(path("FIFO", "csr.pem")).c_str(), 0600), 0);
    root.writeFile(std::string(kStore) + "PLAIN_FILE", "not a directory");

    ASSERT_EQ(node->init(testKey()), 0);
    EXPECT_EQ(children(*node), std::vector<std::string>{"GOOD"});
    EXPECT_EQ(children(*node->getChild("GOOD")), (std::vector<std::string>{"REQUEST", "CERTIFICATE"}));

    const struct {
        const char* argument;
        Qx3ErrorCode result;
    } loads[] = {{"KEY_ONLY", 2}, {"NO_KEY", 2},  {"JUNK", 2},       {"FIFO", 2}, {"missing", 2},
                 {"lower", 2},    {"GOOD/..", 2}, {"PLAIN_FILE", 2}, {"good", 0}};
    for (const auto& load : loads) {
        EXPECT_EQ(call(*node, "loadCertificate", load.argument), load.result) << load.argument;
    }
    EXPECT_EQ(children(*node), std::vector<std::string>{"GOOD"});
}

// A kill -9 during creteCsr left a whole private key in a directory no node shows (key.pem
// alone); no call could reach it and nothing else swept it. Loading the store at start removes
// the writer's leftovers of every store directory, and only them.
TEST_F(CertificatesNodeTest, LoadingTheStoreRemovesLeftoversOfInterruptedWritesMendsKeyCopiesKept)
{
    writeDirectory("R40X1_LAN", false, "");
    writeDirectory("MY_HOST_LAN", true, "my-host.lan");
    const std::string key = certificates::keyPem(testKey()->get());
    const std::vector<std::string> leftovers = {
        path("R40X1_LAN", ".key.pem.zr2s-tmp.q7Lx2Z"), path("MY_HOST_LAN", ".key.pem.zr2s-tmp.000000"),
        path("MY_HOST_LAN", ".csr.pem.zr2s-tmp.AbC123"), path("MY_HOST_LAN", ".crt.pem.zr2s-tmp.zzzzzz")};
    const std::vector<std::string> kept = {
        path("R40X1_LAN", "key.pem"), path("MY_HOST_LAN", "crt.pem.backup"),
        path("MY_HOST_LAN", "key.pem.q7Lx2Z"), path("MY_HOST_LAN", "info.html"),
        // Not a store directory: the store never writes there.
        path("lower", ".key.pem.zr2s-tmp.q7Lx2Z")};
    for (const std::string& file : leftovers) {
        root.writeFile(file, key);
    }
    for (const std::string& file : kept) {
        if (!exists(root, file)) {
            root.writeFile(file, "keep\n");
        }
    }

    ASSERT_EQ(node->init(testKey()), 0);
    for (const std::string& file : leftovers) {
        EXPECT_FALSE(exists(root, file)) << file;
    }
    for (const std::string& file : kept) {
        EXPECT_TRUE(exists(root, file)) << file;
    }
    EXPECT_EQ(readFile(root, path("R40X1_LAN", "key.pem")), key);
    EXPECT_EQ(children(*node), std::vector<std::string>{"MY_HOST_LAN"});
    EXPECT_EQ(children(*node->getChild("MY_HOST_LAN")), (std::vector<std::string>{"REQUEST", "CERTIFICATE"}));
}

TEST_F(CertificatesNodeTest, ACommonNameFromDiskNeverLeavesTheSnippetDirectory)
{
    writeDirectory("EVIL", false, "../../../evil");
    writeDirectory("A/B", false, "nested.lan");
    ASSERT_EQ(node->init(testKey()), 0);
    EXPECT_EQ(call(*node, "loadCertificate", "EVIL"), 0u);
    EXPECT_EQ(call(*node, "loadCertificate", "A/B"), 2u);
    EXPECT_EQ(call(*node, "loadCertificate", "a/b"), 2u);
    EXPECT_FALSE(node->getChild("A/B"));

    auto evil = std::dynamic_pointer_cast<QxrX509CertificateNode>(item("EVIL", "CERTIFICATE"));
    ASSERT_TRUE(evil);
    EXPECT_EQ(get(*evil, "CommonName"), "../../../evil");
    EXPECT_FALSE(evil->used());
    services.take();
    EXPECT_EQ(call(*evil, "use"), 4u);
    EXPECT_EQ(services.take(), Calls{});
    EXPECT_FALSE(exists(root, "/etc/lighttpd/configs/10-../../../evil.conf"));
    EXPECT_FALSE(exists(root, "/evil.conf"));
    EXPECT_FALSE(exists(root, "/etc/evil.conf"));
    // Not in use, so it can be deleted like any other.
    testing::internal::CaptureStdout();
    EXPECT_EQ(call(*node, "deleteCrt", "EVIL"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file removed: " + path("EVIL", "key.pem") + "\n");
    EXPECT_FALSE(exists(root, path("EVIL")));
}

TEST_F(CertificatesNodeTest, SigningIntoTheNodesOwnDirectory)
{
    // A request whose subject names another host still writes into its own directory.
    root.writeFile(path("OWN", "key.pem"), certificates::keyPem(testKey()->get()));
    QxrX509Request made(testKey());
    made.setCommonName("elsewhere.lan");
    ASSERT_TRUE(made.save(path("OWN", "csr.pem")));
    ASSERT_EQ(node->init(testKey()), 0);
    ASSERT_EQ(call(*item("OWN", "REQUEST"), "sign", "1"), 0u);
    EXPECT_TRUE(exists(root, path("OWN", "crt.pem")));
    EXPECT_FALSE(exists(root, path("ELSEWHERE_LAN")));

    // A REQUEST node taken out of the store has nothing to sign into.
    std::shared_ptr<Qx3Node> request = item("OWN", "REQUEST");
    ASSERT_EQ(node->removeDirectoryNode("OWN"), 0u);
    EXPECT_EQ(call(*request, "sign", "1"), 2u);
}

} // namespace
