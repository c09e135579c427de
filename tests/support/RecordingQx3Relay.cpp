/*
 * Relays bytes between one accepted client and a fresh upstream connection on the test's Qt event
 * loop, splitting each direction into lines for sent and answered as they pass. onNewConnection
 * replaces any earlier pair through closeBoth, holds client bytes in waiting_ until the upstream
 * connects, and wires disconnect handlers so that losing either side closes both; losing the
 * upstream or an upstream error also stops the server.
 */
#include "RecordingQx3Relay.hpp"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

RecordingQx3Relay::RecordingQx3Relay(QString upstreamHost, quint16 upstreamPort)
    : upstreamHost_(std::move(upstreamHost)), upstreamPort_(upstreamPort),
      server_(std::make_unique<QTcpServer>())
{
    QObject::connect(server_.get(), &QTcpServer::newConnection, [this] { onNewConnection(); });
}

RecordingQx3Relay::~RecordingQx3Relay()
{
    // Disconnecting the signals first keeps abort from running handlers that use this relay while
    // it is being destroyed.
    for (QTcpSocket* socket : {client_, upstream_}) {
        if (socket != nullptr) {
            socket->disconnect();
            socket->abort();
            delete socket;
        }
    }
}

bool RecordingQx3Relay::listen(quint16 port)
{
    // Port 0 reuses port_, which is 0 on the first listen, so any free port, and the earlier port
    // afterwards.
    if (!server_->listen(QHostAddress::LocalHost, port != 0 ? port : port_)) {
        return false;
    }
    port_ = server_->serverPort();
    return true;
}

bool RecordingQx3Relay::isListening() const
{
    return server_->isListening();
}

quint16 RecordingQx3Relay::port() const
{
    return port_;
}

void RecordingQx3Relay::takeLines(QByteArray& buffer, QList<QByteArray>& lines)
{
    // From "a\r\nb" this takes "a" and leaves "b" in the buffer for the next read.
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        lines << line;
    }
}

void RecordingQx3Relay::closeBoth()
{
    // deleteLater rather than delete, because closeBoth runs from inside signals of these same
    // sockets.
    for (QTcpSocket** socket : {&client_, &upstream_}) {
        if (*socket != nullptr) {
            (*socket)->disconnect();
            (*socket)->disconnectFromHost();
            (*socket)->deleteLater();
            *socket = nullptr;
        }
    }
    // Partial lines and queued bytes of the old pair are dropped, so the next pair starts with
    // empty buffers.
    waiting_.clear();
    fromClient_.clear();
    fromUpstream_.clear();
}

void RecordingQx3Relay::onNewConnection()
{
    QTcpSocket* socket = server_->nextPendingConnection();
    if (socket == nullptr) {
        return;
    }
    // One client at a time: a new connection first drops the current pair.
    closeBoth();
    client_ = socket;
    upstream_ = new QTcpSocket;
    QObject::connect(client_, &QTcpSocket::readyRead, [this] {
        const QByteArray bytes = client_->readAll();
        fromClient_ += bytes;
        // Only whole lines are recorded, while the bytes are forwarded unchanged as they come.
        takeLines(fromClient_, sent);
        if (upstream_->state() == QAbstractSocket::ConnectedState) {
            upstream_->write(bytes);
        } else {
            // Bytes that arrive before the upstream connects are queued and written in order by
            // the connected handler.
            waiting_ += bytes;
        }
    });
    QObject::connect(upstream_, &QTcpSocket::connected, [this] {
        upstream_->write(waiting_);
        waiting_.clear();
    });
    QObject::connect(upstream_, &QTcpSocket::readyRead, [this] {
        const QByteArray bytes = upstream_->readAll();
        fromUpstream_ += bytes;
        takeLines(fromUpstream_, answered);
        client_->write(bytes);
    });
    QObject::connect(client_, &QTcpSocket::disconnected, [this] { closeBoth(); });
    const auto daemonGone = [this] {
        closeBoth();
        // Closing the server makes the next client meet a refused connection; listen() with port 0
        // reopens the same port.
        server_->close();
    };
    QObject::connect(upstream_, &QTcpSocket::disconnected, daemonGone);
    QObject::connect(upstream_, &QTcpSocket::errorOccurred,
                     [daemonGone](QAbstractSocket::SocketError) { daemonGone(); });
    upstream_->connectToHost(upstreamHost_, upstreamPort_);
}
