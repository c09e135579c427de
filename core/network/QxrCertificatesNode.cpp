/*
 * Keeps the certificate store's directories on disk in step with child nodes. init and
 * loadDirectory build one node per directory from its files; creteCsr writes a key and a request
 * and only then shows them; removeItems, signRequest and useCertificate change files and nodes
 * together. Every such change holds storeLock_, which callMethod also takes around each method
 * call, so a method sees tree and disk under one lock. The single shared instance sits behind its
 * own mutex, and destroyInstance drops it so that the destructor, which takes every directory node
 * out, runs outside that mutex.
 */
#include "network/QxrCertificatesNode.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "FileDescriptor/WholeFile.hpp"
#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"
#include "System/RootPath.hpp"
#include "network/HostNameRules.hpp"
#include "network/QxrX509ItemNodes.hpp"
#include "network/ServiceCommands.hpp"
#include "network/StoreFiles.hpp"
#include "network/WebServerConfig.hpp"

namespace {

constexpr const char* kRequest = "REQUEST";
constexpr const char* kCertificate = "CERTIFICATE";
constexpr const char* kCaCertificate = "CA_CERTIFICATE";
// Owner and group may read, write and enter a store directory; others get no access.
constexpr mode_t kDirectoryMode = 0770;
constexpr const char* kSource = "IP";

// Function-local statics are built on first call, so the mutex exists before any getInstance
// whatever the order of static initialisation.
Mutex& instanceLock()
{
    static Mutex lock;
    return lock;
}

std::shared_ptr<QxrCertificatesNode>& instance()
{
    static std::shared_ptr<QxrCertificatesNode> node; // guarded by instanceLock()
    return node;
}

// The result is the store root, then nodeName, then a slash, so a file name such as crt.pem can be
// appended directly.
std::string directoryPath(const std::string& nodeName)
{
    return std::string(certificateStoreRoot) + nodeName + "/";
}

// The unlink result is ignored, so a file that is already gone raises no error.
void removeFile(const std::string& path)
{
    ::unlink(resolvePath(path.c_str()).c_str());
}

// Flushed at once, so each line shows up even when output is buffered.
void say(const char* format, const std::string& path)
{
    std::printf(format, path.c_str());
    std::fflush(stdout);
}

// The one argument of a delete method in its node name form.
std::string nodeNameArgument(ArgumentList& arguments)
{
    // No argument, more than one, or a null one all become empty text before conversion.
    const char* text = arguments.count() == 1 ? arguments.at(0) : nullptr;
    return QxrX509CommonFields::toNodeName(text != nullptr ? text : "");
}

} // namespace

// log_ falls back to the core log, so later log calls need no null test; each method object binds
// this with its argument count, 0 for creteCsr and 1 for the others.
QxrCertificatesNode::QxrCertificatesNode(Log* log)
    : QxrX509CommonFields("CERTIFICATES", nullptr, false), log_(log != nullptr ? log : getCoreLog()),
      creteCsr_(std::make_shared<ObjectMethod<QxrCertificatesNode>>("creteCsr", this,
                                                                    &QxrCertificatesNode::creteCsr, 0)),
      deleteCsr_(std::make_shared<ObjectMethod<QxrCertificatesNode>>("deleteCsr", this,
                                                                     &QxrCertificatesNode::deleteCsr, 1)),
      deleteCrt_(std::make_shared<ObjectMethod<QxrCertificatesNode>>("deleteCrt", this,
                                                                     &QxrCertificatesNode::deleteCrt, 1)),
      deleteCacert_(std::make_shared<ObjectMethod<QxrCertificatesNode>>(
          "deleteCacert", this, &QxrCertificatesNode::deleteCacert, 1)),
      loadCertificate_(std::make_shared<ObjectMethod<QxrCertificatesNode>>(
          "loadCertificate", this, &QxrCertificatesNode::loadCertificate, 1))
{
    creteCsr_->setDescription("Create a Certificate Request using the data given in the fields of this node");
    deleteCsr_->setDescription(
        "[<CommonName or QX3 Node>] Delete a Certificate Request. Calling this function will remove the "
        "Certificate Request under the given node, but will not touch anything else associated with the CN.");
    deleteCrt_->setDescription(
        "[<CommonName or QX3 Node>] Delete a Certificate. Calling this finction will remove the Certificate "
        "and CA "
        "Certificate under the given node, but will not touch anything else associated with the CN.");
    deleteCacert_->setDescription(
        "[<CommonName or QX3 Node>] Delete a CA Certificate. Calling this finction will remove the CA "
        "Certificate "
        "under the given node, but will not touch anything else associated with the CN.");
    loadCertificate_->setDescription(
        "[<Node Name>] Load/reload a node under this node (used for internal purposes)");
    addMethod(creteCsr_);
    addMethod(deleteCsr_);
    addMethod(deleteCrt_);
    addMethod(deleteCacert_);
    addMethod(loadCertificate_);
}

QxrCertificatesNode::~QxrCertificatesNode()
{
    // Names are collected first and each node is then taken out by name, so the child list is not
    // changed while it is walked.
    NameList names;
    listChildren(names, true);
    for (uint32_t i = 0; i < names.count(); ++i) {
        removeDirectoryNode(names.at(i));
    }
}

Qx3ErrorCode QxrCertificatesNode::callMethod(const char* name, const char* argumentText, char* result,
                                             uint32_t resultSize)
{
    // Holding storeLock_ for the whole call makes every method of this node run with the store
    // locked, before any lock the base class takes; the lock is recursive, so the methods that
    // lock it again do not block.
    ScopedLock hold(storeLock_);
    return QxrX509CommonFields::callMethod(name, argumentText, result, resultSize);
}

std::shared_ptr<QxrCertificatesNode> QxrCertificatesNode::getInstance()
{
    // Check and creation happen under one lock, so two first callers cannot make two nodes.
    ScopedLock hold(instanceLock());
    if (!instance()) {
        instance() = std::make_shared<QxrCertificatesNode>();
    }
    return instance();
}

void QxrCertificatesNode::destroyInstance()
{
    // The static is left empty, so the next getInstance builds a fresh node.
    std::shared_ptr<QxrCertificatesNode> node;
    {
        ScopedLock hold(instanceLock());
        node.swap(instance());
    }
    // Released outside the lock: the last share destroys the node with its directories.
}

int QxrCertificatesNode::init(std::shared_ptr<QxrKey> key)
{
    ScopedLock hold(storeLock_);
    // A second init returns 3 without replacing the key or rescanning, so directories are loaded
    // only once.
    if (key_) {
        return 3;
    }
    key_ = std::move(key);
    DIR* directory = ::opendir(resolvePath(certificateStoreRoot).c_str());
    // A root that is missing or cannot be opened is not an error: the store starts empty and the
    // key is kept.
    if (directory == nullptr) {
        return 0;
    }
    while (const dirent* entry = ::readdir(directory)) {
        // Entries that fail the store-directory rule are skipped and get no node.
        if (isStoreDirectoryName(entry->d_name)) {
            // A key copy left by a write cut short has no node a client could delete it by,
            // and a directory's files may never be written again.
            removeWholeFileLeftoversIn(directoryPath(entry->d_name).c_str());
            loadDirectory(entry->d_name);
        }
    }
    ::closedir(directory);
    return 0;
}

void QxrCertificatesNode::setKey(std::shared_ptr<QxrKey> key)
{
    ScopedLock hold(storeLock_);
    key_ = std::move(key);
}

Qx3ErrorCode QxrCertificatesNode::loadDirectory(const std::string& nodeName)
{
    // Recursive, because init, removeItems and loadCertificate call this with the lock already
    // held.
    ScopedLock hold(storeLock_);
    const std::string directory = directoryPath(nodeName);
    // Only regular files are read: a FIFO or a device put in the store must not block here.
    const std::string keyFile = directory + "key.pem";
    std::shared_ptr<QxrKey> key = isRegularFile(keyFile) ? QxrKey::load(keyFile) : nullptr;
    // The request is read with this directory's own key.pem, not key_, so each directory keeps its
    // own key.
    std::unique_ptr<QxrX509Request> request = QxrX509Request::load(directory + "csr.pem", key);
    std::unique_ptr<QxrX509Certificate> certificate = QxrX509Certificate::load(directory + "crt.pem");
    std::unique_ptr<QxrX509Certificate> caCertificate = QxrX509Certificate::load(directory + "ca_cert.pem");
    // A directory holding only key.pem, or only unreadable files, gets no node; storeRequest can
    // reuse it later.
    if (!request && !certificate && !caCertificate) {
        return Qx3Error::notExists;
    }
    auto node = std::make_shared<Qx3Node>(nodeName.c_str());
    if (request) {
        node->addChild(std::make_shared<QxrX509RequestNode>(kRequest, std::move(request), this));
    }
    if (certificate) {
        node->addChild(std::make_shared<QxrX509CertificateNode>(kCertificate, std::move(certificate), this));
    }
    if (caCertificate) {
        // Writable: a write changes only the value shown.
        node->addChild(std::make_shared<QxrX509CommonFields>(kCaCertificate, caCertificate.get(), false));
    }
    // The directory node is attached only once it is complete, so the tree never shows it half
    // built.
    addChild(node);
    return Qx3Error::success;
}

Qx3ErrorCode QxrCertificatesNode::removeDirectoryNode(const std::string& nodeName)
{
    ScopedLock hold(storeLock_);
    std::shared_ptr<Qx3Node> node = getChild(nodeName.c_str());
    if (!node) {
        return Qx3Error::notExists;
    }
    // The node is prepared for destruction while it is still a child, then detached from this
    // node.
    node->prepareForDestruction(true);
    removeChild(node);
    return Qx3Error::success;
}

Qx3ErrorCode QxrCertificatesNode::removeItems(const std::string& nodeName, bool caCertificate,
                                              bool certificate, bool request)
{
    ScopedLock hold(storeLock_);
    std::shared_ptr<Qx3Node> node = getChild(nodeName.c_str());
    if (!node) {
        return Qx3Error::notExists;
    }
    const std::string directory = directoryPath(node->getName());
    // One row per item, in the order CA certificate, certificate, request; asked says whether the
    // caller wants it deleted. For example, deleteCrt asks for the first two, so when all three
    // exist the request stays.
    const struct {
        std::shared_ptr<Qx3Node> node;
        bool asked;
        const char* file;
    } items[] = {{node->getChild(kCaCertificate), caCertificate, "ca_cert.pem"},
                 {node->getChild(kCertificate), certificate, "crt.pem"},
                 {node->getChild(kRequest), request, "csr.pem"}};

    // The web server must not lose the files of a certificate it serves.
    if (auto* shown = dynamic_cast<QxrX509CommonFields*>(items[1].node.get());
        shown != nullptr && (caCertificate || certificate) && isWebServerConfigured(*shown)) {
        // Refused before anything is deleted, so a refusal leaves files and nodes as they were;
        // deleting only the request is still allowed while the certificate is served.
        return Qx3Error::invalidValue;
    }
    // left records whether an item that exists was not asked for.
    bool left = false;
    for (const auto& item : items) {
        if (item.node && item.asked) {
            removeFile(directory + item.file);
            node->removeChild(item.node);
        } else if (item.node) {
            left = true;
        }
    }
    // The directory stays: info.html is dropped and the node is rebuilt from the remaining files.
    // After deleteCsr on a directory that also has a certificate, the new node shows only
    // CERTIFICATE. loadDirectory's result is not checked.
    if (left) {
        removeFile(directory + "info.html");
        removeDirectoryNode(nodeName);
        loadDirectory(nodeName);
        return Qx3Error::success;
    }
    // Nothing remains, so every file goes, key.pem included, and then the directory. If this fails
    // the directory node stays, although the item nodes and files asked for are already gone.
    const Qx3ErrorCode emptied = emptyDirectory(directory);
    if (emptied != Qx3Error::success) {
        return emptied;
    }
    removeDirectoryNode(nodeName);
    return Qx3Error::success;
}

Qx3ErrorCode QxrCertificatesNode::emptyDirectory(const std::string& directory)
{
    // A directory that cannot be opened counts as already removed.
    DIR* listing = ::opendir(resolvePath(directory.c_str()).c_str());
    if (listing == nullptr) {
        return Qx3Error::success;
    }
    Qx3ErrorCode result = Qx3Error::success;
    while (const dirent* entry = ::readdir(listing)) {
        // The listing includes . and .., which must not be unlinked.
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::string path = directory + entry->d_name;
        const std::string hostPath = resolvePath(path.c_str());
        struct stat status {};
        // lstat rather than stat, so a symbolic link is judged, and unlinked, as itself and not by
        // its target.
        if (::lstat(hostPath.c_str(), &status) != 0) {
            say("couldn't stat filesystem entry: %s\n", path);
            result = Qx3Error::internalError;
            break;
        }
        // Subdirectories are never removed recursively; one stops the emptying with an error.
        if (S_ISDIR(status.st_mode)) {
            say("directory found: %s\n", path);
            result = Qx3Error::internalError;
            // The first failure ends the loop; files removed before it stay removed.
            break;
        }
        if (::unlink(hostPath.c_str()) != 0) {
            say("couldn't remove file: %s\n", path);
            result = Qx3Error::internalError;
            break;
        }
        say("file removed: %s\n", path);
    }
    ::closedir(listing);
    // rmdir runs only when every entry went, and it fails if entries appeared in the meantime.
    if (result == Qx3Error::success && ::rmdir(resolvePath(directory.c_str()).c_str()) != 0) {
        say("Failed to remove directory %s\n", directory);
        result = Qx3Error::internalError;
    }
    return result;
}

std::shared_ptr<Qx3Node> QxrCertificatesNode::directoryOf(Qx3Node& item)
{
    // An item belongs to the store only while its parent is the very node stored under that name.
    // After loadCertificate rebuilds directory A, an item of the old A node compares unequal and
    // gets null.
    Qx3Node* parent = item.getParent();
    if (parent == nullptr) {
        return nullptr;
    }
    std::shared_ptr<Qx3Node> directory = getChild(parent->getName());
    return directory.get() == parent ? directory : nullptr;
}

Qx3ErrorCode QxrCertificatesNode::signRequest(QxrX509RequestNode& node, uint16_t days)
{
    ScopedLock hold(storeLock_);
    std::shared_ptr<Qx3Node> directory = directoryOf(node);
    if (!directory) {
        return Qx3Error::notExists;
    }
    // A certificate the web server serves is not replaced under it.
    std::shared_ptr<Qx3Node> previous = directory->getChild(kCertificate);
    if (auto* shown = dynamic_cast<QxrX509CommonFields*>(previous.get());
        shown != nullptr && isWebServerConfigured(*shown)) {
        return Qx3Error::invalidValue;
    }
    std::unique_ptr<QxrX509Certificate> certificate = node.request().selfSign(days);
    if (!certificate) {
        return Qx3Error::internalError;
    }
    // Saved into the node's own directory, whatever name the request's subject holds. A
    // certificate that was not kept is not shown: the previous one is still the file's.
    const std::string file = directoryPath(directory->getName()) + "crt.pem";
    if (!certificate->save(file)) {
        log_->log(3, kSource, 0, "Cannot write %s", file.c_str());
        return Qx3Error::internalError;
    }
    // The old certificate node is replaced only after the write succeeded.
    if (previous) {
        directory->removeChild(previous);
    }
    directory->addChild(std::make_shared<QxrX509CertificateNode>(kCertificate, std::move(certificate), this));
    return Qx3Error::success;
}

Qx3ErrorCode QxrCertificatesNode::useCertificate(QxrX509CertificateNode& node)
{
    ScopedLock hold(storeLock_);
    std::shared_ptr<Qx3Node> directory = directoryOf(node);
    if (!directory) {
        return Qx3Error::notExists;
    }
    // The name may come from a file on disk; it names the snippet and goes into its text.
    const std::string commonName = node.commonName();
    if (!isHostName(commonName)) {
        return Qx3Error::invalidValue;
    }
    // Using a name that is already served removes its configuration, so use switches serving on
    // and off in turn.
    Qx3ErrorCode result = isWebServerConfigured(commonName)
                              ? removeWebServerConfig(commonName)
                              : createWebServerConfig(commonName, directory->getName());
    // The web server restarts only after the configuration change succeeded.
    if (result == Qx3Error::success && !systemctlRestart("lighttpd")) {
        result = Qx3Error::internalError;
    }
    // The used flag is read back from the configuration, so it is right even when the change or
    // the restart failed.
    node.setUsed(isWebServerConfigured(commonName));
    return result;
}

Qx3ErrorCode QxrCertificatesNode::creteCsr(ArgumentList&, char*, uint32_t)
{
    ScopedLock hold(storeLock_);
    const std::string commonName = this->commonName();
    if (!isHostName(commonName)) {
        return Qx3Error::invalidValue;
    }
    // The host name's node name form is also the directory name, and an existing node refuses a
    // second request for the same name.
    const std::string nodeName = toNodeName(commonName);
    if (getChild(nodeName.c_str())) {
        return Qx3Error::alreadyExists;
    }
    // With no key from init or setKey, no request can be made.
    if (!key_) {
        return Qx3Error::internalError;
    }
    auto request = std::make_unique<QxrX509Request>(key_);
    // The request takes the shared key_, which storeRequest then writes as this directory's
    // key.pem.
    if (request->get() == nullptr || !request->setCommonName(commonName)) {
        return Qx3Error::invalidValue;
    }
    // Setter i gets fields()[i + 1], so fields()[0] goes to no setter here; for example,
    // fields()[3] goes to setLocalityName.
    bool (QxrX509Base::*const setters[])(const std::string&) = {&QxrX509Base::setCountryName,
                                                                &QxrX509Base::setStateOrProvinceName,
                                                                &QxrX509Base::setLocalityName,
                                                                &QxrX509Base::setOrganizationName,
                                                                &QxrX509Base::setOrganizationalUnitName,
                                                                &QxrX509Base::setEmailAddress};
    for (size_t i = 0; i < std::size(setters); ++i) {
        std::string value;
        fields()[i + 1]->getValue(value);
        // Empty fields stay out of the subject; a setter that refuses a value fails the call
        // before anything is written.
        if (!value.empty() && !((*request).*setters[i])(value)) {
            return Qx3Error::invalidValue;
        }
    }

    // Stored before it is shown, so that the tree never holds a request the disk does not.
    if (!storeRequest(*request, directoryPath(nodeName))) {
        return Qx3Error::internalError;
    }
    auto directoryNode = std::make_shared<Qx3Node>(nodeName.c_str());
    addChild(directoryNode);
    directoryNode->addChild(std::make_shared<QxrX509RequestNode>(kRequest, std::move(request), this));

    // Fields are cleared only on success, each notifying only if it held text, so a failed call
    // leaves the client's input in place.
    for (const auto& field : fields()) {
        std::string value;
        field->getValue(value);
        if (!value.empty()) {
            field->setValue("");
            field->notify();
        }
    }
    return Qx3Error::success;
}

bool QxrCertificatesNode::storeRequest(QxrX509Request& request, const std::string& directory)
{
    // An existing directory is reused (one left with a key alone has no node).
    const bool created = ::mkdir(resolvePath(directory.c_str()).c_str(), kDirectoryMode) == 0;
    // EEXIST alone is not enough, since a file of that name must not be taken for the directory.
    if (!created && (errno != EEXIST || !isDirectory(directory))) {
        log_->log(3, kSource, 0, "Cannot create %s", directory.c_str());
        return false;
    }
    const std::string keyFile = directory + "key.pem";
    const std::string requestFile = directory + "csr.pem";
    const std::string* failed = nullptr;
    // The key is written first, then the request; when the request fails, the key file is removed
    // again.
    if (!request.key()->save(keyFile)) {
        failed = &keyFile;
    } else if (!request.save(requestFile)) {
        failed = &requestFile;
        removeFile(keyFile);
    }
    if (failed == nullptr) {
        return true;
    }
    log_->log(3, kSource, 0, "Cannot write %s", failed->c_str());
    // Only a directory that this call made is removed.
    if (created) {
        // Empty again by now; one another program filled meanwhile stays.
        ::rmdir(resolvePath(directory.c_str()).c_str());
    }
    return false;
}

Qx3ErrorCode QxrCertificatesNode::deleteCsr(ArgumentList& arguments, char*, uint32_t)
{
    // Only the request; deleteCrt below also removes the CA certificate, and deleteCacert removes
    // only that.
    return removeItems(nodeNameArgument(arguments), false, false, true);
}

Qx3ErrorCode QxrCertificatesNode::deleteCrt(ArgumentList& arguments, char*, uint32_t)
{
    return removeItems(nodeNameArgument(arguments), true, true, false);
}

Qx3ErrorCode QxrCertificatesNode::deleteCacert(ArgumentList& arguments, char*, uint32_t)
{
    return removeItems(nodeNameArgument(arguments), true, false, false);
}

Qx3ErrorCode QxrCertificatesNode::loadCertificate(ArgumentList& arguments, char*, uint32_t)
{
    ScopedLock hold(storeLock_);
    const std::string nodeName = nodeNameArgument(arguments);
    // Only a store directory itself: "A/B" or ".." would load some other directory as a node.
    if (!isStoreDirectoryName(nodeName) || !isDirectory(directoryPath(nodeName))) {
        return Qx3Error::notExists;
    }
    // The node is dropped and rebuilt from disk; if no item file can be read, it stays gone and
    // notExists is returned.
    removeDirectoryNode(nodeName);
    return loadDirectory(nodeName);
}
