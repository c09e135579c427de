// The certificate store holds whatever an administrator, another program or a broken disk left
// in it. The input is up to four files separated by "#####\n": key.pem, csr.pem and crt.pem
// of one store directory, then the web server's template. Loading never crashes, every field
// stays within its bound, and a snippet is written only for a host name, below configs/.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "System/RootPath.hpp"
#include "network/HostNameRules.hpp"
#include "network/QxrCertificatesNode.hpp"
#include "network/QxrX509.hpp"
#include "network/QxrX509CommonFields.hpp"
#include "network/QxrX509ItemNodes.hpp"
#include "network/WebServerConfig.hpp"

namespace {

// Not const because mkdtemp overwrites the XXXXXX in place; afterwards the array holds the created
// directory's name, which removeFuzzRoot uses.
char fuzzRoot[] = "/tmp/zr2s-fuzz-x509-XXXXXX";

void removeFuzzRoot()
{
    std::error_code ignored;
    // The error_code overload reports a failure into ignored rather than throwing during exit.
    std::filesystem::remove_all(fuzzRoot, ignored);
}

// The lambda runs once per process, and the environment variable is set before any resolvePath
// call here. With NDEBUG the assert vanishes, and a failed setup goes unnoticed.
void useFuzzRoot()
{
    static const bool made = [] {
        if (mkdtemp(fuzzRoot) == nullptr) {
            return false;
        }
        std::atexit(removeFuzzRoot);
        setenv("ZR2S_ROOT", fuzzRoot, 1);
        std::error_code error;
        std::filesystem::create_directories(resolvePath("/etc/ssl/certificates/FUZZ"), error);
        std::filesystem::create_directories(resolvePath("/etc/lighttpd/configs"), error);
        return !error;
    }();
    assert(made);
}

// Truncation keeps a shorter piece from leaving the tail of an earlier input's file behind.
void writeFile(const char* path, const std::string& text)
{
    std::ofstream out(resolvePath(path), std::ios::binary | std::ios::trunc);
    out << text;
}

// Each of the seven subject fields must exist and print within maximumFieldLength. The node's name
// must be exactly as long as the common name, and must be a valid store directory name whenever
// the common name is a host name.
void checkFields(QxrX509CommonFields& node)
{
    const char* names[] = {"CommonName",   "CountryName",      "StateOrProvinceName",
                           "LocalityName", "OrganizationName", "OrganizationalUnitName",
                           "EmailAddress"};
    for (const char* name : names) {
        std::shared_ptr<Property> property = node.getProperty(name);
        assert(property);
        char text[Property::textBufferSize];
        property->toString(text, sizeof text);
        assert(std::string(text).size() <= QxrX509Base::maximumFieldLength);
    }
    const std::string nodeName = node.nodeName();
    assert(nodeName.size() == node.commonName().size());
    if (isHostName(node.commonName())) {
        assert(isStoreDirectoryName(nodeName));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    useFuzzRoot();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t from = 0;
    // At most three separators are cut. For example, "a#####\nb" gives "a" and "b", and resize
    // then adds two empty pieces, so all four files are always rewritten.
    while (pieces.size() < 3) {
        const size_t at = input.find("#####\n", from);
        if (at == std::string::npos) {
            break;
        }
        pieces.push_back(input.substr(from, at - from));
        // Six is the separator's length.
        from = at + 6;
    }
    pieces.push_back(input.substr(from));
    pieces.resize(4);

    writeFile("/etc/ssl/certificates/FUZZ/key.pem", pieces[0]);
    writeFile("/etc/ssl/certificates/FUZZ/csr.pem", pieces[1]);
    writeFile("/etc/ssl/certificates/FUZZ/crt.pem", pieces[2]);
    writeFile(webServerConfigTemplate, pieces[3]);

    auto store = std::make_shared<QxrCertificatesNode>();
    if (store->loadDirectory("FUZZ") == 0) {
        std::shared_ptr<Qx3Node> directory = store->getChild("FUZZ");
        assert(directory);
        for (const char* item : {"REQUEST", "CERTIFICATE"}) {
            // A missing child or one of another type gives a null pointer here and is skipped.
            if (auto* fields = dynamic_cast<QxrX509CommonFields*>(directory->getChild(item).get())) {
                checkFields(*fields);
            }
        }
        if (auto* certificate =
                dynamic_cast<QxrX509CertificateNode*>(directory->getChild("CERTIFICATE").get())) {
            checkFields(*dynamic_cast<QxrX509CommonFields*>(certificate->getChild("ISSUER").get()));
            const std::string commonName = certificate->commonName();
            // A snippet may be written only for a host name. A written one is removed straight
            // away, so the listing below and the next input start without it.
            const int result = createWebServerConfig(commonName, "FUZZ");
            assert(result != 0 || isHostName(commonName));
            if (result == 0) {
                removeWebServerConfig(commonName);
            }
        }
    }
    // Whatever the common name, nothing lands beside the snippets' directory.
    DIR* listing = ::opendir(resolvePath("/etc/lighttpd").c_str());
    assert(listing != nullptr);
    // Only these four entries may exist, whatever common name the certificate carried.
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        assert(name == "." || name == ".." || name == "configs" || name == "10-TEMPLATE.conf");
    }
    ::closedir(listing);

    // Up to 300 characters of the template piece also go straight to the name routines. Their
    // results are ignored, so only crashes and the routines' own checks count.
    const std::string text = pieces[3].substr(0, 300);
    QxrX509CommonFields::toNodeName(text);
    isHostName(text);
    isStoreDirectoryName(text);
    createWebServerConfig(text, "FUZZ");
    removeWebServerConfig(text);
    return 0;
}
