/*
 * Implements the daemon client: requests go out through writeLine as "NNNN#" lines and are
 * recorded in pendingRequests_ under their signature, and incoming bytes pass through reader_ into
 * handleLine, which routes block markers, answer lines, OPEN answers, notifications and tree
 * changes. A node's OPEN waits in observerOpenAttempts_, retried by its own timer, until its "o-"
 * answer moves the waiting sinks into subscribers_; openAnswersDue_ absorbs the surplus answers to
 * repeated OPEN lines. QObject timers drive reconnecting, the connection time-out and the OPEN
 * retries, and a disconnect clears the framing and the count of unanswered lines.
 * forgetSinkEverywhere removes a sink from the tables of every live client.
 */
#include "core/Qx3Manager.hpp"

#include <QDebug>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QVarLengthArray>
#include <algorithm>
#include <set>

#include "core/Qx3Logging.hpp"
#include "core/Qx3Property.hpp"
#include "core/Qx3Sink.hpp"

namespace {

// Every client alive, so a sink that goes can leave all their tables.
std::set<Qx3Manager*>& liveManagers()
{
    // Allocated and never freed, so the set still exists when a static client, such as the one
    // from instance(), is destroyed at exit and erases itself from it.
    static std::set<Qx3Manager*>* managers = new std::set<Qx3Manager*>;
    return *managers;
}

// A linear search keeps each sink in a table at most once; adding a present sink again changes
// nothing.
void addOnce(std::vector<Qx3Sink*>& sinks, Qx3Sink* sink)
{
    if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end()) {
        sinks.push_back(sink);
    }
}

bool contains(const std::vector<Qx3Sink*>& sinks, const Qx3Sink* sink)
{
    return std::find(sinks.begin(), sinks.end(), sink) != sinks.end();
}

} // namespace

// The socket has no parent and is owned by this client, which deletes it; nothing connects until
// connectToServer().
Qx3Manager::Qx3Manager(const Qx3ClientSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), socket_(new QTcpSocket)
{
    liveManagers().insert(this);
    QObject::connect(socket_, &QTcpSocket::readyRead, this, &Qx3Manager::readTcpData);
    QObject::connect(socket_, &QTcpSocket::connected, this, &Qx3Manager::connected);
    QObject::connect(socket_, &QTcpSocket::disconnected, this, &Qx3Manager::disconnected);
}

Qx3Manager::~Qx3Manager()
{
    liveManagers().erase(this);
    // No signal may reach a half-destroyed client.
    socket_->disconnect(this);
    if (socket_->isOpen()) {
        socket_->close();
    }
    delete socket_;
    qDebug("Connection closed.");
}

namespace {
Qx3ClientSettings& instanceSettings()
{
    static Qx3ClientSettings settings;
    return settings;
}
} // namespace

Qx3Manager& Qx3Manager::instance()
{
    // Built on the first call from the settings stored at that moment; the constructor copies them
    // into settings_, so later setInstanceSettings() calls do not reach this client.
    static Qx3Manager manager(instanceSettings());
    return manager;
}

void Qx3Manager::setInstanceSettings(const Qx3ClientSettings& settings)
{
    instanceSettings() = settings;
}

void Qx3Manager::connectToServer()
{
    // The port text is parsed as decimal; text that is not a number gives 0.
    socket_->connectToHost(settings_.host, static_cast<quint16>(settings_.port.toUInt(nullptr, 10)),
                           QIODevice::ReadWrite);
    qDebug("%s", qPrintable(QStringLiteral("Connecting to %1:%2 ...").arg(settings_.host, settings_.port)));
    // The reconnect tick is started only once and then runs for the client's life; the connection
    // time-out below is restarted on every call.
    if (reconnectTimerId_ == 0) {
        reconnectTimerId_ = startTimer(settings_.reconnectIntervalMs);
    }
    startConnectionTimeout();
}

void Qx3Manager::startConnectionTimeout()
{
    // Only one time-out runs at a time: a running one is killed before the new one starts.
    if (connectionTimeoutTimerId_ != 0) {
        killTimer(connectionTimeoutTimerId_);
    }
    connectionTimeoutTimerId_ = startTimer(settings_.connectionTimeoutMs);
}

bool Qx3Manager::isConnected() const
{
    // With a line writer set, the client counts as connected whatever the socket's state.
    return lineWriter_ ? true : socket_->state() == QAbstractSocket::ConnectedState;
}

qint64 Qx3Manager::writeLine(const QString& line)
{
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
        // A line break would end the request early and smuggle the rest in as a second one.
        qWarning("%s", qPrintable(QStringLiteral("QX3 request not sent, it holds a line break: %1")
                                      .arg(QString(line)
                                               .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                                               .replace(QLatin1Char('\n'), QStringLiteral("\\n")))));
        // Checked before the connection, so a line with a break is refused with -2 even while
        // unconnected.
        return -2;
    }
    if (!isConnected()) {
        return -1;
    }
    qCDebug(qx3Wire).noquote() << "sent" << line;
    QByteArray bytes = line.toUtf8();
    bytes.append("\r\n");
    return lineWriter_ ? lineWriter_(bytes) : socket_->write(bytes);
}

void Qx3Manager::request(Qx3Sink* sink, const QString& text)
{
    // writeLine refuses this text with -2; no signature is used and no entry is recorded, so
    // nothing waits for a block.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        writeLine(text);
        return;
    }
    const uint16_t signature = nextSignature_;
    // Signatures cycle 0..9999: after 9999 the next is 0.
    nextSignature_ = static_cast<uint16_t>(nextSignature_ >= 9999 ? 0 : nextSignature_ + 1);
    // The signature is padded to four digits: signature 7 and "GET a.b" give "0007#GET a.b".
    writeLine(QStringLiteral("%1#").arg(signature, 4, 10, QLatin1Char('0')) + text);
    // Recorded whatever writeLine returned; an entry whose block never comes is dropped by
    // openBlock once a later request's block arrives. A signature reused after the wrap overwrites
    // an older entry with the same number.
    pendingRequests_[signature] = PendingRequest{sink, nextSequence_++};
}

void Qx3Manager::get(Qx3Sink* sink, const QString& path)
{
    request(sink, QStringLiteral("GET ") + path);
}

void Qx3Manager::set(Qx3Sink* sink, const QString& path, const QString& value)
{
    request(sink, QStringLiteral("SET ") + path + QLatin1Char('=') + textToValueOf(path, value));
}

void Qx3Manager::call(Qx3Sink* sink, const QString& methodPath, const QString& arguments)
{
    request(sink, QStringLiteral("CALL ") + methodPath + QLatin1Char('(') + arguments + QLatin1Char(')'));
}

Qx3OpenResult Qx3Manager::open(Qx3Sink* sink, const QString& nodePath)
{
    const auto subscribed = subscribers_.find(nodePath);
    // Already subscribed: the sink joins the node's readers and no line is written.
    if (subscribed != subscribers_.end()) {
        addOnce(subscribed->second, sink);
        return QX3_OPEN_RESULT_OK;
    }
    const qint64 written = writeLine(QStringLiteral("OPEN ") + nodePath);
    if (written == -1) {
        return QX3_OPEN_RESULT_SOCKET_NOT_OPEN;
    }
    // Any other result that wrote nothing (0, or -2 for a line break) counts as a write error.
    if (written <= 0) {
        return QX3_OPEN_RESULT_WRITE_ERROR;
    }
    auto pending = observerOpenAttempts_.find(nodePath);
    // Only the first pending OPEN of a node starts a retry timer; further opens before the answer
    // write another OPEN line but share the entry and its timer.
    if (pending == observerOpenAttempts_.end()) {
        PendingOpen entry;
        entry.attemptsLeft = settings_.openAttempts;
        entry.timerId = startTimer(settings_.openRetryIntervalMs);
        pending = observerOpenAttempts_.emplace(nodePath, std::move(entry)).first;
    }
    // Each written line can bring its own "o-" answer; handleOpenAnswer turns the surplus into
    // openAnswersDue_.
    ++pending->second.linesOut;
    // A second sink opening the node before the answer is subscribed by that answer too.
    addOnce(pending->second.sinks, sink);
    return QX3_OPEN_RESULT_OK;
}

void Qx3Manager::close(Qx3Sink* sink, const QString& nodePath)
{
    const auto subscribed = subscribers_.find(nodePath);
    if (subscribed != subscribers_.end()) {
        std::vector<Qx3Sink*>& sinks = subscribed->second;
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
        // Other sinks still read the node: it stays open and no CLOSE goes out.
        if (!sinks.empty()) {
            return;
        }
        subscribers_.erase(subscribed);
    }
    // A sink closing before its OPEN is answered must not be subscribed by that answer.
    const auto pending = observerOpenAttempts_.find(nodePath);
    if (pending != observerOpenAttempts_.end()) {
        std::vector<Qx3Sink*>& waiting = pending->second.sinks;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), sink), waiting.end());
    }
    // Reached when the sink was the node's last subscriber or the node was not subscribed; a CLOSE
    // line goes out in both cases.
    writeLine(QStringLiteral("CLOSE ") + nodePath);
}

void Qx3Manager::resendOpen(PendingOpen& pending, const QString& nodePath)
{
    // Only a line actually written is counted, so linesOut matches the answers that can still
    // come.
    if (writeLine(QStringLiteral("OPEN ") + nodePath) > 0) {
        ++pending.linesOut;
    }
}

QString Qx3Manager::nodePathOf(const QString& path)
{
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    // "board1.temp" gives "board1"; "board1" gives itself.
    return dot < 0 ? path : path.left(dot);
}

QString Qx3Manager::textToValueOf(const QString& path, const QString& text)
{
    const Qx3PropertyRegistry& registry = propertyRegistry();
    const auto entry = registry.find(path);
    // Looked up by the full path, e.g. "node.name", as the registry stores it.
    return entry == registry.end() ? text : entry->second->textToValue(text);
}

QByteArray Qx3Manager::unescape(const QByteArray& text)
{
    QByteArray plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A trailing backslash has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 >= text.size()) {
            plain.append(c);
            continue;
        }
        const char next = text[i + 1];
        switch (next) {
        case '#':
        case '%':
        case '(':
        case ')':
        case '\\':
        case '{':
        case '}':
            plain.append(next);
            break;
        case 'n':
            plain.append('\n');
            break;
        case 'r':
            plain.append('\r');
            break;
        case 't':
            plain.append('\t');
            break;
        // An unknown escape is kept whole: "\q" stays "\q", while "x\#y" gives "x#y".
        default:
            plain.append(c);
            plain.append(next);
            break;
        }
        // Skips the character consumed as the escape's second byte.
        ++i;
    }
    return plain;
}

void Qx3Manager::readTcpData()
{
    const QByteArray bytes = socket_->readAll();
    processData(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void Qx3Manager::processData(const char* data, size_t length)
{
    // reader_ calls this once per complete line, in order; an incomplete tail stays in reader_
    // until more bytes arrive or the connection drops.
    reader_.append(data, length, [this](QByteArrayView line) {
        // Checked first so that each line is decoded into a QString only while wire debugging is
        // on.
        if (qx3Wire().isDebugEnabled()) {
            qCDebug(qx3Wire).noquote() << "read" << QString::fromUtf8(line);
        }
        handleLine(line);
    });
}

Qx3Sink* Qx3Manager::currentBlockSink() const
{
    const auto pending = pendingRequests_.find(currentSignature_);
    // Null when the current block's signature is not pending, or when its sink was forgotten.
    return pending == pendingRequests_.end() ? nullptr : pending->second.sink;
}

void Qx3Manager::handleLine(QByteArrayView line)
{
    if (line.startsWith('{')) {
        openBlock(line);
        return;
    }
    if (line.startsWith('}')) {
        // Once the entry is gone, answer lines outside a block find no sink and are dropped.
        pendingRequests_.erase(currentSignature_);
        return;
    }
    // "CHG node.x=1" splits into prefix "CHG" and rest "node.x=1"; a line without a blank is all
    // prefix with an empty rest. Unknown prefixes are ignored.
    const qsizetype blank = line.indexOf(' ');
    const QByteArrayView prefix = blank < 0 ? line : line.first(blank);
    const QByteArrayView rest = blank < 0 ? QByteArrayView() : line.sliced(blank + 1);
    if (prefix == "n-") {
        if (Qx3Sink* sink = currentBlockSink()) {
            sink->onNode(QString::fromUtf8(rest));
        }
    } else if (prefix == "o-") {
        handleOpenAnswer(rest);
    } else if (prefix == "pr" || prefix == "pw") {
        handlePropertyLine(rest, false);
    } else if (prefix == "CHG") {
        handlePropertyLine(rest, true);
    } else if (prefix == "NEW" || prefix == "DEL") {
        handleTreeChange(rest, prefix == "NEW");
    }
}

void Qx3Manager::openBlock(QByteArrayView line)
{
    bool isNumber = false;
    // Up to four characters after '{': "{0042" gives 42. A bare "{" or text that is not a number
    // falls back to signature 0.
    const uint digits =
        line.sliced(1).first(std::min<qsizetype>(4, line.size() - 1)).toByteArray().toUInt(&isNumber, 10);
    currentSignature_ = static_cast<uint16_t>(isNumber && digits <= 9999 ? digits : 0);
    const auto answered = pendingRequests_.find(currentSignature_);
    // A block for no pending request still sets currentSignature_, so its lines find no sink and
    // are dropped.
    if (answered == pendingRequests_.end()) {
        return;
    }
    // Requests sent before this one will get no answer any more. Send order, not the number:
    // after the wrap, 0000 is newer than 9999.
    const uint64_t sequence = answered->second.sequence;
    for (auto entry = pendingRequests_.begin(); entry != pendingRequests_.end();) {
        // With entries sent as sequences 5, 6 and 7, the block for 6 removes 5 and keeps 6 and 7.
        if (entry->second.sequence < sequence) {
            qDebug("REMOVED unanswered signature: %u", static_cast<unsigned>(entry->first));
            entry = pendingRequests_.erase(entry);
        } else {
            ++entry;
        }
    }
}

void Qx3Manager::handlePropertyLine(QByteArrayView rest, bool notification)
{
    // "node.name=value"; the key is everything before the first '=' after the first '.'.
    const qsizetype dot = rest.indexOf('.');
    QString key;
    QByteArrayView valueText;
    qsizetype nodeLength = 0;
    // "board" with no dot becomes key "board." with node length 5 and an empty value.
    if (dot < 0) {
        key = QString::fromUtf8(rest) + QLatin1Char('.');
        nodeLength = key.size() - 1;
    } else {
        // "board.a=b=c" gives key "board.a" and value "b=c"; the + 2 steps past the '.' and the
        // '='. "board.flag" with no '=' is all key with an empty value.
        const qsizetype equals = rest.sliced(dot + 1).indexOf('=');
        const QByteArrayView keyText = equals < 0 ? rest : rest.first(dot + 1 + equals);
        valueText = equals < 0 ? QByteArrayView() : rest.sliced(dot + 2 + equals);
        key = QString::fromUtf8(keyText);
        // The first '.' of the text is the first of the key: no UTF-8 sequence decodes to one.
        nodeLength = key.indexOf(QLatin1Char('.'));
    }
    // unescape runs only when a backslash is present, saving a copy for most values.
    const QString value = valueText.contains('\\') ? QString::fromUtf8(unescape(valueText.toByteArray()))
                                                   : QString::fromUtf8(valueText);
    // "pr" and "pw" answers go to the sink of the current block; "CHG" goes to every subscriber of
    // the node, the key's text before its first '.'.
    if (!notification) {
        if (Qx3Sink* sink = currentBlockSink()) {
            sink->onValue(key, value);
        }
        return;
    }
    // The key and value are captured by reference; notify calls the lambda before returning.
    notify(QStringView(key).first(nodeLength), [&](Qx3Sink* sink) { sink->onChange(key, value); });
}

void Qx3Manager::notify(QStringView nodePath, const std::function<void(Qx3Sink*)>& deliver)
{
    const auto subscribed = subscribers_.find(nodePath);
    if (subscribed == subscribers_.end()) {
        return;
    }
    // The sinks may close, open or delete sinks from inside their calls: each is asked again
    // whether it still takes the node's notifications.
    const QVarLengthArray<Qx3Sink*, 16> sinks(subscribed->second.begin(), subscribed->second.end());
    for (Qx3Sink* sink : sinks) {
        if (this->subscribed(nodePath, sink)) {
            deliver(sink);
        }
    }
}

void Qx3Manager::handleOpenAnswer(QByteArrayView rest)
{
    // "o- board" gives the node path "board".
    const QString nodePath = QString::fromUtf8(rest);
    const auto pending = observerOpenAttempts_.find(nodePath);
    if (pending == observerOpenAttempts_.end()) {
        const auto due = openAnswersDue_.find(nodePath);
        if (due != openAnswersDue_.end()) {
            // An answer to an extra OPEN line of a node already subscribed: the count drops and
            // the entry goes at zero.
            if (--due->second == 0) {
                openAnswersDue_.erase(due);
            }
            return;
        }
        qCritical("%s",
                  qPrintable(QStringLiteral("Expected observerOpenAttempts to contain \"%1\" but it did not.")
                                 .arg(nodePath)));
        return;
    }
    killTimer(pending->second.timerId);
    // Moved out before the erase, which destroys the entry.
    const std::vector<Qx3Sink*> waiting = std::move(pending->second.sinks);
    if (pending->second.linesOut > 1) {
        // This answer accounts for one line; the rest are due. Three OPEN lines (two openers and a
        // retry) leave 2 due, consumed by the next two "o-" lines.
        openAnswersDue_[nodePath] += pending->second.linesOut - 1;
    }
    observerOpenAttempts_.erase(pending);
    // Every sink that asked closed or went meanwhile; their CLOSE follows this answer.
    if (waiting.empty()) {
        return;
    }
    // Creates the node's reader list; addOnce keeps each sink in it once.
    std::vector<Qx3Sink*>& sinks = subscribers_[nodePath];
    for (Qx3Sink* sink : waiting) {
        addOnce(sinks, sink);
    }
}

void Qx3Manager::handleTreeChange(QByteArrayView rest, bool added)
{
    const QString path = QString::fromUtf8(rest);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/a/b/c" gives parent "/a/b" and child "c"; "/a" and "a" give parent "/" and child "a"; "/"
    // gives "/" for both.
    QString parent = slash < 0 ? QString() : path.left(slash);
    QString child = slash < 0 ? path : path.mid(slash + 1);
    if (parent.isEmpty()) {
        parent = QStringLiteral("/");
    }
    if (child.isEmpty()) {
        child = QStringLiteral("/");
    }
    // Tree changes reach the sinks that opened the parent node.
    notify(parent, [&](Qx3Sink* sink) {
        if (added) {
            sink->onNodeAdded(parent, child);
        } else {
            sink->onNodeRemoved(parent, child);
        }
    });
}

bool Qx3Manager::subscribed(QStringView nodePath, const Qx3Sink* sink) const
{
    // The table's std::less<> lets a QStringView be looked up without building a QString.
    const auto subscribed = subscribers_.find(nodePath);
    return subscribed != subscribers_.end() && contains(subscribed->second, sink);
}

bool Qx3Manager::isSubscribed(const QString& nodePath, const Qx3Sink* sink) const
{
    return subscribed(nodePath, sink);
}

bool Qx3Manager::isOpenPending(const QString& nodePath) const
{
    return observerOpenAttempts_.count(nodePath) != 0;
}

void Qx3Manager::forgetSinkEverywhere(Qx3Sink* sink)
{
    // A sink may be in the tables of any client, so every live one is cleared.
    for (Qx3Manager* manager : liveManagers()) {
        manager->forgetSink(sink);
    }
}

void Qx3Manager::forgetSink(Qx3Sink* sink)
{
    // Names are collected first, since erasing from subscribers_ inside the loop over it would
    // invalidate the loop.
    std::vector<QString> emptied;
    for (auto& [nodePath, sinks] : subscribers_) {
        const auto before = sinks.size();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
        // Non-empty before and empty after means this sink was the node's only reader, so only
        // such nodes get a CLOSE.
        if (sinks.empty() && before != 0) {
            emptied.push_back(nodePath);
        }
    }
    // The node's last reader is gone: unsubscribe as its close would.
    for (const QString& nodePath : emptied) {
        subscribers_.erase(nodePath);
        writeLine(QStringLiteral("CLOSE ") + nodePath);
    }
    // The pending entry stays; its next retry tick finds no sinks and drops it, moving its
    // outstanding lines to openAnswersDue_.
    for (auto& [nodePath, pending] : observerOpenAttempts_) {
        const auto before = pending.sinks.size();
        pending.sinks.erase(std::remove(pending.sinks.begin(), pending.sinks.end(), sink),
                            pending.sinks.end());
        // Its OPEN is on the way: the node is closed again once nobody waits for it.
        if (pending.sinks.empty() && before != 0) {
            writeLine(QStringLiteral("CLOSE ") + nodePath);
        }
    }
    for (auto& [signature, pending] : pendingRequests_) {
        if (pending.sink == sink) {
            // The entry is kept with a null sink so its block is still read and dropped and the
            // send order stays intact.
            pending.sink = nullptr;
        }
    }
}

void Qx3Manager::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == reconnectTimerId_) {
        const QAbstractSocket::SocketState state = socket_->state();
        // Only an unconnected socket is reconnected; a connecting or connected one is left alone.
        if (state == QAbstractSocket::UnconnectedState) {
            socket_->connectToHost(settings_.host, static_cast<quint16>(settings_.port.toUInt(nullptr, 10)),
                                   QIODevice::ReadWrite);
            // Logged only on the first tick after a state other than unconnected, once per outage
            // and not on every tick.
            if (lastSocketState_ != QAbstractSocket::UnconnectedState) {
                qDebug("%s",
                       qPrintable(
                           QStringLiteral("Reconnecting to %1:%2 ...").arg(settings_.host, settings_.port)));
            }
        }
        lastSocketState_ = state;
        return;
    }
    if (id == connectionTimeoutTimerId_) {
        killTimer(connectionTimeoutTimerId_);
        // The time-out fires once: its id is cleared so that neither startConnectionTimeout nor
        // connected kills a dead timer.
        connectionTimeoutTimerId_ = 0;
        emit connectionTimeoutExpired();
        return;
    }
    // Finds the OPEN whose retry timer fired; each branch returns right after erasing, so the loop
    // never advances an erased iterator.
    for (auto pending = observerOpenAttempts_.begin(); pending != observerOpenAttempts_.end(); ++pending) {
        if (pending->second.timerId != id) {
            continue;
        }
        if (pending->second.sinks.empty()) {
            // Nobody waits for this node any more: stop asking, without the failure line. The
            // answers to the lines already out may still come.
            killTimer(id);
            if (pending->second.linesOut > 0) {
                openAnswersDue_[pending->first] += pending->second.linesOut;
            }
            observerOpenAttempts_.erase(pending);
            return;
        }
        // attemptsLeft starts at openAttempts and counts the first line: with 32, ticks 1 to 31
        // resend and tick 32 gives up, 32 lines in all when every write succeeds.
        if (--pending->second.attemptsLeft > 0) {
            resendOpen(pending->second, pending->first);
            return;
        }
        killTimer(id);
        qCritical("%s", qPrintable(QStringLiteral("Failed to OPEN \"%1\" after %2 attempts")
                                       .arg(pending->first)
                                       .arg(settings_.openAttempts)));
        // The waiting sinks are dropped without being subscribed or told.
        observerOpenAttempts_.erase(pending);
        return;
    }
}

void Qx3Manager::connected()
{
    // The reconnect tick keeps running but acts only while unconnected; pending OPENs are resent
    // by their own retry timers on this connection.
    if (connectionTimeoutTimerId_ != 0) {
        killTimer(connectionTimeoutTimerId_);
        connectionTimeoutTimerId_ = 0;
    }
    emit connectionStateChanged(true);
    qDebug("Connected.");
}

void Qx3Manager::disconnected()
{
    // A line cut by the lost connection must not run into the next connection's first line.
    reader_.clear();
    // Lines written on the lost connection get no answer any more.
    openAnswersDue_.clear();
    for (auto& [nodePath, pending] : observerOpenAttempts_) {
        // The retry timers keep running, so their next ticks write fresh OPEN lines once connected
        // again, counted from zero.
        pending.linesOut = 0;
    }
    startConnectionTimeout();
    emit connectionStateChanged(false);
    qDebug("Disonnected.");
}
