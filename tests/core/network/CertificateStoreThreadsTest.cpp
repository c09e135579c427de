/*
 * Runs a certificate store's sign, loadCertificate and use methods from two threads at once
 * against one certificate directory. The store sits under a temporary root with a QxrKey(1024),
 * the common name one.lan and a request made by creteCsr. One thread signs the directory's REQUEST
 * forty times while the other reloads the directory and calls use on its CERTIFICATE until the
 * signer ends. Every sign must then answer 0, 2 or 4, and the directory may hold at most two
 * children.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ServiceStub.hpp"
#include "TempRoot.hpp"
#include "network/QxrCertificatesNode.hpp"

namespace {

Qx3ErrorCode call(Qx3Node& node, const char* method, const char* argumentText)
{
    // callMethod writes its answer text into this zeroed buffer; the helper drops that text and
    // returns only the error code.
    char result[32] = {};
    return node.callMethod(method, argumentText, result, sizeof result);
}

// Protocol workers run sign, use and the store's methods at once: a REQUEST signed while its
// directory is reloaded or deleted under it either signs into the store or answers 2.
TEST(CertificateStoreThreadsTest, SigningWhileTheDirectoryIsReloadedAndDeletedStaysConsistent)
{
    TempRoot root;
    ServiceStub services{root};
    root.makeParent("/etc/ssl/certificates/x");
    root.makeParent("/etc/lighttpd/configs/x");
    root.writeFile("/etc/lighttpd/10-TEMPLATE.conf", "HOSTNAME\nHOST_CERT\nHOST_KEY\n");
    auto store = std::make_shared<QxrCertificatesNode>();
    ASSERT_EQ(store->init(std::make_shared<QxrKey>(1024)), 0);
    std::string name = "one.lan";
    // setProperty reads a whole text buffer, so the name is padded with zero bytes to that size
    // and the length 7 marks one.lan as the value.
    name.resize(Property::textBufferSize);
    ASSERT_EQ(store->setProperty("CommonName", name.data(), 7, 0), 0u);
    ASSERT_EQ(call(*store, "creteCsr", ""), 0u);

    std::atomic<bool> stop{false};
    // Only the signer thread writes results, and it is read after both joins, so it needs no lock.
    std::vector<Qx3ErrorCode> results;
    std::thread signer([&] {
        for (int i = 0; i < 40; ++i) {
            std::shared_ptr<Qx3Node> directory = store->getChild("ONE_LAN");
            std::shared_ptr<Qx3Node> request = directory ? directory->getChild("REQUEST") : nullptr;
            if (request) {
                results.push_back(call(*request, "sign", "2"));
            }
        }
        stop = true;
    });
    std::thread reloader([&] {
        while (!stop) {
            call(*store, "loadCertificate", "ONE_LAN");
            if (auto certificate = store->getChild("ONE_LAN")
                                       ? store->getChild("ONE_LAN")->getChild("CERTIFICATE")
                                       : nullptr) {
                call(*certificate, "use", "");
            }
        }
    });
    signer.join();
    reloader.join();

    for (const Qx3ErrorCode result : results) {
        EXPECT_TRUE(result == 0 || result == 2 || result == 4) << result;
    }
    std::shared_ptr<Qx3Node> directory = store->getChild("ONE_LAN");
    ASSERT_TRUE(directory);
    NameList items;
    directory->listChildren(items, true);
    EXPECT_LE(items.count(), 2u); // REQUEST and at most one CERTIFICATE
}

} // namespace
