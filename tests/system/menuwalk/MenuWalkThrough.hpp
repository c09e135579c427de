#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "MenuControlClient.hpp"
#include "PanelDriver.hpp"
#include "QtEventLoop.hpp"
#include "RecordingQx3Relay.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestData.hpp"
#include "TestMain.hpp"
#include "VethNetwork.hpp"

// The daemon's fixed ports and eth0 meet no other program in a namespace of our own.
[[maybe_unused]] inline const bool isolated = TestMain::useNetworkNamespace();

constexpr uint16_t qx3Port = 6107;
// Panel codes of the 8x8 frame's first device, before the offset.
constexpr int sourceCode(int n)
{
    return 703 + n;
}

// One request on a fresh connection to the daemon, with a signature so that the whole answer
// block arrives.
inline std::string ask(const std::string& request)
{
    return exchangeOnce(qx3Port, "0000#" + request + "\r\n", "}\r\n");
}

inline bool daemonHas(const std::string& path)
{
    const std::string answer = ask("GET " + path);
    return answer.find("%E002") == std::string::npos && answer.find("{0000") != std::string::npos;
}

// A port nobody listens on yet, for the relay to take later.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The whole front panel on the simulated chassis: ZR2S-core-sim (the 8x8 frame, eth0 a veth
// pair on 10.0.0.5/24) and ZR2S-menu-sim offscreen on the same root, its QX3 connection passing
// through a relay that records it. The test walks the menu by keys (the menu's control socket
// and the encoder's FIFO), grabs a PNG of each screen and checks each write at the daemon.
class MenuWalkThrough : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureQtApplication();
        // The menu finds its fonts below its working directory.
        if (::chdir(ZR2S_MENU_RUN_DIR) != 0) {
            std::perror("chdir " ZR2S_MENU_RUN_DIR);
        }
    }

    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        veth_ = std::make_unique<VethNetwork>();
        if (!veth_->error().empty()) {
            GTEST_SKIP() << veth_->error();
        }
        ASSERT_TRUE(bootDaemon()) << daemon_->output;
        relayPort_ = freePort();
        ASSERT_NE(relayPort_, 0);
        relay_ = std::make_unique<RecordingQx3Relay>(QStringLiteral("127.0.0.1"), qx3Port);
    }

    void TearDown() override
    {
        if (menu_ && HasFailure()) {
            drainMenuOutput();
            std::fprintf(stderr, "ZR2S-menu-sim's console:\n%s\n", menu_->output.c_str());
        }
        menu_.reset();
        relay_.reset();
        if (daemon_ && daemon_->pid() > 0) {
            daemon_->press('q');
            daemon_->waitExit(10000);
        }
        daemon_.reset();
        veth_.reset();
    }

    // The frame row the daemon simulates.
    virtual std::string frame() const { return "1"; }
    // Lines of the simulated world's file, run as the daemon starts; none when empty.
    virtual std::string world() const { return {}; }

    bool bootDaemon()
    {
        if (!world().empty()) {
            root_.writeFile("/sim/world", world());
        }
        daemon_ = std::make_unique<SimDaemon>(ZR2S_CORE_SIM);
        return daemon_->start({{"ZR2S_SIM_FRAME", frame()}}) &&
               daemon_->waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }

    // ZR2S-menu-sim with its client on the relay's port and the given extra settings; true once
    // its control socket answers.
    bool startMenu(const std::string& settings = "")
    {
        menu_ = std::make_unique<SimDaemon>(ZR2S_MENU_SIM);
        const std::string words = "port=" + std::to_string(relayPort_) +
                                  " reconnectIntervalMs=200 openRetryIntervalMs=600000 lockedWarningMs=1000 "
                                  "messageMs=1500 " +
                                  settings;
        // The state signals in its console, for a failure's story.
        // Each console line carries its level, for the checks of what the menu logs.
        if (!menu_->start({{"QT_QPA_PLATFORM", "offscreen"},
                           {"QT_MESSAGE_PATTERN", "%{type}: %{if-category}%{category}: %{endif}%{message}"},
                           {"ZR2S_MENU_SETTINGS", words},
                           {"QT_LOGGING_RULES", "zr2s.menu.state.debug=true"}})) {
            return false;
        }
        return pumpUntil([this] { return top().valid; }, 20000);
    }

    bool listen() { return relay_->listen(relayPort_); }

    QString root() const { return QString::fromStdString(root_.path()); }
    MenuTop top()
    {
        drainMenuOutput();
        return menuTop(root());
    }
    // Waits until the top screen has this title (and hovered caption, when given).
    bool waitTop(const QString& title, int timeoutMs = 10000, const QString& hovered = QString())
    {
        return pumpUntil(
            [&] {
                const MenuTop now = top();
                return now.title == title && (hovered.isNull() || now.hovered == hovered);
            },
            timeoutMs);
    }
    // The menu writes the PNG below its own root (and the client copies it to the build's).
    void shot(const char* name)
    {
        EXPECT_TRUE(menuGrab(root(), QString::fromLatin1(name))) << name;
        EXPECT_TRUE(QFile::exists(root() + QStringLiteral("/screenshots/") + QString::fromLatin1(name) +
                                  QStringLiteral(".png")))
            << name;
    }
    bool key(const char* name) { return menuKey(root(), QString::fromLatin1(name)); }
    // One encoder detent (1 next, -1 previous), a second after the last: never a quick step.
    bool detent(int direction)
    {
        const QString before = top().hovered;
        if (!panel_.detent(direction, ++encoderSeconds_, 0)) {
            return false;
        }
        // The cursor may stand at an end; give the key its time either way.
        pumpUntil([&] { return top().hovered != before; }, 600);
        return true;
    }
    // Moves the cursor to the row whose hovered caption is caption (followed by the row's value
    // or badge, if any): down first, then up.
    bool moveTo(const QString& caption)
    {
        const auto here = [&] {
            const QString hovered = top().hovered;
            return hovered == caption || hovered.startsWith(caption + QLatin1Char(' '));
        };
        for (int direction : {1, -1}) {
            for (int step = 0; step < 16; ++step) {
                if (here()) {
                    return true;
                }
                detent(direction);
            }
        }
        return here();
    }
    // Escape until the page with this title is on top.
    bool backTo(const QString& title)
    {
        for (int step = 0; step < 4 && top().title != title; ++step) {
            const QString before = top().title;
            key("Escape");
            pumpUntil([&] { return top().title != before; }, 1500);
        }
        return top().title == title;
    }
    static QList<QByteArray> withoutSignatures(QList<QByteArray> lines)
    {
        for (QByteArray& line : lines) {
            if (line.size() > 5 && line[4] == '#') {
                line.remove(0, 5);
            }
        }
        return lines;
    }
    // From the page on top, the rows of the captions one after the other, each chosen by keys.
    bool open(const QStringList& captions)
    {
        for (const QString& caption : captions) {
            const QString before = top().title;
            if (!moveTo(caption) || !key("Return") ||
                !pumpUntil([&] { return top().title != before; }, 3000)) {
                ADD_FAILURE() << "no row " << caption.toStdString() << " on " << before.toStdString();
                return false;
            }
        }
        return true;
    }
    // The hovered captions from the cursor's place to the list's end, one detent at a time.
    QStringList walkDown()
    {
        QStringList captions{top().hovered};
        for (int step = 0; step < 24; ++step) {
            detent(1);
            const QString now = top().hovered;
            if (now == captions.last()) {
                break;
            }
            captions << now;
        }
        return captions;
    }

    // The relay's lines from the menu, signatures kept.
    QList<QByteArray> sentFrom(qsizetype from) const { return relay_->sent.mid(from); }
    bool sent(const QByteArray& ending, qsizetype from = 0) const
    {
        for (const QByteArray& line : sentFrom(from)) {
            if (line.endsWith(ending)) {
                return true;
            }
        }
        return false;
    }
    int countSent(const QByteArray& ending) const
    {
        int count = 0;
        for (const QByteArray& line : relay_->sent) {
            count += line.endsWith(ending) ? 1 : 0;
        }
        return count;
    }
    bool answered(const QByteArray& start, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < relay_->answered.size(); ++i) {
            if (relay_->answered[i].startsWith(start)) {
                return true;
            }
        }
        return false;
    }

    // The menu's console lines above info (warnings, critical and fatal ones) from the offset on.
    QStringList linesAboveInfo(size_t from = 0)
    {
        drainMenuOutput();
        QStringList lines;
        const std::string& output = menu_->output;
        for (const QString& line :
             QString::fromStdString(output.substr(std::min(from, output.size()))).split(QLatin1Char('\n'))) {
            // The offscreen platform's own complaints about the test's environment are not the menu's.
            if (line.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
                line.contains(QLatin1String("propagateSizeHints"))) {
                continue;
            }
            if (line.startsWith(QLatin1String("warning: ")) || line.startsWith(QLatin1String("critical: ")) ||
                line.startsWith(QLatin1String("fatal: "))) {
                lines << line;
            }
        }
        return lines;
    }
    size_t outputSize()
    {
        drainMenuOutput();
        return menu_->output.size();
    }

    // The menu's console may fill its pipe: read what it wrote so far.
    void drainMenuOutput()
    {
        if (menu_) {
            // Under 2 ms the wait rounds down to none.
            menu_->waitFor("\x7f", 10);
        }
    }

    TempRoot root_;
    PanelDriver panel_{root_.path()};
    std::unique_ptr<VethNetwork> veth_;
    std::unique_ptr<SimDaemon> daemon_;
    std::unique_ptr<SimDaemon> menu_;
    std::unique_ptr<RecordingQx3Relay> relay_;
    quint16 relayPort_ = 0;
    int64_t encoderSeconds_ = 100;
};
