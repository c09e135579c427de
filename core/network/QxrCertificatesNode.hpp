#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Lock/Lock.hpp"
#include "network/QxrKey.hpp"
#include "network/QxrX509CommonFields.hpp"
#include "nodes/Method.hpp"

class Log;
class QxrX509CertificateNode;
class QxrX509Request;
class QxrX509RequestNode;

// /MANAGEMENT/NETWORK/SECURITY/CERTIFICATES: the certificate store under
// /etc/ssl/certificates/, one directory per host name (in its node name form) holding key.pem,
// csr.pem, crt.pem and ca_cert.pem, each directory shown as a child node with REQUEST,
// CERTIFICATE (and its ISSUER) and CA_CERTIFICATE. Clients fill in the subject fields and call
// creteCsr; REQUEST's sign and CERTIFICATE's use run here too, so that every change of the store
// and of its nodes happens under one lock.
//
// Locks: storeLock_ comes first, before the lock of any node of the store (its own included):
// the store and its item nodes take it around every CALL, and nodes are built and taken out
// under it.
class QxrCertificatesNode : public QxrX509CommonFields {
public:
    // log: null is the core log.
    explicit QxrCertificatesNode(Log* log = nullptr);
    ~QxrCertificatesNode() override;

    // The one node of the daemon, made on first use; destroyInstance forgets it.
    static std::shared_ptr<QxrCertificatesNode> getInstance();
    static void destroyInstance();

    // Keeps the key for later requests and loads every store directory whose name passes the
    // store-directory rule. 3 when a key was given before (nothing happens), else 0.
    int init(std::shared_ptr<QxrKey> key);
    // The key of requests made from now on; existing directories keep their own key.pem.
    void setKey(std::shared_ptr<QxrKey> key);

    // Builds the node of one store directory from its files: 0, or 2 when none of the
    // request (with its key), certificate and CA certificate could be read (no node then).
    Qx3ErrorCode loadDirectory(const std::string& nodeName);
    // 2 when there is no such node, else 0 after it was taken out and destroyed.
    Qx3ErrorCode removeDirectoryNode(const std::string& nodeName);
    // Deletes the items asked for (files and nodes); an emptied directory is removed from
    // disk, printing each file removed. 2 no such node; 4 the certificate to remove is in
    // use; 10 the directory could not be emptied.
    Qx3ErrorCode removeItems(const std::string& nodeName, bool caCertificate, bool certificate, bool request);

    // sign of a REQUEST node: 0; 2 the node left the store; 4 the directory's certificate is
    // in use (it would be replaced); 10 signing or writing crt.pem failed (logged; the node
    // keeps the certificate it showed).
    Qx3ErrorCode signRequest(QxrX509RequestNode& node, uint16_t days);
    // use of a CERTIFICATE node: 0; 2 a file is missing or the node left the store; 4 the
    // common name breaks the host-name rule; 10 template, snippet or restart failed.
    Qx3ErrorCode useCertificate(QxrX509CertificateNode& node);

    // Taken by the item nodes around their CALLs, before their own lock.
    RecursiveMutex& storeLock() { return storeLock_; }
    Qx3ErrorCode callMethod(const char* name, const char* argumentText, char* result,
                            uint32_t resultSize) override;

private:
    Qx3ErrorCode creteCsr(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode deleteCsr(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode deleteCrt(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode deleteCacert(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode loadCertificate(ArgumentList& arguments, char* result, uint32_t resultSize);

    // The directory node holding item while it is still in the store, else null.
    std::shared_ptr<Qx3Node> directoryOf(Qx3Node& item);
    Qx3ErrorCode emptyDirectory(const std::string& directory);
    // Writes the request's key and the request into directory (made when missing). False, logged,
    // when any of them could not be written; what this call wrote is removed again.
    bool storeRequest(QxrX509Request& request, const std::string& directory);

    Log* log_;
    std::shared_ptr<ObjectMethod<QxrCertificatesNode>> creteCsr_;
    std::shared_ptr<ObjectMethod<QxrCertificatesNode>> deleteCsr_;
    std::shared_ptr<ObjectMethod<QxrCertificatesNode>> deleteCrt_;
    std::shared_ptr<ObjectMethod<QxrCertificatesNode>> deleteCacert_;
    std::shared_ptr<ObjectMethod<QxrCertificatesNode>> loadCertificate_;
    RecursiveMutex storeLock_;
    std::shared_ptr<QxrKey> key_; // guarded by storeLock_
};
