#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

// ZR2S-menu-sim only: the menu's control socket, <root>/sim/menu-control, through which tests
// look at the display and press keys. Same shape as the simulation's control socket: a Unix
// stream socket, one request line per connection (at most maxLineLength bytes, LF or CRLF),
// one answer line ("OK ..." or "ERR <reason>"), then the server closes.
//
//   grab <name>                 the main window as <root>/screenshots/<name>.png, once no screen
//                               slides any more; OK <path>. Names: letters, digits, '.', '_'
//                               and '-', 1-64 of them, not starting with '.'
//   key <Qt key> [press|release] a key event posted to the focus widget as the panel's devices
//                               post theirs (so the application's filters see it first); both
//                               when neither is named. The key: a number (decimal or 0x hex) or
//                               a Qt key name (Return, Escape, D, Key_Down)
//   top                         OK <class>\t<title>\t<hovered caption>\t<text>\t<message>: the
//                               top screen, the caption under its cursor, its warning text, and
//                               the device message on display (each empty when none; tabs and
//                               line feeds shown as spaces)
//   help                        the commands
class SimMenuControl : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxLineLength = 256;
    // A connection that sends no whole line within this long is closed.
    static constexpr int idleTimeoutMs = 5000;

    SimMenuControl(QString socketPath, QString screenshotDir, QObject* parent = nullptr);
    ~SimMenuControl() override;

    // false with error when the socket cannot be made (an old one is removed first).
    bool listen(QString& error);

    // The key of a request word; 0 for none.
    static int keyOf(const QString& word);
    static bool isValidName(const QString& name);

private:
    void onNewConnection();
    void onReadable(QLocalSocket* socket);
    // The answer, or an empty text when it comes later (a grab waiting for a slide).
    QString handle(const QString& line, QLocalSocket* socket);
    QString key(const QStringList& words) const;
    QString top() const;
    void grab(const QString& name, QLocalSocket* socket, int triesLeft);
    static void answer(QLocalSocket* socket, const QString& text);

    QString socketPath_;
    QString screenshotDir_;
    std::unique_ptr<QLocalServer> server_;
};

// Makes the control socket once the application exists (ZR2S-menu-sim's factory calls it).
void installSimMenuControl();
