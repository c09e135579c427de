#pragma once

#include <cstdint>
#include <memory>

#include "network/QxrX509.hpp"
#include "network/QxrX509CommonFields.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"

class QxrCertificatesNode;

// REQUEST under a certificate directory's node: the request's subject, read-only, and sign,
// which makes a self-signed certificate of it in the same directory. The store is not owned:
// it owns this node's directory node and outlives it.
class QxrX509RequestNode : public QxrX509CommonFields {
public:
    QxrX509RequestNode(const char* name, std::unique_ptr<QxrX509Request> request,
                       QxrCertificatesNode* store = nullptr);
    ~QxrX509RequestNode() override;

    QxrX509Request& request() { return *request_; }

    // A day count as sign reads it: a decimal integer (leading blanks, an optional sign,
    // digits as far as they go, none gives 0) taken modulo 65536, 0 meaning 365.
    static uint16_t parseDays(const char* text);

    // Under the store's lock first, as every change of the store.
    Qx3ErrorCode callMethod(const char* name, const char* argumentText, char* result,
                            uint32_t resultSize) override;

private:
    Qx3ErrorCode sign(ArgumentList& arguments, char* result, uint32_t resultSize);

    std::shared_ptr<ObjectMethod<QxrX509RequestNode>> sign_;
    std::unique_ptr<QxrX509Request> request_;
    QxrCertificatesNode* store_;
};

// CERTIFICATE under a certificate directory's node: the certificate's subject, read-only, its
// ISSUER child, Used (whether the web server has its snippet) and use, which puts the
// certificate into the web server's configuration or takes it out.
class QxrX509CertificateNode : public QxrX509CommonFields {
public:
    QxrX509CertificateNode(const char* name, std::unique_ptr<QxrX509Certificate> certificate,
                           QxrCertificatesNode* store = nullptr);
    ~QxrX509CertificateNode() override;

    QxrX509Certificate& certificate() { return *certificate_; }
    bool used() { return used_->value(); }
    void setUsed(bool used) { used_->setValue(used); }

    // Under the store's lock first, as every change of the store.
    Qx3ErrorCode callMethod(const char* name, const char* argumentText, char* result,
                            uint32_t resultSize) override;

private:
    Qx3ErrorCode use(ArgumentList& arguments, char* result, uint32_t resultSize);

    std::shared_ptr<ObjectMethod<QxrX509CertificateNode>> use_;
    std::shared_ptr<PropertyBool> used_;
    std::unique_ptr<QxrX509Certificate> certificate_;
    std::shared_ptr<QxrX509CommonFields> issuer_;
    QxrCertificatesNode* store_;
};
