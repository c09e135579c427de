/*
 * Drives one simulated daemon through the certificate store and the LDAP settings, then checks the
 * files, modes, service calls and logs it leaves under a temporary root. The suite fixture starts
 * the daemon once and stops it after the last test. Each check talks to the daemon through askQx3
 * and reads results through host paths mapped into the TempRoot. The four check methods share that
 * daemon and its state, so they run in the order the single test gives; the log check comes last
 * so it covers what every earlier step did. When openssl is installed it verifies the keys,
 * requests and certificates; without it only the LDAP and log checks run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PeerProgram.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// Node path of the certificate store; the requests and expected replies below are built from it
// and from L.
const std::string C = "/MANAGEMENT/NETWORK/SECURITY/CERTIFICATES";
const std::string L = "/MANAGEMENT/NETWORK/SECURITY/LDAP";

// Exact reply to a successful CALL: the path, the method, an empty value and CRLF. For example,
// called(C, "sign") gives "mO /MANAGEMENT/NETWORK/SECURITY/CERTIFICATES:sign=\r\n".
std::string called(const std::string& path, const std::string& method)
{
    return "mO " + path + ":" + method + "=\r\n";
}

// Only the start of a refused CALL's reply, with no CRLF, because callers match it with rfind at 0
// and leave the text after the code unchecked.
std::string refused(const std::string& path, const std::string& method, const char* code)
{
    return "mE " + path + ":" + method + " %E" + code;
}

// One daemon for the whole suite: the checks follow one store through its life, each on host
// names of its own.
class CertificatesSystemTest : public testing::Test {
protected:
    // Skips start-up when there is no network namespace, which leaves daemon_ null. SetUp checks
    // networkError before started_, so it never dereferences that null pointer. started_ stays
    // false if the start fails or the ready line never appears.
    static void SetUpTestSuite()
    {
        if (!TestMain::networkError().empty()) {
            return;
        }
        root_ = new TempRoot();
        daemon_ = new SimDaemon(ZR2S_CORE_SIM);
        started_ =
            daemon_->start() && daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    // Quits through the q key and waits with a limit of 30000 before deleting. Deleting a null
    // pointer does nothing, so this also runs after a skipped set-up.
    static void TearDownTestSuite()
    {
        if (daemon_ != nullptr && daemon_->pid() > 0 && daemon_->press('q')) {
            daemon_->waitExit(30000);
        }
        delete daemon_;
        delete root_;
        daemon_ = nullptr;
        root_ = nullptr;
    }
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ASSERT_TRUE(started_) << daemon_->output;
    }

    static std::string host(const std::string& path) { return root_->hostPath(path); }
    static std::string file(const std::string& path) { return readWholeFile(host(path)); }
    // Permission bits, including setuid, setgid and sticky (mask 07777), or -1 when stat fails. A
    // missing path therefore fails every mode comparison.
    static int modeOf(const std::string& path)
    {
        struct stat status {};
        return ::stat(host(path).c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
    }
    static bool exists(const std::string& path) { return ::access(host(path).c_str(), F_OK) == 0; }
    // openssl with these arguments; skips the test when it is not installed.
    std::string openssl(const std::vector<std::string>& arguments)
    {
        return peerOutput(findPeerProgram("openssl"), arguments);
    }
    // Reads the text after '=' as a UTC time through timegm. Returns 0 when there is no '=' or the
    // date does not parse, which makes validDays come out far off instead of failing outright.
    static time_t dateOf(const std::string& line) // "notAfter=Dec 13 05:45:00 2026 GMT"
    {
        std::tm parts{};
        const size_t equals = line.find('=');
        if (equals == std::string::npos ||
            ::strptime(line.c_str() + equals + 1, "%b %d %H:%M:%S %Y", &parts) == nullptr) {
            return 0;
        }
        return ::timegm(&parts);
    }
    // Whole days between notBefore and notAfter, truncated by integer division. For example, an
    // end exactly 30 days after the start is 2592000 seconds, and 2592000 / 86400 = 30.
    long long validDays(const std::string& certificate)
    {
        const std::string start = openssl({"x509", "-in", host(certificate), "-noout", "-startdate"});
        const std::string end = openssl({"x509", "-in", host(certificate), "-noout", "-enddate"});
        return (static_cast<long long>(dateOf(end)) - dateOf(start)) / 86400;
    }

    void requestIsMadeSignedUsedAndDeleted();
    void namesFromDiskStayInsideTheStoreAndTheSnippets();
    void ldapStartsFromTheDefaultFileAndAppliesOnlySingleLineValues();
    void theLogHoldsNoPasswordAndNoKey();

    // Shared by every test in the suite: created in SetUpTestSuite and freed in TearDownTestSuite.
    static TempRoot* root_;
    static SimDaemon* daemon_;
    static bool started_;
};

TempRoot* CertificatesSystemTest::root_ = nullptr;
SimDaemon* CertificatesSystemTest::daemon_ = nullptr;
bool CertificatesSystemTest::started_ = false;

void CertificatesSystemTest::requestIsMadeSignedUsedAndDeleted()
{
    const std::string dir = "/etc/ssl/certificates/MY_HOST_LAN/";
    // The subscriber opens the store node so that CHG lines for its fields arrive on this
    // connection.
    DaemonClient subscriber(6107);
    ASSERT_TRUE(subscriber.connected());
    ASSERT_EQ(subscriber.ask("OPEN " + C + "\n", "\r\n"), "o- " + C + "\r\n");
    for (const char* set : {"CommonName=my-host.lan", "CountryName=DE", "OrganizationName=Acme"}) {
        ASSERT_EQ(askQx3("SET " + C + "." + set), "pw " + C + "." + set + "\r\n");
    }
    // Cleared so that received holds only the notifications caused by creteCsr.
    subscriber.received.clear();
    ASSERT_EQ(askQx3("CALL " + C + ":creteCsr()"), called(C, "creteCsr"));
    // creteCsr empties the three subject fields it used. LocalityName was never set, so no change
    // may be announced for it.
    for (const char* cleared : {"CommonName", "CountryName", "OrganizationName"}) {
        EXPECT_TRUE(subscriber.reads("CHG " + C + "." + cleared + "=\r\n")) << subscriber.received;
    }
    EXPECT_EQ(subscriber.received.find("LocalityName"), std::string::npos) << subscriber.received;

    // The umask can only be read by setting it, so it is restored at once. The directory's 0770
    // passes through the umask, while the key and request modes are exact. For example, umask 022
    // gives 0750.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(dir), static_cast<int>(0770 & ~mask));
    EXPECT_EQ(modeOf(dir + "key.pem"), 0600);
    EXPECT_EQ(modeOf(dir + "csr.pem"), 0644);
    EXPECT_NE(openssl({"req", "-in", host(dir + "csr.pem"), "-verify", "-noout"}).find("verify OK"),
              std::string::npos);
    const std::string request = openssl({"req", "-in", host(dir + "csr.pem"), "-noout", "-text"});
    EXPECT_NE(request.find("Subject: CN = my-host.lan, C = DE, O = Acme"), std::string::npos) << request;
    EXPECT_NE(request.find("Signature Algorithm: sha1WithRSAEncryption"), std::string::npos) << request;
    // The request carries the public key of /etc/ssl/rsa.pem.
    EXPECT_EQ(openssl({"req", "-in", host(dir + "csr.pem"), "-noout", "-pubkey"}),
              openssl({"pkey", "-in", host("/etc/ssl/rsa.pem"), "-pubout"}));
    // The subject now lives on the REQUEST node, while the store's own CommonName is back to
    // empty.
    EXPECT_EQ(askQx3("GET " + C + "/MY_HOST_LAN/REQUEST.CommonName"),
              "pr " + C + "/MY_HOST_LAN/REQUEST.CommonName=my-host.lan\r\n");
    EXPECT_EQ(askQx3("GET " + C + ".CommonName"), "pw " + C + ".CommonName=\r\n");

    // my.host.lan differs from my-host.lan only in characters that both become '_' in MY_HOST_LAN.
    // The request is refused with 003, and the typed name stays in place.
    ASSERT_EQ(askQx3("SET " + C + ".CommonName=my.host.lan"), "pw " + C + ".CommonName=my.host.lan\r\n");
    EXPECT_EQ(askQx3("CALL " + C + ":creteCsr()").rfind(refused(C, "creteCsr", "003"), 0), 0u);
    EXPECT_EQ(askQx3("GET " + C + ".CommonName"), "pw " + C + ".CommonName=my.host.lan\r\n");
    // With CountryName DEU the request is refused with 004, and no OTHER_LAN directory is made.
    ASSERT_EQ(askQx3("SET " + C + ".CommonName=other.lan"), "pw " + C + ".CommonName=other.lan\r\n");
    ASSERT_EQ(askQx3("SET " + C + ".CountryName=DEU"), "pw " + C + ".CountryName=DEU\r\n");
    EXPECT_EQ(askQx3("CALL " + C + ":creteCsr()").rfind(refused(C, "creteCsr", "004"), 0), 0u);
    EXPECT_FALSE(exists("/etc/ssl/certificates/OTHER_LAN"));

    // Self-signed for 30 days, then again: a new serial, still one CERTIFICATE.
    const std::string requestNode = C + "/MY_HOST_LAN/REQUEST";
    ASSERT_EQ(askQx3("CALL " + requestNode + ":sign(30)"), called(requestNode, "sign"));
    const std::string certificate = openssl({"x509", "-in", host(dir + "crt.pem"), "-noout", "-text"});
    EXPECT_NE(certificate.find("Version: 3 (0x2)"), std::string::npos) << certificate;
    EXPECT_NE(certificate.find("Signature Algorithm: sha256WithRSAEncryption"), std::string::npos);
    const std::string serial = openssl({"x509", "-in", host(dir + "crt.pem"), "-noout", "-serial"});
    ASSERT_EQ(serial.rfind("serial=", 0), 0u);
    EXPECT_LE(serial.size() - 7, 40u); // at most 20 bytes
    EXPECT_GE(serial.size() - 7, 36u); // a random number seldom starts with two zero bytes
    // A first hex digit below 8 means the top bit of the first byte is clear.
    EXPECT_LT(std::stoi(serial.substr(7, 1), nullptr, 16), 8) << serial; // positive
    // The prefix "issuer=" is 7 characters and "subject=" is 8, so stripping them compares the
    // names alone, as a self-signed certificate requires.
    EXPECT_EQ(openssl({"x509", "-in", host(dir + "crt.pem"), "-noout", "-issuer"}).substr(7),
              openssl({"x509", "-in", host(dir + "crt.pem"), "-noout", "-subject"}).substr(8));
    EXPECT_EQ(validDays(dir + "crt.pem"), 30);
    EXPECT_NE(openssl({"verify", "-CAfile", host(dir + "crt.pem"), host(dir + "crt.pem")}).find(": OK"),
              std::string::npos);
    EXPECT_EQ(openssl({"x509", "-in", host(dir + "crt.pem"), "-noout", "-modulus"}),
              openssl({"rsa", "-in", host(dir + "key.pem"), "-noout", "-modulus"}));

    // Signing again replaces crt.pem with a new serial and the new validity; it adds no second
    // certificate node.
    ASSERT_EQ(askQx3("CALL " + requestNode + ":sign(65535)"), called(requestNode, "sign"));
    EXPECT_NE(openssl({"x509", "-in", host(dir + "crt.pem"), "-noout", "-serial"}), serial);
    EXPECT_EQ(validDays(dir + "crt.pem"), 65535);
    // Reads the listing up to the first "/CERTIFICATE\r\n". The loop then counts every occurrence,
    // so a second CERTIFICATE line inside the text read would show as a count above 1.
    const std::string listing = exchangeOnce(6107, "GET " + C + "/MY_HOST_LAN\n", "/CERTIFICATE\r\n");
    EXPECT_NE(listing.find("n- " + C + "/MY_HOST_LAN/REQUEST\r\n"), std::string::npos) << listing;
    size_t count = 0;
    for (size_t at = listing.find("/CERTIFICATE\r\n"); at != std::string::npos;
         at = listing.find("/CERTIFICATE\r\n", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << listing;

    // In use: the snippet from the template, the web server restarted, Used at once.
    const std::string certificateNode = C + "/MY_HOST_LAN/CERTIFICATE";
    // Snapshot taken before use(), so the check below requires exactly one appended restart line.
    const std::string log = file("/sim/systemctl.log");
    ASSERT_EQ(askQx3("CALL " + certificateNode + ":use()"), called(certificateNode, "use"));
    EXPECT_EQ(file("/etc/lighttpd/configs/10-my-host.lan.conf"),
              "$HTTP[\"host\"] == \"my-host.lan\" { server.name = \"my-host.lan\" }\n"
              "ssl.pemfile = \"" +
                  dir +
                  "crt.pem\"\n"
                  "ssl.privkey = \"" +
                  dir +
                  "key.pem\"\n"
                  "\n"
                  "# certificate " +
                  dir + "crt.pem, key HOST_KEY\n");
    EXPECT_EQ(file("/sim/systemctl.log"), log + "restart --quiet lighttpd\n");
    EXPECT_EQ(askQx3("GET " + certificateNode + ".Used"), "pr " + certificateNode + ".Used=true\r\n");
    // While the certificate is in use, deleteCrt is refused with 004.
    EXPECT_EQ(askQx3("CALL " + C + ":deleteCrt(my-host.lan)").rfind(refused(C, "deleteCrt", "004"), 0), 0u);

    // A second use() on the same node turns use off: the snippet is removed and Used reads false.
    // After that, deleteCrt succeeds.
    ASSERT_EQ(askQx3("CALL " + certificateNode + ":use()"), called(certificateNode, "use"));
    EXPECT_FALSE(exists("/etc/lighttpd/configs/10-my-host.lan.conf"));
    EXPECT_EQ(askQx3("GET " + certificateNode + ".Used"), "pr " + certificateNode + ".Used=false\r\n");
    EXPECT_EQ(askQx3("CALL " + C + ":deleteCrt(my-host.lan)"), called(C, "deleteCrt"));
    EXPECT_FALSE(exists(dir + "crt.pem"));

    // Cleared so that waitFor sees only lines produced by this deleteCsr. This also limits the log
    // check's scan of daemon_->output to what follows.
    daemon_->output.clear();
    EXPECT_EQ(askQx3("CALL " + C + ":deleteCsr(MY_HOST_LAN)"), called(C, "deleteCsr"));
    EXPECT_TRUE(daemon_->waitFor("file removed: " + dir + "key.pem")) << daemon_->output;
    EXPECT_FALSE(exists(dir));
    EXPECT_NE(askQx3("GET " + C + "/MY_HOST_LAN").find("%E002"), std::string::npos);
}

void CertificatesSystemTest::namesFromDiskStayInsideTheStoreAndTheSnippets()
{
    const std::string evil = "/etc/ssl/certificates/EVIL/";
    // The directory and certificate are made behind the daemon's back. The backslashes escape '/'
    // for -subj, so the common name keeps its ../ parts.
    ASSERT_EQ(::mkdir(host(evil).c_str(), 0770), 0);
    openssl({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", host(evil + "key.pem"), "-out",
             host(evil + "crt.pem"), "-subj", "/CN=..\\/..\\/..\\/evil", "-days", "1"});
    ASSERT_TRUE(exists(evil + "crt.pem"));
    // A nested directory whose name holds a slash, which loadCertificate refuses with 002.
    std::filesystem::create_directories(host("/etc/ssl/certificates/A/B"));
    std::filesystem::copy_file(host(evil + "crt.pem"), host("/etc/ssl/certificates/A/B/crt.pem"));

    // EVIL loads, and its common name is shown verbatim, but use() is refused with 004, so no
    // snippet is built from that name.
    ASSERT_EQ(askQx3("CALL " + C + ":loadCertificate(EVIL)"), called(C, "loadCertificate"));
    EXPECT_EQ(askQx3("GET " + C + "/EVIL/CERTIFICATE.CommonName"),
              "pr " + C + "/EVIL/CERTIFICATE.CommonName=../../../evil\r\n");
    EXPECT_EQ(askQx3("CALL " + C + "/EVIL/CERTIFICATE:use()")
                  .rfind(refused(C + "/EVIL/CERTIFICATE", "use", "004"), 0),
              0u);
    EXPECT_EQ(askQx3("CALL " + C + ":loadCertificate(A/B)").rfind(refused(C, "loadCertificate", "002"), 0),
              0u);

    // The configs directory must be empty. This relies on the first check having withdrawn its own
    // snippet.
    std::vector<std::string> configs;
    for (const auto& entry : std::filesystem::directory_iterator(host("/etc/lighttpd/configs"))) {
        configs.push_back(entry.path().filename());
    }
    EXPECT_EQ(configs, std::vector<std::string>{});
    // The search is case-sensitive, so the store directory EVIL does not match. Only a path made
    // from the ../ name would.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_->path())) {
        EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
    }
}

void CertificatesSystemTest::ldapStartsFromTheDefaultFileAndAppliesOnlySingleLineValues()
{
    // Before any apply, the default file has 27 lines and mode 0600, and Uri and Base read back
    // from it.
    const std::string conf = file("/etc/nslcd.conf");
    size_t lines = 0;
    for (const char c : conf) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 27u) << conf;
    EXPECT_EQ(modeOf("/etc/nslcd.conf"), 0600);
    EXPECT_EQ(askQx3("GET " + L + ".Uri"), "pw " + L + ".Uri=ldap://\r\n");
    EXPECT_EQ(askQx3("GET " + L + ".Base"), "pw " + L + ".Base=dc=local\r\n");

    for (const char* set :
         {"BindDn=cn=reader,dc=local", "FilterPasswd=(objectClass=user)", "LdapEnabled=1"}) {
        EXPECT_EQ(askQx3("SET " + L + "." + set).rfind("pw ", 0), 0u) << set;
    }
    // BindPw reads back as six asterisks, while the applied file below holds the plain value.
    EXPECT_EQ(askQx3("SET " + L + ".BindPw=s3cr3t"), "pw " + L + ".BindPw=******\r\n");
    // Snapshot taken so the check below requires exactly these four systemctl lines, in this
    // order.
    const std::string log = file("/sim/systemctl.log");
    ASSERT_EQ(askQx3("CALL " + L + ":applySettings()"), called(L, "applySettings"));
    const std::string applied = file("/etc/nslcd.conf");
    for (const char* line :
         {"\nbinddn cn=reader,dc=local\n", "\nbindpw s3cr3t\n", "\nfilter passwd (objectClass=user)\n"}) {
        EXPECT_NE(applied.find(line), std::string::npos) << line << applied;
    }
    // The applied file must contain no empty line.
    EXPECT_EQ(applied.find("\n\n"), std::string::npos) << applied;
    EXPECT_EQ(modeOf("/etc/nslcd.conf"), 0600);
    EXPECT_EQ(
        file("/sim/systemctl.log"),
        log + "is-active --quiet nslcd\nenable --quiet nslcd\nstart --quiet nslcd\nreload --quiet sshd\n");
    EXPECT_EQ(askQx3("GET " + L + ".BindPw"), "pw " + L + ".BindPw=******\r\n");

    // SET accepts this value, but applySettings refuses it with 004 and leaves the file exactly as
    // last applied. An empty Uri below is refused the same way.
    ASSERT_EQ(askQx3("SET " + L + ".Base=dc=x\\nuid nobody").rfind("pw ", 0), 0u);
    EXPECT_EQ(askQx3("CALL " + L + ":applySettings()").rfind(refused(L, "applySettings", "004"), 0), 0u);
    EXPECT_EQ(file("/etc/nslcd.conf"), applied);
    ASSERT_EQ(askQx3("SET " + L + ".Base=dc=local").rfind("pw ", 0), 0u);
    ASSERT_EQ(askQx3("SET " + L + ".Uri=").rfind("pw ", 0), 0u);
    EXPECT_EQ(askQx3("CALL " + L + ":applySettings()").rfind(refused(L, "applySettings", "004"), 0), 0u);
    EXPECT_EQ(file("/etc/nslcd.conf"), applied);
}

void CertificatesSystemTest::theLogHoldsNoPasswordAndNoKey()
{
    // Takes 40 characters of the key file's second line, the first encoded line after the PEM
    // header. Neither those characters, the LDAP password nor the PEM marker text may appear in
    // /var/log/messages or the daemon's output.
    const std::string key = file("/etc/ssl/rsa.pem");
    const size_t firstLineEnd = key.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos);
    const std::string keyLine = key.substr(firstLineEnd + 1, 40);
    const std::string messages = file("/var/log/messages");
    for (const std::string& secret : {std::string("s3cr3t"), std::string("PRIVATE KEY"), keyLine}) {
        EXPECT_EQ(messages.find(secret), std::string::npos) << secret;
        EXPECT_EQ(daemon_->output.find(secret), std::string::npos) << secret;
    }
}

// The whole run in one test: ctest starts a process per test, and each start is a boot.
TEST_F(CertificatesSystemTest, TheStoreAndLdapThroughOneDaemonRun)
{
    // An empty result means openssl was found, so the certificate checks run. Otherwise only LDAP
    // and the log are checked, and the test is then marked skipped; failures recorded before the
    // skip still count.
    const std::string openssl = peerMissing("openssl", "openssl");
    if (openssl.empty()) {
        {
            SCOPED_TRACE("a request made, signed, used and deleted");
            requestIsMadeSignedUsedAndDeleted();
        }
        {
            SCOPED_TRACE("names from disk");
            namesFromDiskStayInsideTheStoreAndTheSnippets();
        }
    }
    {
        SCOPED_TRACE("LDAP");
        ldapStartsFromTheDefaultFileAndAppliesOnlySingleLineValues();
    }
    {
        SCOPED_TRACE("the log at the end");
        theLogHoldsNoPasswordAndNoKey();
    }
    if (!openssl.empty()) {
        GTEST_SKIP() << "certificate checks left out: " << openssl;
    }
}

} // namespace
