#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FileSizeLimit.hpp"
#include "RecordingLog.hpp"
#include "ServiceStub.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "network/QxrKey.hpp"
#include "network/QxrSecurityNode.hpp"

namespace {

using Calls = std::vector<std::string>;

// CPU time of a key generation's thread after which it is surely inside the generation.
constexpr long kGenerationUnderWayMs = 30;

struct SecurityNodeTest : testing::Test {
    TempRoot root;
    ServiceStub services{root};
    RecordingLog log;
    std::shared_ptr<QxrSecurityNode> node = std::make_shared<QxrSecurityNode>(&log);

    void SetUp() override { root.makeParent("/etc/ssl/rsa.pem"); }
    Qx3ErrorCode call(const char* method, const char* argumentText)
    {
        char result[256] = {};
        return node->callMethod(method, argumentText, result, sizeof result);
    }
    Qx3ErrorCode set(const char* name, const std::string& value)
    {
        std::string text = value;
        text.resize(Property::textBufferSize);
        return node->setProperty(name, text.data(), static_cast<uint32_t>(value.size()), 0);
    }
    // A certificate request made now carries the key stored as stored.
    void expectRequestsMadeWith(const std::string& stored)
    {
        std::shared_ptr<Qx3Node> store = node->getChild("CERTIFICATES");
        std::string commonName = "one.lan";
        commonName.resize(Property::textBufferSize);
        ASSERT_EQ(store->setProperty("CommonName", commonName.data(), 7, 0), 0u);
        char result[16] = {};
        ASSERT_EQ(store->callMethod("creteCsr", "", result, sizeof result), 0u);
        EXPECT_EQ(services.read("/etc/ssl/certificates/ONE_LAN/key.pem"), stored);
    }
    mode_t modeOf(const std::string& path)
    {
        struct stat status {};
        EXPECT_EQ(stat(root.hostPath(path).c_str(), &status), 0);
        return status.st_mode & 07777;
    }
    int keyBits()
    {
        std::shared_ptr<QxrKey> key = QxrKey::load("/etc/ssl/rsa.pem");
        return key ? EVP_PKEY_get_bits(key->get()) : 0;
    }
};

TEST_F(SecurityNodeTest, ThePasswordReachesPasswdOnStandardInputAndNothingElse)
{
    const std::string password = "`touch pwned`$HOME\\'q%\"; x";
    EXPECT_EQ(call("setUserPassword", password.c_str()), 0);
    EXPECT_EQ(services.read("/passwd.log"), "passwd qx3user\n");
    EXPECT_EQ(services.read("/passwd.stdin"), password + "\n" + password + "\n");
    EXPECT_EQ(services.read("/pwned"), "");
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("pwned"), std::string::npos) << line.text;
    }

    const struct {
        std::string text;
        Qx3ErrorCode result;
    } refused[] = {{"", 4}, {"a\nb", 4}, {"a\rb", 4}};
    for (const auto& c : refused) {
        EXPECT_EQ(call("setUserPassword", c.text.c_str()), c.result);
    }
    EXPECT_EQ(node->setPassword("qx3user", std::string("a\0b", 3)), 4);
    EXPECT_EQ(services.read("/passwd.log"), "passwd qx3user\n"); // none of them ran passwd

    root.writeFile("/passwd-exit", "1");
    EXPECT_EQ(call("setUserPassword", "good"), 10);
}

TEST_F(SecurityNodeTest, TheFactoryPasswordComesFromTheSettingsWithTheProgramsDefault)
{
    EXPECT_EQ(node->restoreDefaultUserPassword(), 0);
    EXPECT_EQ(services.read("/passwd.stdin"), "tn8harbosiq\ntn8harbosiq\n");

    SettingsStore store(root);
    ASSERT_EQ(store.model->setValue(store.model->getNodeId("/MANAGEMENT/NETWORK/SECURITY"),
                                    "FactoryUserPassword", "site default"),
              0);
    ASSERT_EQ(node->init(), 0);
    std::remove(root.hostPath("/passwd.stdin").c_str());
    EXPECT_EQ(node->restoreDefaultUserPassword(), 0);
    EXPECT_EQ(services.read("/passwd.stdin"), "site default\nsite default\n");
}

TEST_F(SecurityNodeTest, AMissingCorruptOrEncryptedKeyIsReplacedByANewPrivateOne)
{
    // An encrypted key: without its pass phrase it is of no use to the daemon.
    QxrKey made(1024);
    BIO* bio = BIO_new(BIO_s_mem());
    ASSERT_EQ(PEM_write_bio_PrivateKey(bio, made.get(), EVP_aes_128_cbc(), nullptr, 0, nullptr,
                                       const_cast<char*>("phrase")),
              1);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    const std::string encrypted(data, static_cast<size_t>(length));
    BIO_free(bio);

    const struct {
        const char* name;
        const char* content; // null: no file
        int logged;
    } cases[] = {{"missing", nullptr, 0},
                 {"corrupt", "-----BEGIN PRIVATE KEY-----\nAAAA\n", 1},
                 {"encrypted", encrypted.c_str(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog caseLog;
        std::remove(root.hostPath("/etc/ssl/rsa.pem").c_str());
        if (c.content != nullptr) {
            root.writeFile("/etc/ssl/rsa.pem", c.content);
        }
        auto fresh = std::make_shared<QxrSecurityNode>(&caseLog);
        ASSERT_EQ(fresh->init(), 0);
        EXPECT_EQ(keyBits(), 2048);
        EXPECT_EQ(modeOf("/etc/ssl/rsa.pem"), 0600u);
        EXPECT_EQ(services.read("/etc/ssl/rsa.pem").rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
        EXPECT_EQ(caseLog.countContaining("unreadable, replaced"), c.logged);
    }
    // A readable key is kept.
    const std::string kept = services.read("/etc/ssl/rsa.pem");
    ASSERT_EQ(node->init(), 0);
    EXPECT_EQ(services.read("/etc/ssl/rsa.pem"), kept);
}

// The device key is seldom written again, so a copy left by a regeneration cut short went on
// lying beside it: the start removes it, and only it (an administrator's copies stay).
TEST_F(SecurityNodeTest, AStartRemovesKeyCopiesOfAnInterruptedWriteMendsCopiesPilingUp)
{
    QxrKey made(1024);
    ASSERT_TRUE(made.save("/etc/ssl/rsa.pem"));
    const std::string key = services.read("/etc/ssl/rsa.pem");
    const std::vector<std::string> leftovers = {".rsa.pem.zr2s-tmp.q7Lx2Z", ".rsa.pem.zr2s-tmp.000000"};
    const std::vector<std::string> kept = {"rsa.pem.bak",    "rsa.pem.backup", "rsa.pem.before",
                                           "rsa.pem.old123", "rsa.pem.ORIG01", "rsa.pem.q7Lx2Z"};
    for (const std::string& name : leftovers) {
        root.writeFile("/etc/ssl/" + name, key.substr(0, 100));
    }
    for (const std::string& name : kept) {
        root.writeFile("/etc/ssl/" + name, key);
    }
    ASSERT_EQ(node->init(), 0);
    EXPECT_EQ(services.read("/etc/ssl/rsa.pem"), key); // the key itself is kept
    struct stat status {};
    for (const std::string& name : leftovers) {
        EXPECT_NE(stat(root.hostPath("/etc/ssl/" + name).c_str(), &status), 0) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_EQ(services.read("/etc/ssl/" + name), key) << name;
    }
}

TEST_F(SecurityNodeTest, RegeneratingTakesTheNamedLengthsAndTwoThousandAndFortyEightOtherwise)
{
    ASSERT_EQ(node->init(), 0);
    const struct {
        const char* argument;
        int bits;
    } cases[] = {{"1024", 1024}, {"", 2048}, {"512", 2048}, {"2048", 2048}, {"4096", 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::shared_ptr<QxrKey> before = node->getKey();
        EXPECT_EQ(call("regeneratePrivateKey", c.argument), 0);
        EXPECT_EQ(keyBits(), c.bits);
        EXPECT_EQ(modeOf("/etc/ssl/rsa.pem"), 0600u);
        EXPECT_NE(node->getKey(), before);
        // Holders of the old key keep a usable key.
        EXPECT_NE(before->get(), nullptr);
    }
}

TEST_F(SecurityNodeTest, TheCertificateStoreGetsTheDeviceKeyAndEveryNewOne)
{
    root.makeParent("/etc/ssl/certificates/x");
    ASSERT_EQ(node->init(), 0);
    NameList names;
    node->listChildren(names, true);
    ASSERT_EQ(names.count(), 3u);
    EXPECT_STREQ(names.at(0), "DOT1X");
    EXPECT_STREQ(names.at(1), "CERTIFICATES");
    EXPECT_STREQ(names.at(2), "LDAP");

    std::shared_ptr<Qx3Node> store = node->getChild("CERTIFICATES");
    const auto request = [&](const char* commonName) {
        std::string text = commonName;
        text.resize(Property::textBufferSize);
        EXPECT_EQ(store->setProperty("CommonName", text.data(), static_cast<uint32_t>(strlen(commonName)), 0),
                  0u);
        char result[16] = {};
        return store->callMethod("creteCsr", "", result, sizeof result);
    };
    ASSERT_EQ(request("one.lan"), 0u);
    EXPECT_EQ(services.read("/etc/ssl/certificates/ONE_LAN/key.pem"), services.read("/etc/ssl/rsa.pem"));
    const std::string first = services.read("/etc/ssl/rsa.pem");
    EXPECT_EQ(call("regeneratePrivateKey", "1024"), 0);
    ASSERT_EQ(request("two.lan"), 0u);
    EXPECT_EQ(services.read("/etc/ssl/certificates/TWO_LAN/key.pem"), services.read("/etc/ssl/rsa.pem"));
    EXPECT_EQ(services.read("/etc/ssl/certificates/ONE_LAN/key.pem"), first);
    EXPECT_NE(first, services.read("/etc/ssl/rsa.pem"));
}

// An operator rotating a compromised key was told it worked while the new key was never stored:
// the daemon used it, and after a restart the old one was back.
TEST_F(SecurityNodeTest, AKeyThatCannotBeStoredIsAnsweredAsAFailureAndNotUsedMendsSuccessReported)
{
    root.makeParent("/etc/ssl/certificates/x");
    ASSERT_EQ(node->init(), 0);
    const std::shared_ptr<QxrKey> before = node->getKey();
    const std::string stored = services.read("/etc/ssl/rsa.pem");
    const std::vector<RecordingLog::Line> logged = log.lines();
    {
        FileSizeLimit full(64); // the disk is full
        EXPECT_EQ(call("regeneratePrivateKey", "1024"), 10);
    }
    EXPECT_EQ(node->getKey(), before);
    EXPECT_EQ(services.read("/etc/ssl/rsa.pem"), stored);
    std::vector<RecordingLog::Line> expected = logged;
    expected.push_back({3, "IP", 0, "Cannot write the device key /etc/ssl/rsa.pem"});
    EXPECT_EQ(log.lines(), expected);

    // New requests are still made with the stored key.
    expectRequestsMadeWith(stored);

    // Once there is room the key is rotated.
    EXPECT_EQ(call("regeneratePrivateKey", "1024"), 0);
    EXPECT_NE(node->getKey(), before);
    EXPECT_NE(services.read("/etc/ssl/rsa.pem"), stored);
    EXPECT_EQ(keyBits(), 1024);
}

// The daemon's stop while a 4096-bit key is made, from another thread: before, the stop waited
// for the whole generation, seconds of it. The stop lands once the generation has burnt CPU
// time of its own, so a stop looked at only before the generation begins lets it run to the end.
// Ended, the generation leaves the stored key whole and in use, certificate requests included,
// and is answered as a failure; so is any later one.
TEST_F(SecurityNodeTest, AStopEndsAKeyGenerationAndKeepsTheStoredKeyMendsStopWaitingForAKey)
{
    root.makeParent("/etc/ssl/certificates/x");
    ASSERT_EQ(node->init(), 0);
    const std::shared_ptr<QxrKey> before = node->getKey();
    const std::string stored = services.read("/etc/ssl/rsa.pem");
    const std::vector<RecordingLog::Line> logged = log.lines();
    Qx3ErrorCode interrupted = 0;
    std::atomic<bool> returned{false};
    std::thread processor([&] {
        interrupted = call("regeneratePrivateKey", "4096");
        returned.store(true);
    });
    // The call spends microseconds before the generation; 4096 bits take hundreds of ms at least.
    clockid_t cpu{};
    const bool timed = pthread_getcpuclockid(processor.native_handle(), &cpu) == 0;
    EXPECT_TRUE(timed) << "no CPU clock for the generation's thread";
    const auto cpuMs = [&] {
        timespec spent{};
        return timed && clock_gettime(cpu, &spent) == 0 ? spent.tv_sec * 1000 + spent.tv_nsec / 1000000 : -1;
    };
    while (!returned.load() && cpuMs() < kGenerationUnderWayMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool underWay = !returned.load();
    node->stopKeyGeneration();
    processor.join();
    ASSERT_TRUE(underWay) << "the generation ended before " << kGenerationUnderWayMs << " ms of CPU time";
    EXPECT_EQ(interrupted, 10);
    EXPECT_EQ(call("regeneratePrivateKey", "1024"), 10);
    EXPECT_EQ(node->getKey(), before);
    EXPECT_EQ(services.read("/etc/ssl/rsa.pem"), stored);
    EXPECT_EQ(log.lines(), logged);

    expectRequestsMadeWith(stored);
}

TEST_F(SecurityNodeTest, ApplySettingsWritesTheMotdLineAndSwitchesTheFirewallOnlyWhenItDiffers)
{
    root.writeFile("/etc/motd", "Welcome\nsecond line\n");
    ASSERT_EQ(node->init(), 0);
    char text[64] = {};
    ASSERT_EQ(node->getProperty("Motd")->toString(text, sizeof text), 0);
    EXPECT_STREQ(text, "Welcome");
    services.take();

    const struct {
        const char* secureMode;
        bool firewallActive;
        Calls calls;
    } cases[] = {
        {"true",
         false,
         {"is-active --quiet firewall", "enable --quiet firewall", "start --quiet firewall",
          "restart --quiet lighttpd"}},
        {"true", true, {"is-active --quiet firewall"}},
        {"false",
         true,
         {"is-active --quiet firewall", "disable --quiet firewall", "stop --quiet firewall",
          "restart --quiet lighttpd"}},
        {"false", false, {"is-active --quiet firewall"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.secureMode) + (c.firewallActive ? " active" : " inactive"));
        services.setActive("firewall", c.firewallActive);
        EXPECT_EQ(set("SecureMode", c.secureMode), 0);
        EXPECT_EQ(call("applySettings", ""), 0);
        EXPECT_EQ(services.take(), c.calls);
        EXPECT_EQ(services.read("/etc/motd"), "Welcome\n");
    }

    // A line break would add lines of the operator's choosing: refused, nothing changes.
    EXPECT_EQ(set("Motd", "Hello\nroot::0:0::/:/bin/sh"), 0);
    EXPECT_EQ(call("applySettings", ""), 4);
    EXPECT_EQ(services.read("/etc/motd"), "Welcome\n");
    EXPECT_EQ(services.take(), Calls{});
}

} // namespace
