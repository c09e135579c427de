#pragma once

#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "core/Qx3Manager.hpp"

// A loopback QX3 peer for the page tests: records every request line (signature stripped) and
// answers GET from its node and value tables (a path ending ".*" reads every value of its node,
// in key order), OPEN with "o-" and CALL with an empty block.
class FakeQx3Server : public QObject {
public:
    FakeQx3Server()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            peer_ = server_.nextPendingConnection();
            connect(peer_, &QTcpSocket::readyRead, this, [this] { read(); });
        });
    }

    quint16 port() const { return server_.serverPort(); }

    // A client of this server, connected (an empty pointer when it did not connect).
    std::unique_ptr<Qx3Manager> connectClient()
    {
        Qx3ClientSettings settings;
        settings.port = QString::number(server_.serverPort());
        auto client = std::make_unique<Qx3Manager>(settings);
        client->connectToServer();
        if (!QTest::qWaitFor([&] { return client->isConnected() && peer_ != nullptr; }, 5000)) {
            return nullptr;
        }
        return client;
    }

    // Waits until at least n lines have arrived.
    bool waitForLines(qsizetype n)
    {
        return QTest::qWaitFor([&] { return lines.size() >= n; }, 5000);
    }
    void send(const QString& line)
    {
        peer_->write((line + QStringLiteral("\r\n")).toUtf8());
        peer_->flush();
    }
    void drop()
    {
        peer_->disconnectFromHost();
        peer_ = nullptr;
    }

    QStringList lines;
    QMap<QString, QString> values;
    // GET path to the node lines of its answer.
    QMap<QString, QStringList> nodes;

private:
    void read()
    {
        while (peer_ != nullptr && peer_->canReadLine()) {
            QString line = QString::fromUtf8(peer_->readLine()).trimmed();
            const qsizetype hash = line.indexOf(QLatin1Char('#'));
            const QString signature = hash == 4 ? line.left(4) : QString();
            if (hash == 4) {
                line = line.mid(5);
            }
            lines.append(line);
            if (line.startsWith(QLatin1String("GET "))) {
                const QString path = line.mid(4);
                QString answer = QStringLiteral("{") + signature + QStringLiteral("\r\n");
                for (const QString& node : nodes.value(path)) {
                    answer += QStringLiteral("n- ") + node + QStringLiteral("\r\n");
                }
                if (path.endsWith(QLatin1String(".*"))) {
                    const QString prefix = path.chopped(1);
                    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                        if (it.key().startsWith(prefix)) {
                            answer += QStringLiteral("pr ") + it.key() + QLatin1Char('=') + it.value() +
                                      QStringLiteral("\r\n");
                        }
                    }
                } else if (values.contains(path)) {
                    answer += QStringLiteral("pr ") + path + QLatin1Char('=') + values[path] +
                              QStringLiteral("\r\n");
                }
                peer_->write((answer + QStringLiteral("}\r\n")).toUtf8());
            } else if (line.startsWith(QLatin1String("OPEN "))) {
                send(QStringLiteral("o- ") + line.mid(5));
            } else if (line.startsWith(QLatin1String("CALL "))) {
                peer_->write((QStringLiteral("{") + signature + QStringLiteral("\r\n}\r\n")).toUtf8());
            }
        }
    }

    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
};
