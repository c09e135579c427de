/*
 * Implements the shared test helpers. MessageLog captures Qt messages through a process-wide
 * handler and stores them as lines prefixed with a kind letter. RecordingSink writes each Qx3Sink
 * callback down as a text line and may run an action after it. ConnectedClient starts a scripted
 * server on loopback and builds a Qx3Manager with short intervals that points at it. Messages go
 * only to the most recently constructed MessageLog, because the handler writes through one static
 * pointer.
 */
#include "MenuTestSupport.hpp"

#include "QtEventLoop.hpp"
#include "core/PropertyCatalogue.hpp"

namespace {

// Set by the MessageLog constructor and cleared by its destructor. Null means incoming messages
// are dropped.
MessageLog* activeLog = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Messages arriving outside any MessageLog are discarded. They are not forwarded to the
    // previous handler.
    if (activeLog == nullptr) {
        return;
    }
    // Debug messages, and any type not listed below, are marked 'D'.
    char kind = 'D';
    if (type == QtWarningMsg) {
        kind = 'W';
    } else if (type == QtCriticalMsg || type == QtFatalMsg) {
        kind = 'C';
    } else if (type == QtInfoMsg) {
        kind = 'I';
    }
    // A null category counts as "default", and lines from the default category carry the bare
    // text.
    const QString category = QString::fromLatin1(context.category != nullptr ? context.category : "default");
    const QString line = category == QLatin1String("default") ? text : category + QStringLiteral(": ") + text;
    // For example, a warning "lost" in category "qx3" is stored as "W qx3: lost".
    activeLog->lines << QString(QLatin1Char(kind)) + QLatin1Char(' ') + line;
}

} // namespace

// Keeps the handler that was installed before, so the destructor can restore it.
MessageLog::MessageLog() : previous_(qInstallMessageHandler(recordMessage))
{
    activeLog = this;
}

MessageLog::~MessageLog()
{
    // Clears the pointer before restoring the handler. When two logs are nested, destroying the
    // inner one also stops the outer one from recording.
    activeLog = nullptr;
    qInstallMessageHandler(previous_);
}

QStringList MessageLog::of(char kind) const
{
    QStringList texts;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char(kind))) {
            // mid(2) strips the kind letter and its blank.
            texts << line.mid(2);
        }
    }
    return texts;
}

int MessageLog::count(const QString& text) const
{
    int found = 0;
    for (const QString& line : lines) {
        // Counts exact matches of the whole text after the prefix, across all kinds.
        found += line.mid(2) == text ? 1 : 0;
    }
    return found;
}

void RecordingSink::record(const QString& call)
{
    calls << call;
    // The action runs after the call is added, so it already sees that call in calls.
    if (action) {
        action();
    }
}

void RecordingSink::onNode(const QString& nodeLine)
{
    record(QStringLiteral("node ") + nodeLine);
}

void RecordingSink::onValue(const QString& key, const QString& value)
{
    record(QStringLiteral("value ") + key + QLatin1Char('=') + value);
}

void RecordingSink::onChange(const QString& key, const QString& value)
{
    record(QStringLiteral("change ") + key + QLatin1Char('=') + value);
}

void RecordingSink::onNodeAdded(const QString& parent, const QString& child)
{
    record(QStringLiteral("added ") + parent + QLatin1Char(' ') + child);
}

void RecordingSink::onNodeRemoved(const QString& parent, const QString& child)
{
    record(QStringLiteral("removed ") + parent + QLatin1Char(' ') + child);
}

Qx3ClientSettings quickSettings(quint16 port)
{
    Qx3ClientSettings settings;
    settings.port = QString::number(port);
    settings.connectionTimeoutMs = 400;
    settings.reconnectIntervalMs = 20;
    settings.openRetryIntervalMs = 20;
    return settings;
}

ConnectedClient::ConnectedClient(int openRetryMs)
{
    ensureQtApplication();
    // The static initializer runs once per process, so the catalogue is filled once however many
    // clients the tests create.
    static const bool filled = [] {
        initPropertyCatalogue();
        return true;
    }();
    static_cast<void>(filled);
    // If the server cannot listen, client stays null and connect() returns false.
    if (server.listen()) {
        Qx3ClientSettings settings = quickSettings(server.port());
        // Replaces the 20 ms retry from quickSettings with the constructor argument.
        settings.openRetryIntervalMs = openRetryMs;
        client = std::make_unique<Qx3Manager>(settings);
    }
}

ConnectedClient::~ConnectedClient() = default;

bool ConnectedClient::connect()
{
    if (!client) {
        return false;
    }
    client->connectToServer();
    // Returns true only once both ends see the connection. Otherwise it returns pumpUntil's
    // failure.
    return pumpUntil([this] { return client->isConnected() && server.hasClient(); });
}

QList<QByteArray> ConnectedClient::receivedLines(int count)
{
    // The result of the wait is ignored. After a timeout, fewer than count lines are returned, and
    // the caller's comparison then fails.
    pumpUntil([&] { return server.received.size() >= count; });
    return server.received.mid(0, count);
}
