/*
 * Node types for a stored request and a stored certificate, each showing its subject through
 * QxrX509CommonFields and exposing one method. Their callMethod overrides take the store's lock
 * before dispatching, so sign and use run under it; both hand the real work to the store through
 * signRequest and useCertificate. The certificate node adds a Used flag, read once from the
 * web-server configuration, and a child node holding the issuer's fields.
 */
#include "network/QxrX509ItemNodes.hpp"

#include "Lock/ScopedLock.hpp"
#include "network/QxrCertificatesNode.hpp"
#include "network/WebServerConfig.hpp"

// The base reads request.get() while the parameter still owns the request. It is moved into
// request_ only afterwards, because the base is built before any member.
QxrX509RequestNode::QxrX509RequestNode(const char* name, std::unique_ptr<QxrX509Request> request,
                                       QxrCertificatesNode* store)
    : QxrX509CommonFields(name, request.get(), true),
      sign_(std::make_shared<ObjectMethod<QxrX509RequestNode>>("sign", this, &QxrX509RequestNode::sign, 1)),
      request_(std::move(request)), store_(store)
{
    sign_->setDescription("Create self signed certificate. By default it creates a certificate valid for 365 "
                          "days, this can be changed by passing a number as argument.");
    addMethod(sign_);
}

QxrX509RequestNode::~QxrX509RequestNode() = default;

uint16_t QxrX509RequestNode::parseDays(const char* text)
{
    if (text == nullptr) {
        return 365;
    }
    // Skips the whitespace that isspace accepts in the C locale: the space character and tab
    // through carriage return.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // Kept modulo 65536 all the way, so no count of digits can overflow.
    uint16_t days = 0;
    // Digits stop at the first other character, so "30d" gives 30. "70000" wraps to 70000 - 65536
    // = 4464.
    for (; *text >= '0' && *text <= '9'; ++text) {
        days = static_cast<uint16_t>(days * 10u + static_cast<unsigned>(*text - '0'));
    }
    if (negative) {
        // Negation is modulo 65536, so "-1" becomes 65535.
        days = static_cast<uint16_t>(0u - days);
    }
    // "0", "65536" and text with no digits all end at 0 and fall back to 365.
    return days == 0 ? 365 : days;
}

Qx3ErrorCode QxrX509RequestNode::callMethod(const char* name, const char* argumentText, char* result,
                                            uint32_t resultSize)
{
    if (store_ == nullptr) {
        return QxrX509CommonFields::callMethod(name, argumentText, result, resultSize);
    }
    // The lock is held until the base's dispatch returns, covering sign and anything else
    // dispatched by name.
    ScopedLock hold(store_->storeLock());
    return QxrX509CommonFields::callMethod(name, argumentText, result, resultSize);
}

Qx3ErrorCode QxrX509RequestNode::sign(ArgumentList& arguments, char*, uint32_t)
{
    if (store_ == nullptr) {
        return Qx3Error::internalError;
    }
    // Only a single argument is parsed; no arguments or several give the 365-day default.
    return store_->signRequest(*this, parseDays(arguments.count() == 1 ? arguments.at(0) : nullptr));
}

// issuer_ needs certificate_ already set. This holds because certificate_ is declared before
// issuer_; reordering those members would make issuer_ read an empty pointer.
QxrX509CertificateNode::QxrX509CertificateNode(const char* name,
                                               std::unique_ptr<QxrX509Certificate> certificate,
                                               QxrCertificatesNode* store)
    : QxrX509CommonFields(name, certificate.get(), true),
      use_(std::make_shared<ObjectMethod<QxrX509CertificateNode>>("use", this, &QxrX509CertificateNode::use,
                                                                  0)),
      used_(std::make_shared<PropertyBool>("Used")), certificate_(std::move(certificate)),
      issuer_(std::make_shared<QxrX509CommonFields>("ISSUER", &certificate_->getIssuer(), true)),
      store_(store)
{
    use_->setDescription("Add certificate to the web server to use. If the certificate is already in use, "
                         "calling this method will remove it.");
    used_->setDescription("True if this certificate is used by the WebUI, false otherwise");
    used_->setReadOnly(true);
    // Evaluated once here; later changes show only through setUsed.
    used_->setValue(isWebServerConfigured(commonName()));
    addMethod(use_);
    addProperty(used_);
    addChild(issuer_);
}

QxrX509CertificateNode::~QxrX509CertificateNode()
{
    // The issuer child is detached from this node before the members holding it are destroyed.
    removeChild(issuer_);
}

Qx3ErrorCode QxrX509CertificateNode::callMethod(const char* name, const char* argumentText, char* result,
                                                uint32_t resultSize)
{
    if (store_ == nullptr) {
        return QxrX509CommonFields::callMethod(name, argumentText, result, resultSize);
    }
    // Same locking as the request node: use runs while the store's lock is held.
    ScopedLock hold(store_->storeLock());
    return QxrX509CommonFields::callMethod(name, argumentText, result, resultSize);
}

Qx3ErrorCode QxrX509CertificateNode::use(ArgumentList&, char*, uint32_t)
{
    if (store_ == nullptr) {
        return Qx3Error::internalError;
    }
    return store_->useCertificate(*this);
}
