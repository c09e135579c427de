/*
 * Serves a local socket through which a client drives and inspects the running menu. Each
 * connection sends one request line (help, top, key or grab) and gets one answer line starting
 * with OK or ERR. It is then disconnected, and any further input on it is dropped.
 * installSimMenuControl registers a pre-routine, so the server starts under the root directory as
 * soon as the application object exists. Each request looks up the Pool window, navigation top and
 * focus widget anew, since any may be absent.
 */
#include "SimMenuControl.hpp"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

#include "System/RootPath.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/Screen.hpp"
#include "screens/ScreenWarning.hpp"
#include "screens/StyledLabel.hpp"

namespace {

// A grab waits at most this many polls of this long for the screens to stop sliding.
constexpr int grabPollMs = 20;
// A grab thus waits at most 150 x 20 ms = 3 s, then grabs anyway.
constexpr int grabPolls = 150;

// The main window, without making one: requests may come before it exists or after it went.
Pool* pool()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<Pool*>(widget)) {
            return found;
        }
    }
    return nullptr;
}

// Tabs and newlines become spaces, so no field can break the tab-separated, one-line answer of
// top.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// An icon of the symbol font is a character of the private use area.
bool isIcon(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0xE000 || c.unicode() > 0xF8FF) {
            return false;
        }
    }
    return true;
}

// True while any screen's slide animation runs, so a grab waits rather than catching a screen
// mid-slide.
bool sliding(Pool* window)
{
    for (const Screen* screen : window->findChildren<Screen*>()) {
        if (screen->slideAnimation() != nullptr &&
            screen->slideAnimation()->state() == QAbstractAnimation::Running) {
            return true;
        }
    }
    return false;
}

} // namespace

SimMenuControl::SimMenuControl(QString socketPath, QString screenshotDir, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), screenshotDir_(std::move(screenshotDir))
{
}

SimMenuControl::~SimMenuControl()
{
    if (server_) {
        server_->close();
    }
}

// removeServer clears a socket file left from an earlier run, which would otherwise make listen
// fail. UserAccessOption limits connections to the same user.
bool SimMenuControl::listen(QString& error)
{
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        error = server_->errorString();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SimMenuControl::onNewConnection);
    return true;
}

void SimMenuControl::onNewConnection()
{
    // Each socket is owned by this object and deleted after it disconnects. It is aborted after
    // idleTimeoutMs whatever it has done, and read at once in case its line already arrived.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        QTimer::singleShot(idleTimeoutMs, socket, [socket] { socket->abort(); });
        onReadable(socket);
    }
}

void SimMenuControl::onReadable(QLocalSocket* socket)
{
    // Once a connection is answered, its later bytes are drained and dropped.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray();
    // Reads at most up to maxLineLength + 2 bytes, room for a full line plus CR LF. A partial line
    // is kept on the socket's property between readyRead signals.
    buffer += socket->read(maxLineLength + 2 - buffer.size());
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        // If no newline arrives within the limit, the connection ends with an error.
        if (buffer.size() > maxLineLength) {
            answer(socket, QStringLiteral("ERR line too long"));
        } else {
            socket->setProperty("buffer", buffer);
        }
        return;
    }
    QByteArray line = buffer.left(end);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    if (line.size() > maxLineLength) {
        answer(socket, QStringLiteral("ERR line too long"));
        return;
    }
    // Set before handling because grab answers later from a timer, and the connection must not
    // take a second request meanwhile.
    socket->setProperty("answered", true);
    const QString text = handle(QString::fromUtf8(line), socket);
    if (!text.isEmpty()) {
        answer(socket, text);
    }
}

void SimMenuControl::answer(QLocalSocket* socket, const QString& text)
{
    socket->setProperty("answered", true);
    socket->write(text.toUtf8() + '\n');
    socket->flush();
    socket->disconnectFromServer();
}

// Splits on runs of spaces and tabs. An empty return means grab will answer by itself.
QString SimMenuControl::handle(const QString& line, QLocalSocket* socket)
{
    const QStringList words = line.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QStringLiteral("ERR empty request");
    }
    const QString& command = words.first();
    if (command == QLatin1String("help")) {
        return QStringLiteral("OK grab <name> | key <Qt key> [press|release] | top | help");
    }
    if (command == QLatin1String("top")) {
        return words.size() == 1 ? top() : QStringLiteral("ERR usage: top");
    }
    if (command == QLatin1String("key")) {
        return key(words);
    }
    if (command == QLatin1String("grab")) {
        if (words.size() != 2 || !isValidName(words[1])) {
            return QStringLiteral("ERR usage: grab <name of letters, digits, '.', '_', '-'>");
        }
        if (pool() == nullptr) {
            return QStringLiteral("ERR no main window");
        }
        grab(words[1], socket, grabPolls);
        return {};
    }
    return QStringLiteral("ERR unknown command \"%1\"").arg(command.left(32));
}

bool SimMenuControl::isValidName(const QString& name)
{
    // Allows 1 to 64 letters, digits, '.', '_' or '-', not starting with '.', so the name stays
    // one file name in the screenshot directory.
    static const QRegularExpression shape(QStringLiteral("\\A[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}\\z"));
    return shape.match(name).hasMatch();
}

// Returns 0 for anything unknown. A decimal or 0x hex number from 1 to 0x01FFFFFF is taken as is.
// Otherwise the word is looked up as written (e.g. "Key_Return"), then with "Key_" in front (e.g.
// "Return").
int SimMenuControl::keyOf(const QString& word)
{
    bool number = false;
    const uint value =
        word.startsWith(QLatin1String("0x")) ? word.mid(2).toUInt(&number, 16) : word.toUInt(&number, 10);
    if (number) {
        return value > 0 && value <= 0x01FFFFFF ? static_cast<int>(value) : 0;
    }
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    bool named = false;
    const int byEnum = keys.keyToValue(word.toLatin1().constData(), &named);
    if (named) {
        return byEnum;
    }
    const int byName = keys.keyToValue(("Key_" + word.toLatin1()).constData(), &named);
    return named ? byName : 0;
}

QString SimMenuControl::key(const QStringList& words) const
{
    if (words.size() < 2 || words.size() > 3) {
        return QStringLiteral("ERR usage: key <Qt key> [press|release]");
    }
    const int code = keyOf(words[1]);
    if (code == 0) {
        return QStringLiteral("ERR unknown key \"%1\"").arg(words[1].left(32));
    }
    // Without a third word, both a press and a release are posted.
    const bool press = words.size() == 2 || words[2] == QLatin1String("press");
    const bool release = words.size() == 2 || words[2] == QLatin1String("release");
    if (!press && !release) {
        return QStringLiteral("ERR usage: key <Qt key> [press|release]");
    }
    // Where the panel's devices post theirs: the application's filters (the control lock, the
    // desktop keys) see it before the widget does.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return QStringLiteral("ERR no focus widget");
    }
    if (press) {
        QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, code, Qt::NoModifier, QString()));
    }
    if (release) {
        QCoreApplication::postEvent(focus,
                                    new QKeyEvent(QEvent::KeyRelease, code, Qt::NoModifier, QString()));
    }
    return QStringLiteral("OK");
}

QString SimMenuControl::top() const
{
    Screen* screen = NavigationManager::instance().top();
    if (screen == nullptr) {
        return QStringLiteral("ERR no screen");
    }
    QStringList hovered;
    // Labels that are only icons are left out, so the hovered field holds only words.
    if (const Collection* group = screen->items().current()) {
        for (QWidget* widget : group->widgets()) {
            const auto* label = qobject_cast<QLabel*>(widget);
            if (label != nullptr && !label->text().isEmpty() && !isIcon(label->text())) {
                hovered << label->text();
            }
        }
    }
    QString text;
    if (const auto* warning = dynamic_cast<ScreenWarning*>(screen)) {
        text = warning->textLabel()->text();
    }
    QString message;
    if (Pool* window = pool();
        window != nullptr && window->messageLabel() != nullptr && window->messageLabel()->isVisible()) {
        message = window->messageLabel()->text();
    }
    // Fields, separated by tabs: screen class, title, hovered label texts, a warning's text, and
    // the window's message when visible. Any of the last four may be empty.
    return QStringLiteral("OK ") + QString::fromLatin1(screen->metaObject()->className()) +
           QLatin1Char('\t') + oneLine(screen->title()) + QLatin1Char('\t') +
           oneLine(hovered.join(QLatin1Char(' '))) + QLatin1Char('\t') + oneLine(text) + QLatin1Char('\t') +
           oneLine(message);
}

// triesLeft counts the remaining polls. The socket is held by QPointer because it may be aborted
// and deleted while waiting, and then nothing is answered.
void SimMenuControl::grab(const QString& name, QLocalSocket* socket, int triesLeft)
{
    Pool* window = pool();
    if (window == nullptr) {
        answer(socket, QStringLiteral("ERR no main window"));
        return;
    }
    if (sliding(window) && triesLeft > 0) {
        QPointer<QLocalSocket> alive(socket);
        QTimer::singleShot(grabPollMs, this, [this, name, alive, triesLeft] {
            if (alive) {
                grab(name, alive, triesLeft - 1);
            }
        });
        return;
    }
    if (!QDir().mkpath(screenshotDir_)) {
        answer(socket, QStringLiteral("ERR cannot make ") + screenshotDir_);
        return;
    }
    // Delivers events already posted, such as keys from an earlier request, so they are handled
    // before the window is rendered.
    QCoreApplication::sendPostedEvents();
    const QString path = screenshotDir_ + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window->grab().save(path, "PNG")) {
        answer(socket, QStringLiteral("ERR cannot write ") + path);
        return;
    }
    answer(socket, QStringLiteral("OK ") + path);
}

namespace {

void installOnApplication()
{
    const QString root = QString::fromStdString(rootDirectory());
    // Without a root, no server starts and the program runs on without it.
    if (root.isEmpty()) {
        std::fprintf(stderr, "No menu control socket: ZR2S_ROOT is not set\n");
        return;
    }
    QDir().mkpath(root + QStringLiteral("/sim"));
    // Below the root the program runs on, never in a tree of the build that made it.
    auto* control = new SimMenuControl(root + QStringLiteral("/sim/menu-control"),
                                       root + QStringLiteral("/screenshots"), QCoreApplication::instance());
    QString error;
    if (!control->listen(error)) {
        std::fprintf(stderr, "No menu control socket: %s\n", qPrintable(error));
    }
}

} // namespace

// qAddPreRoutine runs installOnApplication once the QCoreApplication is built, giving the control
// an application to parent to and an event loop to serve it.
void installSimMenuControl()
{
    qAddPreRoutine(installOnApplication);
}
