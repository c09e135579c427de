#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A relay between the menu's client and the daemon that records the conversation as the daemon
// sees it: every line the client sends (without CR LF) and every line the daemon answers. One
// client at a time; when either side closes, so does the other. When the daemon's side goes,
// the relay also stops listening, so the client meets a refused connection as it would on the
// daemon's own port; listen again once the daemon is back. Runs on the test's event loop.
class RecordingQx3Relay {
public:
    RecordingQx3Relay(QString upstreamHost, quint16 upstreamPort);
    ~RecordingQx3Relay();

    // Port 0: any free one the first time, the same one again after a stop.
    bool listen(quint16 port = 0);
    bool isListening() const;
    quint16 port() const;

    QList<QByteArray> sent;
    QList<QByteArray> answered;

private:
    void onNewConnection();
    void closeBoth();
    static void takeLines(QByteArray& buffer, QList<QByteArray>& lines);

    QString upstreamHost_;
    quint16 upstreamPort_;
    quint16 port_ = 0;
    std::unique_ptr<QTcpServer> server_;
    QTcpSocket* client_ = nullptr;
    QTcpSocket* upstream_ = nullptr;
    QByteArray fromClient_;
    QByteArray fromUpstream_;
    QByteArray waiting_; // client bytes before the daemon's side connected
};
