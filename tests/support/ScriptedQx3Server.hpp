#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <deque>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A QX3 server that plays a script, for the menu client's tests: each request line (without its
// CR LF) that matches the next step gets the step's answer, written in the step's pieces (one
// write each, flushed) or the connection dropped. A step given as a command ("GET /x") matches
// the request with any signature and wraps its answer lines in that signature's block. Lines
// no step matches are kept in unexpected and get no answer. Runs on the test's event loop.
class ScriptedQx3Server {
public:
    struct Step {
        QByteArray request;       // the whole line, or the command after the signature
        bool wrap = false;        // answer lines go into the request's signature block
        QList<QByteArray> pieces; // written one by one; with wrap, the answer lines
        bool drop = false;        // close the connection after the answer
    };

    ScriptedQx3Server();
    ~ScriptedQx3Server();

    // Listens on 127.0.0.1 (port 0: any free one); whether it could.
    bool listen(quint16 port = 0);
    quint16 port() const;

    // The exact line, answered with these pieces (each a separate write).
    void expect(const QByteArray& line, const QList<QByteArray>& pieces = {}, bool drop = false);
    // A request of this command with any signature, answered by these lines in its block.
    void expectRequest(const QByteArray& command, const QList<QByteArray>& answerLines);
    // An OPEN of the node, answered "o- node".
    void expectOpen(const QByteArray& nodePath);

    // Unsolicited bytes to the connected client (notifications), in pieces.
    void send(const QList<QByteArray>& pieces);
    void dropClient();
    bool hasClient() const;
    // Every request line received, in order, and those no step matched.
    QList<QByteArray> received;
    QList<QByteArray> unexpected;
    // Steps not played yet.
    size_t stepsLeft() const { return steps_.size(); }

    // Answer lines of a firmware update of ports ports: the Status and Progress notifications
    // as the daemon sends them while updating, then the end.
    static QList<QByteArray> bootloaderSequence(int ports);
    // "{sig" CR LF, each line CR LF, "}" CR LF.
    static QByteArray block(const QByteArray& signature, const QList<QByteArray>& lines);

private:
    void onNewConnection();
    void onReadyRead();
    void handleLine(const QByteArray& line);

    std::unique_ptr<QTcpServer> server_;
    QTcpSocket* client_ = nullptr;
    QByteArray buffer_;
    std::deque<Step> steps_;
};
