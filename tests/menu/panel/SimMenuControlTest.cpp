/*
 * Tests the simulator's menu control in three parts: parsing a settings string into client and
 * pool settings, the static key-name and screenshot-name checks, and a live control server. For
 * every request line sent through menuControl, the server returns one line starting OK or ERR. The
 * server runs in a process that has an application but at first no window. Then a focused widget
 * is added, and last a client connects and never finishes its line.
 */
#include "SimMenuControl.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocalSocket>
#include <QWidget>

#include "MenuControlClient.hpp"
#include "PanelTestSupport.hpp"
#include "QtEventLoop.hpp"
#include "SimMenuSettings.hpp"
#include "TempRoot.hpp"

namespace {

TEST(SimMenuSettings, WordsSetTheClientAndThePoolAndABadWordChangesNothing)
{
    // The failure cases below expect a default SimMenuSettings to hold messageMs 3000.
    SimMenuSettings settings;
    QString error;
    // Spaces at the ends and doubled between words are accepted.
    ASSERT_TRUE(parseSimMenuSettings(
        QStringLiteral(
            " port=40001  connectionTimeoutMs=3000 reconnectIntervalMs=100 openRetryIntervalMs=600000 "
            "openAttempts=4 lockedWarningMs=500 messageMs=700 failRefreshMs=1000"),
        settings, error))
        << error.toStdString();
    // No host word is given, and a host word is refused below, so the host stays loopback.
    EXPECT_EQ(settings.client.host, QStringLiteral("127.0.0.1")) << "always loopback";
    EXPECT_EQ(settings.client.port, QStringLiteral("40001"));
    EXPECT_EQ(settings.client.connectionTimeoutMs, 3000);
    EXPECT_EQ(settings.client.reconnectIntervalMs, 100);
    EXPECT_EQ(settings.client.openRetryIntervalMs, 600000);
    EXPECT_EQ(settings.client.openAttempts, 4);
    EXPECT_EQ(settings.pool.lockedWarningMs, 500);
    EXPECT_EQ(settings.pool.messageMs, 700);
    EXPECT_EQ(settings.pool.failRefreshMs, 1000);

    // Each string breaks one rule: a port outside 1..65535 or not all digits, a missing, negative
    // or zero value, a value too large for the field, a host word, an empty or missing key, or an
    // unknown word after a good one.
    for (const char* bad :
         {"port=0", "port=65536", "port=12ab", "messageMs=", "messageMs=-5", "messageMs=0",
          "failRefreshMs=99999999999", "host=10.0.0.9", "=5", "messageMs", "port=1 bogus=2"}) {
        SimMenuSettings untouched;
        untouched.client.port = QStringLiteral("7");
        QString why;
        EXPECT_FALSE(parseSimMenuSettings(QString::fromLatin1(bad), untouched, why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
        // The port stays "7" even for "port=1 bogus=2", so nothing is written unless the whole
        // string parses.
        EXPECT_EQ(untouched.client.port, QStringLiteral("7")) << bad;
        EXPECT_EQ(untouched.pool.messageMs, 3000) << bad;
    }
}

TEST(SimMenuControl, KeysAndScreenshotNames)
{
    // A key is accepted with or without the Key_ prefix, or as a decimal or hex number ("0x2c0" is
    // 704). A result of 0 means unknown, so "0", "0x7fffffff", an unknown name and an empty word
    // all give 0.
    const struct {
        const char* word;
        int key;
    } keys[] = {
        {"Return", Qt::Key_Return},
        {"Key_Escape", Qt::Key_Escape},
        {"D", Qt::Key_D},
        {"Down", Qt::Key_Down},
        {"704", 704},
        {"0x2c0", 704},
        {"0", 0},
        {"Nonsense", 0},
        {"0x7fffffff", 0},
        {"", 0},
    };
    for (const auto& key : keys) {
        EXPECT_EQ(SimMenuControl::keyOf(QString::fromLatin1(key.word)), key.key) << key.word;
    }
    for (const char* good : {"01-boot", "main_menu.2", "a"}) {
        EXPECT_TRUE(SimMenuControl::isValidName(QString::fromLatin1(good))) << good;
    }
    for (const char* bad : {"", ".hidden", "../x", "a/b", "a b", "ü", "x\n"}) {
        EXPECT_FALSE(SimMenuControl::isValidName(QString::fromUtf8(bad))) << bad;
    }
    // A name of 65 characters is refused even though each character is valid.
    EXPECT_FALSE(SimMenuControl::isValidName(QString(65, QLatin1Char('a'))));
}

TEST(SimMenuControl, EveryRequestGetsOneAnswerLine)
{
    ensureWidgetApplication();
    TempRoot root;
    const QString base = QString::fromStdString(root.path());
    // The socket's parent directory must exist before listen() can bind the path.
    root.makeParent("/sim/menu-control");
    SimMenuControl control(base + QStringLiteral("/sim/menu-control"), base + QStringLiteral("/shots"));
    QString error;
    ASSERT_TRUE(control.listen(error)) << error.toStdString();

    // No window, no screen and no focus in this process: each says so.
    EXPECT_EQ(menuControl(base, QStringLiteral("top")), QStringLiteral("ERR no screen"));
    EXPECT_EQ(menuControl(base, QStringLiteral("grab first")), QStringLiteral("ERR no main window"));
    EXPECT_EQ(menuControl(base, QStringLiteral("key Return")), QStringLiteral("ERR no focus widget"));
    EXPECT_TRUE(menuControl(base, QStringLiteral("grab ../escape")).startsWith(QLatin1String("ERR usage")));
    EXPECT_TRUE(
        menuControl(base, QStringLiteral("key Nonsense")).startsWith(QLatin1String("ERR unknown key")));
    EXPECT_TRUE(menuControl(base, QStringLiteral("key D sideways")).startsWith(QLatin1String("ERR usage")));
    EXPECT_TRUE(menuControl(base, QStringLiteral("launch")).startsWith(QLatin1String("ERR unknown command")));
    EXPECT_TRUE(menuControl(base, QStringLiteral("help")).startsWith(QLatin1String("OK ")));
    // A line longer than maxLineLength gets a single refusal, not a partial command.
    EXPECT_EQ(menuControl(base, QString(SimMenuControl::maxLineLength + 10, QLatin1Char('x'))),
              QStringLiteral("ERR line too long"));

    // A key reaches the focus widget through the application's queue.
    QWidget widget;
    widget.show();
    widget.activateWindow();
    widget.setFocus();
    // Focus is granted through the event loop, so the loop is pumped until the application reports
    // a focus widget.
    ASSERT_TRUE(pumpUntil([] { return QApplication::focusWidget() != nullptr; }));
    // The key command takes a name and one more word: "press" is accepted here, while "sideways"
    // above was refused as usage.
    EXPECT_EQ(menuControl(base, QStringLiteral("key D press")), QStringLiteral("OK"));

    // A client that never ends its line is let go; the server still answers the next.
    QLocalSocket silent;
    silent.connectToServer(base + QStringLiteral("/sim/menu-control"));
    ASSERT_TRUE(silent.waitForConnected(1000));
    // The silent socket keeps an open connection holding an unfinished line; the next client must
    // still get its answer.
    silent.write("top");
    silent.flush();
    EXPECT_EQ(menuControl(base, QStringLiteral("top")), QStringLiteral("ERR no screen"));
}

} // namespace
