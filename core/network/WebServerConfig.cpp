/*
 * Writes, tests and removes per-certificate web-server snippets, each built line by line from a
 * template. The snippet's file name comes from the common name, and the certificate files come
 * from a store directory. Both names are checked against the host-name and store-directory rules
 * before they reach a path or the snippet text.
 */
#include "network/WebServerConfig.hpp"

#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "FileDescriptor/RegularFile.hpp"
#include "FileDescriptor/WholeFile.hpp"
#include "System/RootPath.hpp"
#include "network/HostNameRules.hpp"
#include "network/QxrX509CommonFields.hpp"
#include "network/StoreFiles.hpp"

namespace {

constexpr mode_t kSnippetMode = 0644;

std::string snippetPath(const std::string& commonName)
{
    // For example, my-host.lan gives /etc/lighttpd/configs/10-my-host.lan.conf.
    return std::string(webServerConfigDirectory) + webServerConfigFileName(commonName);
}

// Every occurrence of what in line replaced by with, taken as plain text.
std::string replaceAll(const std::string& line, const std::string& what, const std::string& with)
{
    std::string out;
    size_t from = 0;
    // The search resumes after each replacement, so inserted text is never scanned again. "a
    // HOSTNAME b HOSTNAME" with my-host.lan gives "a my-host.lan b my-host.lan".
    for (size_t at = line.find(what); at != std::string::npos; at = line.find(what, from)) {
        out.append(line, from, at - from);
        out += with;
        from = at + what.size();
    }
    out.append(line, from, std::string::npos);
    return out;
}

} // namespace

std::string webServerConfigFileName(const std::string& commonName)
{
    return "10-" + commonName + ".conf";
}

bool isWebServerConfigured(const std::string& commonName)
{
    // The name check runs first, so a bad name is never joined into a path.
    return isHostName(commonName) && isReadableFile(snippetPath(commonName));
}

bool isWebServerConfigured(QxrX509CommonFields& node)
{
    return isWebServerConfigured(node.commonName());
}

int createWebServerConfig(const std::string& commonName, const std::string& directoryName)
{
    // The name becomes part of a file name and of the configuration's text.
    if (!isHostName(commonName) || !isStoreDirectoryName(directoryName)) {
        return 4;
    }
    std::string templateText;
    if (readRegularFile(webServerConfigTemplate, templateText) != 0 ||
        !isDirectory(webServerConfigDirectory)) {
        return 10;
    }
    // With directory MY_HOST_LAN the files are /etc/ssl/certificates/MY_HOST_LAN/crt.pem, key.pem
    // and ca_cert.pem.
    const std::string directory = std::string(certificateStoreRoot) + directoryName + "/";
    const std::string certificate = directory + "crt.pem";
    const std::string key = directory + "key.pem";
    const std::string caCertificate = directory + "ca_cert.pem";

    std::istringstream lines(templateText);
    std::string snippet;
    // getline drops each line end, so '\n' is added back below, including after the last line even
    // when the template had none there.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("HOSTNAME") != std::string::npos) {
            snippet += replaceAll(line, "HOSTNAME", commonName);
        } else if (line.find("HOST_CERT") != std::string::npos) {
            if (!isReadableFile(certificate)) {
                // Returning before the write leaves any earlier snippet for this name untouched.
                return 2;
            }
            snippet += replaceAll(line, "HOST_CERT", certificate);
        } else if (line.find("HOST_KEY") != std::string::npos) {
            if (!isReadableFile(key)) {
                return 2;
            }
            snippet += replaceAll(line, "HOST_KEY", key);
        } else if (line.find("HOST_CACERT") != std::string::npos) {
            // A missing CA file drops the line's text, but the newline below still leaves an empty
            // line in its place.
            if (isReadableFile(caCertificate)) {
                snippet += replaceAll(line, "HOST_CACERT", caCertificate);
            }
        } else {
            snippet += line;
        }
        snippet += '\n';
    }
    // Written whole: a snippet is either complete or absent, never half in use.
    return writeWholeFile(snippetPath(commonName).c_str(), snippet, kSnippetMode) == 0 ? 0 : 10;
}

int createWebServerConfig(const std::string& commonName)
{
    // For example, my-host.lan takes its files from the directory MY_HOST_LAN.
    return createWebServerConfig(commonName, QxrX509CommonFields::toNodeName(commonName));
}

int createWebServerConfig(QxrX509CommonFields& node)
{
    return createWebServerConfig(node.commonName());
}

int removeWebServerConfig(const std::string& commonName)
{
    if (!isHostName(commonName)) {
        return 4;
    }
    // A snippet that is already gone counts as removed, so removing it twice still returns 0.
    if (::unlink(resolvePath(snippetPath(commonName).c_str()).c_str()) != 0 && errno != ENOENT) {
        return 10;
    }
    return 0;
}
