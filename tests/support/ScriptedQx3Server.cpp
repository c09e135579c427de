/*
 * A scripted QX3 server for tests. It accepts one client at a time on the loopback address and
 * cuts the client's bytes into lines. Each line is checked against only the front step of a queue.
 * A matching line pops that step and gets the step's answer written back, raw or wrapped in the
 * request's signature block, with an optional drop afterwards. A line that does not match is
 * recorded and leaves the queue untouched, so steps are played strictly in the order they were
 * queued.
 */
#include "ScriptedQx3Server.hpp"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

ScriptedQx3Server::ScriptedQx3Server() : server_(std::make_unique<QTcpServer>())
{
    // The lambda captures this, so the server object must outlive any connection signal it
    // delivers.
    QObject::connect(server_.get(), &QTcpServer::newConnection, [this] { onNewConnection(); });
}

ScriptedQx3Server::~ScriptedQx3Server()
{
    // Signals are cut before the abort so that no lambda bound to this object runs while it is
    // being destroyed.
    if (client_ != nullptr) {
        client_->disconnect();
        client_->abort();
        delete client_;
    }
}

bool ScriptedQx3Server::listen(quint16 port)
{
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 ScriptedQx3Server::port() const
{
    return server_->serverPort();
}

void ScriptedQx3Server::expect(const QByteArray& line, const QList<QByteArray>& pieces, bool drop)
{
    steps_.push_back(Step{line, false, pieces, drop});
}

void ScriptedQx3Server::expectRequest(const QByteArray& command, const QList<QByteArray>& answerLines)
{
    steps_.push_back(Step{command, true, answerLines, false});
}

void ScriptedQx3Server::expectOpen(const QByteArray& nodePath)
{
    // For example, expectOpen("/A") answers exactly "o- /A\r\n".
    expect("OPEN " + nodePath, {"o- " + nodePath + "\r\n"});
}

void ScriptedQx3Server::send(const QList<QByteArray>& pieces)
{
    if (client_ == nullptr) {
        return;
    }
    // Each piece is written and flushed on its own, so tests can deliver one answer in several
    // reads.
    for (const QByteArray& piece : pieces) {
        client_->write(piece);
        client_->flush();
    }
}

void ScriptedQx3Server::dropClient()
{
    if (client_ != nullptr) {
        client_->disconnectFromHost();
    }
}

bool ScriptedQx3Server::hasClient() const
{
    return client_ != nullptr && client_->state() == QAbstractSocket::ConnectedState;
}

QByteArray ScriptedQx3Server::block(const QByteArray& signature, const QList<QByteArray>& lines)
{
    QByteArray text = "{" + signature + "\r\n";
    for (const QByteArray& line : lines) {
        text += line + "\r\n";
    }
    return text + "}\r\n";
}

QList<QByteArray> ScriptedQx3Server::bootloaderSequence(int ports)
{
    QList<QByteArray> lines{"CHG /MANAGEMENT/BOOTLOADER.Status=UPDATING\r\n"};
    // For example, ports 2 gives four lines: Status=UPDATING, Progress=1 / 2, Progress=2 / 2,
    // Status=FINISHED. With ports 0 only the two Status lines remain.
    for (int port = 1; port <= ports; ++port) {
        lines << "CHG /MANAGEMENT/BOOTLOADER.Progress=" + QByteArray::number(port) + " / " +
                     QByteArray::number(ports) + "\r\n";
    }
    lines << "CHG /MANAGEMENT/BOOTLOADER.Status=FINISHED\r\n";
    return lines;
}

void ScriptedQx3Server::onNewConnection()
{
    QTcpSocket* socket = server_->nextPendingConnection();
    if (socket == nullptr) {
        return;
    }
    // A newer connection replaces the old one. The old socket loses its signals and is deleted
    // later, so it can no longer feed lines.
    if (client_ != nullptr) {
        client_->disconnect();
        client_->deleteLater();
    }
    client_ = socket;
    // This drops a partial line left by the previous client, so it is never joined to the new
    // client's bytes.
    buffer_.clear();
    QObject::connect(socket, &QTcpSocket::readyRead, [this] { onReadyRead(); });
}

void ScriptedQx3Server::onReadyRead()
{
    if (client_ == nullptr) {
        return;
    }
    buffer_ += client_->readAll();
    // Only complete lines are handled. Bytes after the last LF stay in buffer_ until the next
    // readyRead.
    for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
        QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        // A trailing CR is removed, so "GET /x\r\n" and "GET /x\n" match the same step.
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        handleLine(line);
        if (client_ == nullptr) {
            return;
        }
    }
}

void ScriptedQx3Server::handleLine(const QByteArray& line)
{
    received << line;
    if (steps_.empty()) {
        unexpected << line;
        return;
    }
    const Step step = steps_.front();
    // A signed line carries a four-byte signature before '#': "0001#GET /x" gives the signature
    // "0001" and the command "GET /x".
    const bool signed4 = line.size() > 5 && line[4] == '#';
    const QByteArray command = signed4 ? line.mid(5) : line;
    // A wrap step needs a signed line. A plain step compares the whole line, signature included.
    const bool matches = step.wrap ? (signed4 && command == step.request) : line == step.request;
    if (!matches) {
        unexpected << line;
        return;
    }
    steps_.pop_front();
    if (step.wrap) {
        // The block goes out as one piece: "{0001\r\n", then each answer line with CR LF, then
        // "}\r\n".
        send({block(line.left(4), step.pieces)});
    } else {
        send(step.pieces);
    }
    if (step.drop) {
        dropClient();
    }
}
