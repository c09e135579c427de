#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/Qx3Reader.hpp"

class QTcpSocket;
class Qx3Sink;

enum Qx3OpenResult {
    QX3_OPEN_RESULT_OK = 0,
    QX3_OPEN_RESULT_WRITE_ERROR = 1,
    QX3_OPEN_RESULT_SOCKET_NOT_OPEN = 2,
};

// Where the client connects and how it paces itself; instance() takes these defaults.
struct Qx3ClientSettings {
    QString host = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("6107");
    // connectionTimeoutExpired() after this long without a connection.
    int connectionTimeoutMs = 90000;
    // A new connection attempt while unconnected.
    int reconnectIntervalMs = 1000;
    // An unanswered OPEN is sent again at this interval, up to openAttempts lines in all.
    int openRetryIntervalMs = 1000;
    int openAttempts = 32;
};

// The menu's one connection to the daemon's QX3 server. It numbers the GET, SET and CALL
// requests with four decimal digits and hands each answer block's lines to the sink that asked;
// it keeps the nodes subscribed with OPEN and hands their notifications to every sink that
// opened them; it reconnects while the connection is down. GUI thread only: socket signals and
// QObject timers drive it, and sinks act from inside its callbacks (they may send, close, or
// delete sinks; the tables are consulted again after each call).
class Qx3Manager : public QObject {
    Q_OBJECT

public:
    explicit Qx3Manager(const Qx3ClientSettings& settings = Qx3ClientSettings(), QObject* parent = nullptr);
    ~Qx3Manager() override;

    // The process's client, made on first use with the settings given before (127.0.0.1:6107
    // and the defaults otherwise).
    static Qx3Manager& instance();
    // Only before the first instance(): later calls change nothing.
    static void setInstanceSettings(const Qx3ClientSettings& settings);

    // Starts connecting, the reconnect tick and the connection time-out.
    void connectToServer();

    void get(Qx3Sink* sink, const QString& path);
    // The value goes out converted by the registered property of the path.
    void set(Qx3Sink* sink, const QString& path, const QString& value);
    void call(Qx3Sink* sink, const QString& methodPath, const QString& arguments);
    Qx3OpenResult open(Qx3Sink* sink, const QString& nodePath);
    void close(Qx3Sink* sink, const QString& nodePath);

    // The text before the first '.', the whole text without one.
    static QString nodePathOf(const QString& path);
    // The registered property's conversion of the text; the text itself for an unknown path.
    static QString textToValueOf(const QString& path, const QString& text);
    // The value escapes undone, bytes in and out: \# \% \( \) \\ \{ \} give the character,
    // \n \r \t the control character; any other backslash stays with what follows it.
    static QByteArray unescape(const QByteArray& text);

    // One read from the daemon: framed, then every complete line handled in order. Public so
    // that the fuzz target and the benchmark drive the very code the socket does.
    void processData(const char* data, size_t length);

    // Lines go to writer instead of the socket (with their CR LF), and the client counts as
    // connected: the fuzz target and the benchmark drive the tables without a peer.
    using LineWriter = std::function<qint64(const QByteArray& line)>;
    void setLineWriter(LineWriter writer) { lineWriter_ = std::move(writer); }

    // Removes the sink from every table of every client (a sink's destructor).
    static void forgetSinkEverywhere(Qx3Sink* sink);

    bool isConnected() const;
    // For tests: whether the node's notifications reach the sink; whether an OPEN of the node
    // waits for its answer; the requests waiting for their blocks.
    bool isSubscribed(const QString& nodePath, const Qx3Sink* sink) const;
    bool isOpenPending(const QString& nodePath) const;
    size_t pendingRequestCount() const { return pendingRequests_.size(); }
    const Qx3ClientSettings& settings() const { return settings_; }

signals:
    void connectionStateChanged(bool connected);
    void connectionTimeoutExpired();

public slots:
    void connected();
    void disconnected();
    void readTcpData();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct PendingOpen {
        int attemptsLeft = 0;
        int timerId = 0;
        // Every sink that opened the node before the answer; the answer subscribes them all.
        std::vector<Qx3Sink*> sinks;
        // OPEN lines written on this connection and not answered yet.
        int linesOut = 0;
    };
    struct PendingRequest {
        Qx3Sink* sink = nullptr; // null once the sink is gone: the block is read and dropped
        uint64_t sequence = 0;   // send order, across the signature's wrap
    };

    // Writes one line with CR LF; the write result, or -1 when the socket is not connected,
    // -2 when the line holds CR or LF (refused with a warning).
    qint64 writeLine(const QString& line);
    // A GET, SET or CALL: the next signature, the line, the sink recorded.
    void request(Qx3Sink* sink, const QString& text);
    void handleLine(QByteArrayView line);
    void openBlock(QByteArrayView line);
    void handlePropertyLine(QByteArrayView rest, bool notification);
    void handleOpenAnswer(QByteArrayView rest);
    void handleTreeChange(QByteArrayView rest, bool added);
    Qx3Sink* currentBlockSink() const;
    bool subscribed(QStringView nodePath, const Qx3Sink* sink) const;
    void notify(QStringView nodePath, const std::function<void(Qx3Sink*)>& deliver);
    void forgetSink(Qx3Sink* sink);
    void resendOpen(PendingOpen& pending, const QString& nodePath);
    void startConnectionTimeout();

    Qx3ClientSettings settings_;
    QTcpSocket* socket_;
    QAbstractSocket::SocketState lastSocketState_ = QAbstractSocket::UnconnectedState;
    std::map<QString, PendingOpen> observerOpenAttempts_;
    // Looked up by views of the received text as well.
    std::map<QString, std::vector<Qx3Sink*>, std::less<>> subscribers_;
    // Answers still due to OPEN lines written again before the first answer (by a second
    // opener or a retry) of a node now subscribed: they are expected, not an error.
    std::map<QString, int> openAnswersDue_;
    std::map<uint16_t, PendingRequest> pendingRequests_;
    uint16_t nextSignature_ = 0;
    uint64_t nextSequence_ = 0;
    int reconnectTimerId_ = 0;
    int connectionTimeoutTimerId_ = 0;
    Qx3Reader reader_;
    LineWriter lineWriter_;
    uint16_t currentSignature_ = 0;
};
