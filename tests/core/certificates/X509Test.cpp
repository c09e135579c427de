/*
 * Tests the request and certificate wrappers over OpenSSL. Each test runs under a temporary root
 * whose HOST certificate directory SetUp creates. The fixture's request helper builds a request on
 * the shared test key with one common name, and two static helpers read a certificate's validity
 * span and serial number back through OpenSSL. The tests cover the order in which subject fields
 * read back, the length limits on setting fields, the cut of long names on reading, self-signing,
 * saving and loading with file modes, refusal of files holding other content, node name derivation
 * and read-only field nodes.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <ctime>
#include <memory>
#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <string>

#include "CertificateFixture.hpp"
#include "TempRoot.hpp"
#include "network/QxrX509.hpp"
#include "network/QxrX509CommonFields.hpp"

namespace {

using certificates::testKey;

struct X509Test : testing::Test {
    TempRoot root;
    // The path's last part is only there so that HOST is its parent; making that parent lets tests
    // write and load files directly in HOST.
    void SetUp() override { root.makeParent("/etc/ssl/certificates/HOST/x"); }

    // A failed setCommonName counts as a non-fatal expectation, and the request is returned
    // anyway, so tests go on with it.
    std::unique_ptr<QxrX509Request> request(const std::string& commonName)
    {
        auto made = std::make_unique<QxrX509Request>(testKey());
        EXPECT_TRUE(made->setCommonName(commonName));
        return made;
    }
    // notAfter - notBefore in seconds.
    static long long validity(const QxrX509Certificate& certificate)
    {
        // ASN1_TIME_diff splits notAfter minus notBefore into whole days plus leftover seconds,
        // and returns 1 on success.
        int days = 0;
        int seconds = 0;
        EXPECT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate.get()),
                                 X509_get0_notAfter(certificate.get())),
                  1);
        // The 86400LL keeps the product in 64 bits: 65535 days is 5,662,224,000 seconds, more than
        // an int holds.
        return days * 86400LL + seconds;
    }
    static std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> serial(const QxrX509Certificate& certificate)
    {
        // Passing nullptr makes ASN1_INTEGER_to_BN allocate a fresh BIGNUM, which the unique_ptr
        // frees with BN_free.
        return {ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate.get()), nullptr), BN_free};
    }
};

TEST_F(X509Test, FieldsReadBackInTheirOrderAndAbsentOnesAreEmpty)
{
    QxrX509Request made(testKey());
    EXPECT_TRUE(made.setCommonName("my-host.lan"));
    EXPECT_TRUE(made.setCountryName("DE"));
    EXPECT_TRUE(made.setOrganizationName("Acme"));
    EXPECT_TRUE(made.setEmailAddress("ops@example.com"));
    EXPECT_EQ(made.getCommonName(), "my-host.lan");
    EXPECT_EQ(made.getCountryName(), "DE");
    EXPECT_EQ(made.getOrganizationName(), "Acme");
    EXPECT_EQ(made.getEmailAddress(), "ops@example.com");
    EXPECT_EQ(made.getOrganizationalUnitName(), "");
    EXPECT_EQ(made.getStateOrProvinceName(), "");

    const X509_NAME* name = made.getName();
    // ASSERT rather than EXPECT, because the loop below reads entries 0 to 3 and must not index
    // past a shorter name.
    ASSERT_EQ(X509_NAME_entry_count(name), 4);
    const int order[] = {NID_commonName, NID_countryName, NID_organizationName, NID_pkcs9_emailAddress};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(name, i))), order[i]) << i;
    }
}

// The table pins the limits: a country is accepted only at exactly two characters, and a common
// name is accepted up to 64 characters but refused at 65.
TEST_F(X509Test, TheLibraryRefusesCountriesOfOtherLengthsAndLongCommonNames)
{
    const struct {
        std::string text;
        bool country;
        bool accepted;
    } cases[] = {{"D", true, false},
                 {"DEU", true, false},
                 {"DE", true, true},
                 {"", true, false},
                 {std::string(64, 'a'), false, true},
                 {std::string(65, 'a'), false, false}};
    for (const auto& c : cases) {
        QxrX509Request made(testKey());
        // The flag picks which setter runs, and the text is printed on a mismatch. Each case gets
        // a fresh request, so one refusal cannot affect the next.
        EXPECT_EQ(c.country ? made.setCountryName(c.text) : made.setCommonName(c.text), c.accepted) << c.text;
    }
}

TEST_F(X509Test, ACommonNameOfTwoHundredBytesShowsItsFirst127)
{
    const std::string longName(200, 'x');
    // The PEM comes from the fixture helper rather than a request, since setCommonName refuses
    // anything over 64 bytes.
    std::string pem = certificates::certificatePem(longName, testKey()->get());
    root.writeFile("/etc/ssl/certificates/HOST/crt.pem", pem);
    std::unique_ptr<QxrX509Certificate> loaded =
        QxrX509Certificate::load("/etc/ssl/certificates/HOST/crt.pem");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getCommonName(), std::string(127, 'x'));
    // The final true makes the node read-only (compare the write test below); the node reports the
    // same 127-byte cut as the certificate.
    QxrX509CommonFields node("CERTIFICATE", loaded.get(), true);
    EXPECT_EQ(node.commonName(), std::string(127, 'x'));
}

TEST_F(X509Test, SelfSignedCertificatesAreVersionThreeWithFreshPositiveSerials)
{
    auto made = request("my-host.lan");
    // Signing twice from the same request gives two certificates whose serials must differ.
    std::unique_ptr<QxrX509Certificate> first = made->selfSign(30);
    std::unique_ptr<QxrX509Certificate> second = made->selfSign(30);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(X509_get_version(first->get()), X509_VERSION_3);
    EXPECT_EQ(X509_get_signature_nid(first->get()), NID_sha256WithRSAEncryption);
    EXPECT_EQ(validity(*first), 30 * 86400LL);
    EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(first->get()), X509_get_subject_name(first->get())), 0);
    EXPECT_EQ(first->getIssuer().getCommonName(), "my-host.lan");
    EXPECT_EQ(X509_verify(first->get(), testKey()->get()), 1);
    // A zero count means self-signing adds no extensions.
    EXPECT_EQ(X509_get_ext_count(first->get()), 0);

    auto one = serial(*first);
    auto two = serial(*second);
    EXPECT_NE(BN_cmp(one.get(), two.get()), 0);
    for (const BIGNUM* number : {one.get(), two.get()}) {
        EXPECT_FALSE(BN_is_negative(number));
        EXPECT_FALSE(BN_is_zero(number));
        // The serials must be positive, non-zero and at most 20 bytes long.
        EXPECT_LE(BN_num_bytes(number), 20);
    }
}

TEST_F(X509Test, LongValiditiesEndInTheFutureAtTheirDayCount)
{
    const time_t now = std::time(nullptr);
    auto made = request("my-host.lan");
    // 24856 days is 2,147,558,400 seconds, just past the largest 32-bit signed count, and 65535 is
    // the largest uint16_t. Each value must keep its exact span and end after now.
    for (const uint16_t days : {uint16_t{1}, uint16_t{24856}, uint16_t{65535}}) {
        std::unique_ptr<QxrX509Certificate> certificate = made->selfSign(days);
        ASSERT_TRUE(certificate);
        EXPECT_EQ(validity(*certificate), days * 86400LL) << days;
        // X509_cmp_time takes a non-const time_t pointer, hence the cast; it returns 1 when
        // notAfter is later than now.
        EXPECT_EQ(X509_cmp_time(X509_get0_notAfter(certificate->get()), const_cast<time_t*>(&now)), 1)
            << days;
    }
}

TEST_F(X509Test, RequestsAndCertificatesSurviveTheirFiles)
{
    auto made = request("my-host.lan");
    ASSERT_TRUE(made->setCountryName("DE"));
    ASSERT_TRUE(made->save("/etc/ssl/certificates/HOST/csr.pem"));
    // Both saved files must carry mode 0644.
    EXPECT_EQ(certificates::modeOf(root, "/etc/ssl/certificates/HOST/csr.pem"), 0644);
    std::unique_ptr<QxrX509Request> loaded =
        QxrX509Request::load("/etc/ssl/certificates/HOST/csr.pem", testKey());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getCommonName(), "my-host.lan");
    EXPECT_EQ(loaded->getCountryName(), "DE");
    // A loaded request carries a sha1WithRSAEncryption signature and version 1, and it verifies
    // against the same key.
    EXPECT_EQ(X509_REQ_get_signature_nid(loaded->get()), NID_sha1WithRSAEncryption);
    EXPECT_EQ(X509_REQ_verify(loaded->get(), testKey()->get()), 1);
    EXPECT_EQ(X509_REQ_get_version(loaded->get()), X509_REQ_VERSION_1);

    // Without its key a request does not load, readable or not.
    EXPECT_FALSE(QxrX509Request::load("/etc/ssl/certificates/HOST/csr.pem", nullptr));

    std::unique_ptr<QxrX509Certificate> certificate = loaded->selfSign(365);
    ASSERT_TRUE(certificate && certificate->save("/etc/ssl/certificates/HOST/crt.pem"));
    EXPECT_EQ(certificates::modeOf(root, "/etc/ssl/certificates/HOST/crt.pem"), 0644);
    std::unique_ptr<QxrX509Certificate> back = QxrX509Certificate::load("/etc/ssl/certificates/HOST/crt.pem");
    ASSERT_TRUE(back);
    // A certificate signed from the reloaded request must survive saving and loading unchanged,
    // byte for byte as X509_cmp compares.
    EXPECT_EQ(X509_cmp(back->get(), certificate->get()), 0);
}

TEST_F(X509Test, FilesThatHoldNoObjectOfTheirKindLoadAsAbsent)
{
    auto made = request("my-host.lan");
    ASSERT_TRUE(made->save("/etc/ssl/certificates/HOST/csr.pem"));
    const struct {
        const char* name;
        std::string text;
    } files[] = {{"empty", ""},
                 {"garbage", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n"},
                 {"request", certificates::readFile(root, "/etc/ssl/certificates/HOST/csr.pem")},
                 {"key", certificates::keyPem(testKey()->get())}};
    for (const auto& file : files) {
        root.writeFile(std::string("/etc/ssl/certificates/HOST/") + file.name, file.text);
        EXPECT_FALSE(QxrX509Certificate::load(std::string("/etc/ssl/certificates/HOST/") + file.name))
            << file.name;
    }
    // A key file does not load as a request either, and a missing path or a directory does not
    // load as a certificate.
    EXPECT_FALSE(QxrX509Request::load("/etc/ssl/certificates/HOST/key", testKey()));
    EXPECT_FALSE(QxrX509Certificate::load("/etc/ssl/certificates/HOST/missing"));
    EXPECT_FALSE(QxrX509Certificate::load("/etc/ssl/certificates/HOST")); // a directory
}

TEST_F(X509Test, NodeNamesTurnDotsAndDashesIntoUnderscoresAndLettersToUpperCase)
{
    const struct {
        const char* text;
        const char* name;
    } cases[] = {{"my-host.lan", "MY_HOST_LAN"},
                 {"MY_HOST.lan", "MY_HOST_LAN"},
                 {"a/b", "A/B"},
                 {"../x", "__/X"},
                 {"", ""},
                 {"\xc3\xa4z", "\xc3\xa4Z"}};
    for (const auto& c : cases) {
        EXPECT_EQ(QxrX509CommonFields::toNodeName(c.text), c.name) << c.text;
    }
}

TEST_F(X509Test, FieldNodesStartEmptyAndReadOnlyOnesRefuseWrites)
{
    QxrX509CommonFields empty("FIELDS", nullptr, false);
    EXPECT_EQ(empty.commonName(), "");
    char value[Property::textBufferSize] = "x.lan";
    // A writable node with no object accepts the common name, answers 0, and its node name follows
    // the new value.
    EXPECT_EQ(empty.setProperty("CommonName", value, 5, 0), 0u);
    EXPECT_EQ(empty.nodeName(), "X_LAN");

    auto made = request("my-host.lan");
    QxrX509CommonFields readOnly("REQUEST", made.get(), true);
    EXPECT_EQ(readOnly.commonName(), "my-host.lan");
    for (const char* field : {"CommonName", "CountryName", "StateOrProvinceName", "LocalityName",
                              "OrganizationName", "OrganizationalUnitName", "EmailAddress"}) {
        char text[Property::textBufferSize] = "other";
        // Every field of the read-only node answers the same non-zero code 7, and the stored
        // common name stays as it was.
        EXPECT_EQ(readOnly.setProperty(field, text, 5, 0), 7u) << field;
    }
    EXPECT_EQ(readOnly.commonName(), "my-host.lan");
}

} // namespace
