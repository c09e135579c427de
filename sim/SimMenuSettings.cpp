/*
 * Parses the ZR2S_MENU_SETTINGS text into client and pool settings and installs them.
 * parseSimMenuSettings works on a copy and assigns it back only after every word passes, so one
 * bad word leaves the caller's settings as they were. applySimMenuSettings starts from
 * default-constructed settings, so names missing from the text keep those defaults, and hands the
 * client and pool parts to the two static setters.
 */
#include "SimMenuSettings.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Upper bound for every interval: 24 hours in milliseconds, small enough for the int casts in the
// stores.
constexpr qlonglong longestIntervalMs = 86400000;

} // namespace

bool parseSimMenuSettings(const QString& text, SimMenuSettings& settings, QString& error)
{
    SimMenuSettings result = settings;
    struct Field {
        qlonglong low;
        qlonglong high;
        std::function<void(qlonglong)> store;
    };
    // Each name maps to its inclusive range and a store writing into result, the copy; the lambdas
    // capture result by reference, so they are valid only within this call.
    const std::map<QString, Field> fields{
        {QStringLiteral("port"),
         {1, 65535, [&](qlonglong value) { result.client.port = QString::number(value); }}},
        {QStringLiteral("connectionTimeoutMs"),
         {1, longestIntervalMs, [&](qlonglong value) { result.client.connectionTimeoutMs = int(value); }}},
        {QStringLiteral("reconnectIntervalMs"),
         {1, longestIntervalMs, [&](qlonglong value) { result.client.reconnectIntervalMs = int(value); }}},
        {QStringLiteral("openRetryIntervalMs"),
         {1, longestIntervalMs, [&](qlonglong value) { result.client.openRetryIntervalMs = int(value); }}},
        {QStringLiteral("openAttempts"),
         {1, 1000, [&](qlonglong value) { result.client.openAttempts = int(value); }}},
        {QStringLiteral("lockedWarningMs"),
         {1, longestIntervalMs, [&](qlonglong value) { result.pool.lockedWarningMs = int(value); }}},
        {QStringLiteral("messageMs"),
         {1, longestIntervalMs, [&](qlonglong value) { result.pool.messageMs = int(value); }}},
        {QStringLiteral("failRefreshMs"),
         {1, longestIntervalMs, [&](qlonglong value) { result.pool.failRefreshMs = int(value); }}},
    };
    // Empty pieces from repeated spaces are skipped, and a later word for the same name overwrites
    // the earlier one.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const auto field = fields.find(word.left(equals));
        // indexOf gives -1 without '=' and 0 for a leading '='; both are refused here. With -1,
        // left(-1) returns the whole word, so the lookup alone would match a bare name such as
        // "port".
        if (equals <= 0 || field == fields.end()) {
            error = QStringLiteral("unknown setting \"%1\"").arg(word);
            return false;
        }
        const QString digits = word.mid(equals + 1);
        // At most nine digits keeps the value below 10^9, so toLongLong cannot overflow; a sign, a
        // space or an empty value becomes -1, which every range (low 1) rejects. Example:
        // "port=70000" parses to 70000 and fails the 1-65535 check.
        bool number = !digits.isEmpty() && digits.size() <= 9;
        for (const QChar c : digits) {
            number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }
        const qlonglong value = number ? digits.toLongLong() : -1;
        if (value < field->second.low || value > field->second.high) {
            error = QStringLiteral("\"%1\": a number from %2 to %3")
                        .arg(word)
                        .arg(field->second.low)
                        .arg(field->second.high);
            return false;
        }
        field->second.store(value);
    }
    settings = result;
    return true;
}

void applySimMenuSettings()
{
    const char* text = std::getenv("ZR2S_MENU_SETTINGS");
    if (text == nullptr) {
        return;
    }
    SimMenuSettings settings;
    QString error;
    // fromLocal8Bit converts the environment bytes with the locale's encoding before parsing.
    if (!parseSimMenuSettings(QString::fromLocal8Bit(text), settings, error)) {
        std::fprintf(stderr, "ZR2S_MENU_SETTINGS ignored: %s\n", qPrintable(error));
        return;
    }
    Qx3Manager::setInstanceSettings(settings.client);
    Pool::Services services;
    services.intervals = settings.pool;
    Pool::setInstanceServices(services);
}
