#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <ostream>

#include "ScriptedQx3Server.hpp"
#include "core/Qx3Manager.hpp"
#include "core/Qx3Sink.hpp"

// Readable failure output.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The Qt messages of the program while it lives, as "category: text" for a category and
// "text" for the default one, each with its kind ('D' debug, 'W' warning, 'C' critical).
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    QStringList lines;
    QStringList of(char kind) const;
    int count(const QString& text) const;

private:
    QtMessageHandler previous_;
};

// A sink that writes down every call it gets, and may act from inside one.
class RecordingSink : public Qx3Sink {
public:
    explicit RecordingSink(Qx3Manager* manager = nullptr) : Qx3Sink(manager) {}
    void onNode(const QString& nodeLine) override;
    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;
    void onNodeAdded(const QString& parent, const QString& child) override;
    void onNodeRemoved(const QString& parent, const QString& child) override;

    QStringList calls;
    // Runs after each recorded call.
    std::function<void()> action;

private:
    void record(const QString& call);
};

// Settings that make every interval of the client short enough for a test.
Qx3ClientSettings quickSettings(quint16 port);

// A client connected to a scripted server on loopback; catalogue filled.
class ConnectedClient {
public:
    // openRetryMs: the client's interval between OPEN lines of an unanswered node.
    explicit ConnectedClient(int openRetryMs = 500);
    ~ConnectedClient();
    // Whether the client is connected and the server has it.
    bool connect();
    // The first count request lines the server got, waiting until there are that many.
    QList<QByteArray> receivedLines(int count);

    ScriptedQx3Server server;
    std::unique_ptr<Qx3Manager> client;
};
