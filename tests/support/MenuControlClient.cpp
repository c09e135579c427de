/*
 * Talks to the menu simulator's line-based control socket. menuControl sends one line and waits
 * for one answer line while the test's event loop keeps running; the other functions build
 * commands on top of it and read its "OK" answers.
 */
#include "MenuControlClient.hpp"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStringList>

#include "QtEventLoop.hpp"

QString menuControl(const QString& root, const QString& line, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(root + QStringLiteral("/sim/menu-control"));
    if (!socket.waitForConnected(timeoutMs)) {
        return QStringLiteral("ERR connect: ") + socket.errorString();
    }
    socket.write(line.toUtf8() + '\n');
    socket.flush();
    QByteArray answer;
    bool closed = false;
    // A server that closes without a line end ends the wait early instead of running into the
    // time-out.
    QObject::connect(&socket, &QLocalSocket::disconnected, [&closed] { closed = true; });
    const bool arrived = pumpUntil(
        [&] {
            answer += socket.readAll();
            return answer.contains('\n') || closed;
        },
        timeoutMs);
    // Picks up bytes that came in with the disconnect after the last poll.
    answer += socket.readAll();
    const qsizetype end = answer.indexOf('\n');
    if (end >= 0) {
        return QString::fromUtf8(answer.left(end));
    }
    // A close without a whole line gives "ERR no answer"; no line within timeoutMs gives "ERR
    // timeout".
    return arrived ? QStringLiteral("ERR no answer") : QStringLiteral("ERR timeout");
}

MenuTop menuTop(const QString& root)
{
    MenuTop top;
    const QString answer = menuControl(root, QStringLiteral("top"));
    if (!answer.startsWith(QLatin1String("OK "))) {
        return top;
    }
    // Drops "OK " and splits on tabs, keeping empty parts: "OK A\tB\t\tD\tE" gives five fields
    // with an empty hovered.
    const QStringList fields = answer.mid(3).split(QLatin1Char('\t'));
    if (fields.size() != 5) {
        return top;
    }
    top.valid = true;
    top.className = fields[0];
    top.title = fields[1];
    top.hovered = fields[2];
    top.text = fields[3];
    top.message = fields[4];
    return top;
}

bool menuGrab(const QString& root, const QString& name)
{
    const QString answer = menuControl(root, QStringLiteral("grab ") + name);
    if (!answer.startsWith(QLatin1String("OK "))) {
        return false;
    }
    // The menu writes below its root, which goes with the test: keep a copy with the build.
    const QString written = answer.mid(3);
    // ZR2S_SCREENSHOT_DIR is a string macro joined to the path by literal concatenation.
    const QString kept = QStringLiteral(ZR2S_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    if (!QDir().mkpath(QStringLiteral(ZR2S_SCREENSHOT_DIR))) {
        return false;
    }
    // QFile::copy does not overwrite, so an earlier screenshot of the same name is removed first.
    QFile::remove(kept);
    return QFile::copy(written, kept);
}

bool menuKey(const QString& root, const QString& key)
{
    // Any answer other than exactly "OK", errors included, gives false.
    return menuControl(root, QStringLiteral("key ") + key) == QLatin1String("OK");
}
