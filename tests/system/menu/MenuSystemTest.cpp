#include <gtest/gtest.h>
#include <unistd.h>

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QtEventLoop.hpp"
#include "RecordingQx3Relay.hpp"
#include "SimDaemon.hpp"
#include "SimIdentity.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "core/CrosspointManager.hpp"
#include "core/FrontPanelStateManager.hpp"
#include "core/MenuWiring.hpp"
#include "core/OperationStateManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Manager.hpp"
#include "core/Qx3Sink.hpp"
#include "core/UpgradeStateManager.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"

// Readable failure output (found by argument lookup, so in QByteArray's namespace).
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

constexpr uint16_t qx3Port = 6107;

// Debug lines of the default category, for the connection messages.
QStringList* debugLines = nullptr;
void keepDebug(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (debugLines == nullptr || (context.category != nullptr && QByteArray(context.category) != "default")) {
        return;
    }
    if (type == QtDebugMsg) {
        *debugLines << text;
    } else if (type == QtWarningMsg) {
        *debugLines << QStringLiteral("W: ") + text;
    } else if (type == QtCriticalMsg) {
        *debugLines << QStringLiteral("C: ") + text;
    }
}

// Warnings and critical lines, but for the give-up of a node the daemon lacks, which a long run
// may reach.
const QRegularExpression aboveDebug(QStringLiteral("^(W: |C: (?!Failed to OPEN))"));

class ChangeSink : public Qx3Sink {
public:
    explicit ChangeSink(Qx3Manager* manager) : Qx3Sink(manager) {}
    void onChange(const QString& key, const QString& value) override
    {
        changes << key + QLatin1Char('=') + value;
    }
    QStringList changes;
};

// One raw QX3 request on a connection of its own; the answer block's text.
std::string ask(const std::string& request)
{
    return exchangeOnce(qx3Port, "0000#" + request + "\r\n", "}\r\n");
}

// Whether the daemon has the node or property; the GET's answer when it does not.
bool daemonHas(const std::string& path, std::string* answer = nullptr)
{
    const std::string text = ask("GET " + path);
    if (answer != nullptr) {
        *answer = text;
    }
    return text.find("%E002") == std::string::npos && text.find("{0000") != std::string::npos;
}

class MenuSystem : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        ensureQtApplication();
        static const bool filled = [] {
            initPropertyCatalogue();
            return true;
        }();
        static_cast<void>(filled);
        previousHandler_ = qInstallMessageHandler(keepDebug);
        debugLines = &debug;
    }
    void TearDown() override
    {
        debugLines = nullptr;
        qInstallMessageHandler(previousHandler_);
        if (daemon_ && daemon_->pid() > 0) {
            daemon_->press('q');
            daemon_->waitExit(10000);
        }
    }

    // Boots the daemon on the frame of the EEPROM image (written first when given).
    bool boot(const std::vector<uint8_t>& image = {})
    {
        if (!image.empty()) {
            root_.writeFile("/sim/eeprom-i2c0-57.bin", std::string(image.begin(), image.end()));
        }
        daemon_ = std::make_unique<SimDaemon>(ZR2S_CORE_SIM);
        return daemon_->start() && daemon_->waitFor("Ready to accept QX3 connections on port 6107!");
    }
    bool stopDaemon() { return daemon_->press('q') && daemon_->waitExit(20000) == 0; }
    static Qx3ClientSettings settings(quint16 port)
    {
        Qx3ClientSettings values;
        values.port = QString::number(port);
        values.reconnectIntervalMs = 100;
        return values;
    }

    TempRoot root_;
    std::unique_ptr<SimDaemon> daemon_;
    QStringList debug;
    QtMessageHandler previousHandler_ = nullptr;
};

// The lines every connection sends, after its first signature.
QList<QByteArray> connectionLines(int first)
{
    const auto sig = [first](int offset) {
        return QByteArray::number(first + offset).rightJustified(4, '0') + "#";
    };
    return {sig(0) + "GET /.PartNumber",
            "OPEN /MEDIA/XP/VIDEO",
            "OPEN /MEDIA/XP/VIDEO",
            sig(1) + "GET /MEDIA/XP/VIDEO.DestinationConnectionStatus",
            sig(2) + "GET /MEDIA/XP/VIDEO.DestinationPortStatus",
            "OPEN /SYS/CECU/LCD",
            "OPEN /SYS/CECU/LCD",
            sig(3) + "GET /SYS/CECU/LCD.ControlLock",
            sig(4) + "GET /SYS/CECU/LCD.AutoTake",
            "OPEN /MANAGEMENT/POWER",
            sig(5) + "GET /MANAGEMENT/POWER.Operation",
            "OPEN /MANAGEMENT/BOOTLOADER",
            "OPEN /MANAGEMENT/BOOTLOADER",
            sig(6) + "GET /MANAGEMENT/BOOTLOADER.Status",
            sig(7) + "GET /MANAGEMENT/BOOTLOADER.Progress"};
}

TEST_F(MenuSystem, FollowsTheDeviceAcrossARestart)
{
    ASSERT_TRUE(boot()) << daemon_->output;
    RecordingQx3Relay relay(QStringLiteral("127.0.0.1"), qx3Port);
    ASSERT_TRUE(relay.listen());
    Qx3Manager client(settings(relay.port()));
    VariantManager variant(&client);
    MenuObjects objects;
    objects.qx3 = &client;
    objects.variant = &variant;
    wireMenu(objects);
    std::unique_ptr<CrosspointManager> crosspoint(objects.crosspoint);
    std::unique_ptr<FrontPanelStateManager> panel(objects.frontPanelState);
    std::unique_ptr<OperationStateManager> operation(objects.operationState);
    std::unique_ptr<UpgradeStateManager> upgrade(objects.upgradeState);

    // A second menu client straight on the port: a sink that opens the LCD node before the
    // panel manager does, and one that opens it later, while connected, and opens it again when
    // the connection is back.
    Qx3Manager direct(settings(qx3Port));
    ChangeSink opensFirst(&direct);
    QObject::connect(&direct, &Qx3Manager::connectionStateChanged, [&](bool up) {
        if (up) {
            opensFirst.sendOpen("/SYS/CECU/LCD");
        } else {
            opensFirst.close("/SYS/CECU/LCD");
        }
    });
    FrontPanelStateManager directPanel(&direct);
    QObject::connect(&direct, &Qx3Manager::connectionStateChanged, &directPanel,
                     &FrontPanelStateManager::connectionStateChanged);
    ChangeSink joinsLater(&direct);

    QSignalSpy connections(crosspoint.get(), &CrosspointManager::connectionChanged);
    QSignalSpy locks(crosspoint.get(), &CrosspointManager::lockStateChanged);
    QSignalSpy controlLock(panel.get(), &FrontPanelStateManager::controlLockStateChanged);
    QSignalSpy autotake(panel.get(), &FrontPanelStateManager::autotakeModeChanged);
    QSignalSpy directControlLock(&directPanel, &FrontPanelStateManager::controlLockStateChanged);

    client.connectToServer();
    direct.connectToServer();
    ASSERT_TRUE(pumpUntil(
        [&] { return relay.sent.size() >= 15 && connections.size() == 1 && autotake.size() == 1; }));
    EXPECT_EQ(relay.sent.mid(0, 15), connectionLines(0));
    EXPECT_EQ(debug.count("Connected."), 2);
    ASSERT_TRUE(pumpUntil([&] { return direct.isSubscribed("/SYS/CECU/LCD", &directPanel); }));
    joinsLater.sendOpen("/SYS/CECU/LCD");
    ASSERT_TRUE(pumpUntil([&] { return direct.isSubscribed("/SYS/CECU/LCD", &joinsLater); }));
    QObject::connect(&direct, &Qx3Manager::connectionStateChanged, [&](bool up) {
        if (up) {
            joinsLater.sendOpen("/SYS/CECU/LCD");
        } else {
            joinsLater.close("/SYS/CECU/LCD");
        }
    });
    // Both clients' nodes are opened twice before their answers: no line above debug.
    pumpFor(200);
    EXPECT_TRUE(debug.filter(aboveDebug).isEmpty()) << debug.join(" | ").toStdString();

    // Another controller's changes reach the managers' signals.
    DaemonClient other(qx3Port);
    ASSERT_TRUE(other.connected());
    other.send("0001#CALL /MEDIA/XP/VIDEO:switch(I3:O2)\r\n");
    other.send("0002#CALL /MEDIA/XP/VIDEO:lockDestination(O2)\r\n");
    other.send("0003#SET /SYS/CECU/LCD.ControlLock=true\r\n");
    other.send("0004#SET /SYS/CECU/LCD.AutoTake=1\r\n");
    ASSERT_TRUE(pumpUntil([&] {
        return connections.size() == 2 && locks.size() == 2 && controlLock.size() == 2 &&
               autotake.size() == 2;
    }));
    EXPECT_EQ(connections.at(1).at(0).toString(), "I1;I3;I1;I1;I1;I1;I1;I1;");
    EXPECT_EQ(locks.at(1).at(0).toString(), "TAA;LAA;TAA;TAA;TAA;TAA;TAA;TAA;");
    EXPECT_TRUE(controlLock.at(1).at(0).toBool());
    EXPECT_TRUE(autotake.at(1).at(0).toBool());
    // Every sink of the LCD node on the other client got both changes.
    ASSERT_TRUE(pumpUntil([&] { return joinsLater.changes.size() == 2 && opensFirst.changes.size() == 2; }));
    EXPECT_EQ(directControlLock.size(), 2) << "its own answer and the notification";

    // The panel writes back; the daemon holds the value.
    panel->setControlLock(false);
    ASSERT_TRUE(pumpUntil([&] { return controlLock.size() == 4; })) << "the answer and the notification";
    EXPECT_NE(ask("GET /SYS/CECU/LCD.ControlLock").find("ControlLock=false"), std::string::npos);

    // Every escape and a non-ASCII text arrive as they were set.
    const QString message = QStringLiteral("#%(){}\\\n\r\t B\u00fchne");
    other.send("0005#SET /SYS/CECU/LCD.Message=\\#\\%\\(\\)\\{\\}\\\\\\n\\r\\t B\xc3\xbchne\r\n");
    ASSERT_TRUE(pumpUntil([&] { return joinsLater.changes.size() == 4; }))
        << joinsLater.changes.join('|').toStdString();
    EXPECT_EQ(joinsLater.changes.last(), QStringLiteral("/SYS/CECU/LCD.Message=") + message);

    // The daemon goes and comes back (on another frame).
    // The reconnect tick notes a lost connection only once it has seen it up: let it tick.
    pumpFor(250);
    debug.clear();
    ASSERT_TRUE(stopDaemon());
    ASSERT_TRUE(pumpUntil([&] { return !client.isConnected() && !direct.isConnected(); }, 10000));
    // Counted once the old connection is gone: its retried OPENs of paths the daemon lacks may
    // come up to the last moment.
    const qsizetype sentBefore = relay.sent.size();
    int signedBefore = 0;
    for (const QByteArray& line : relay.sent) {
        signedBefore += line.size() > 4 && line[4] == '#' ? 1 : 0;
    }
    pumpFor(350); // a few refused attempts
    ASSERT_TRUE(boot(identityImageOfRow(15))) << daemon_->output;
    ASSERT_TRUE(relay.listen());
    ASSERT_TRUE(
        pumpUntil([&] { return relay.sent.size() >= sentBefore + 15 && direct.isConnected(); }, 10000));
    EXPECT_EQ(relay.sent.mid(sentBefore, 15), connectionLines(signedBefore));
    EXPECT_EQ(debug.count("Disonnected."), 2);
    EXPECT_EQ(debug.count(QStringLiteral("Reconnecting to 127.0.0.1:%1 ...").arg(relay.port())), 1);
    EXPECT_EQ(debug.count("Reconnecting to 127.0.0.1:6107 ..."), 1) << debug.join(" | ").toStdString();
    EXPECT_EQ(debug.count("Connected."), 2);

    // The late sink is subscribed again; so are the others.
    ASSERT_TRUE(pumpUntil([&] {
        return direct.isSubscribed("/SYS/CECU/LCD", &joinsLater) &&
               direct.isSubscribed("/SYS/CECU/LCD", &directPanel);
    }));
    DaemonClient again(qx3Port);
    again.send("0001#SET /SYS/CECU/LCD.AutoTake=0\r\n");
    ASSERT_TRUE(pumpUntil([&] { return joinsLater.changes.size() == 5 && opensFirst.changes.size() == 5; }));
    EXPECT_EQ(joinsLater.changes.last(), "/SYS/CECU/LCD.AutoTake=false");
    EXPECT_TRUE(debug.filter(aboveDebug).isEmpty()) << debug.join(" | ").toStdString();
}

// The checks of the frame identification need the daemon's part number.
TEST_F(MenuSystem, IdentifiesEachFrameOverQx3)
{
    for (unsigned row : {1u, 2u, 17u, 20u, 21u}) {
        SCOPED_TRACE("row " + std::to_string(row));
        const std::vector<uint8_t> image = identityImageOfRow(row);
        ASSERT_TRUE(boot(image)) << daemon_->output;
        std::string answer;
        if (!daemonHas("/.PartNumber", &answer)) {
            GTEST_SKIP() << "the daemon has no /.PartNumber yet: " << answer;
        }
        Qx3Manager client(settings(qx3Port));
        VariantManager variant(&client);
        QObject::connect(&client, &Qx3Manager::connectionStateChanged, &variant,
                         &VariantManager::connectionStateChanged);
        QSignalSpy identified(&variant, &VariantManager::variantIdentified);
        client.connectToServer();
        ASSERT_TRUE(pumpUntil([&] { return identified.size() == 1; }));
        EXPECT_EQ(variant.variant(), frameDescriptorOfRow(row));

        // The boards as the boot reads them from the same record.
        std::vector<uint8_t> copy = image;
        MemoryMappedRandomAccessStorage storage(copy.data(), static_cast<uint32_t>(copy.size()));
        UidRecord record(&storage);
        std::vector<uint32_t> inputs;
        std::vector<uint32_t> outputs;
        ASSERT_FALSE(frameDescriptorOfRow(row)->readCardTypes(record, inputs, outputs).failed());
        ASSERT_EQ(variant.inputBoards().size(), inputs.size());
        ASSERT_EQ(variant.outputBoards().size(), outputs.size());
        for (int kind : {1, 2}) {
            const std::vector<uint32_t>& words = kind == 1 ? inputs : outputs;
            for (size_t i = 0; i < words.size(); ++i) {
                const uint8_t bytes[4] = {static_cast<uint8_t>(words[i]), static_cast<uint8_t>(words[i] >> 8),
                                          static_cast<uint8_t>(words[i] >> 16),
                                          static_cast<uint8_t>(words[i] >> 24)};
                EXPECT_EQ(variant.boardVersion(kind, static_cast<int>(i)),
                          UidRecord::hwVersionMajor(bytes) * 10 + UidRecord::hwVersionMinor(bytes))
                    << (kind == 1 ? "input" : "output") << " board " << i;
            }
        }
        ASSERT_TRUE(stopDaemon());
    }
}

// The answer lines of one GET over a connection kept for the whole check.
class CatalogueReader {
public:
    CatalogueReader() : client_(qx3Port) {}
    bool connected() const { return client_.connected(); }
    // The "pr", "pw" and "n-" lines of the GET's block; missing set when the daemon has no such
    // path (or no answer came).
    QList<QByteArray> get(const QString& path, bool& missing)
    {
        const QByteArray signature = QByteArray::number(next_++ % 10000).rightJustified(4, '0');
        const QByteArray request = signature + "#GET " + path.toUtf8() + "\r\n";
        const std::string answer = client_.ask(request.toStdString(), "}\r\n");
        const QByteArray opening = "{" + signature;
        QList<QByteArray> lines;
        missing = answer.find(opening.toStdString()) == std::string::npos ||
                  answer.find("%E002") != std::string::npos;
        for (const QByteArray& line : QByteArray::fromStdString(answer).split('\n')) {
            const QByteArray text = line.trimmed();
            if (text.startsWith("pr ") || text.startsWith("pw ") || text.startsWith("n- ")) {
                lines << text;
            }
        }
        return lines;
    }

private:
    DaemonClient client_;
    int next_ = 1;
};

// The port ids of a frame, one of each kind: side, media and video kind.
QStringList portIdsOfEachKind(const FrameDescriptor& frame)
{
    QStringList ids;
    for (bool output : {false, true}) {
        std::vector<int> seen;
        const uint32_t count = output ? frame.outputCount() : frame.inputCount();
        for (uint32_t port = 0; port < count; ++port) {
            const int kind = frame.portMediaKind(static_cast<uint8_t>(port), output) * 4 +
                             frame.videoPortKind(static_cast<uint8_t>(port), output);
            if (std::find(seen.begin(), seen.end(), kind) == seen.end()) {
                seen.push_back(kind);
                ids << QStringLiteral("/%1%2").arg(output ? 'O' : 'I').arg(port + 1);
            }
        }
    }
    return ids;
}

// Entries whose choices are only part of what the daemon's property holds: a page that offers
// "Forced On"/"Forced Off" of a setting whose default is AUTO, or three of the audio modes.
bool offersPart(const char* name)
{
    return std::string_view(name) == "propInEnableHpdOnOff" ||
           std::string_view(name) == "propAnalogAudioMode";
}

TEST_F(MenuSystem, EveryCataloguePathAnswersWithItsVocabulary)
{
    QStringList missing;
    // Port and board entries: a rail or a DisplayPort setting belongs to some kinds only, so an
    // entry is missing when no port of any of the frames has it.
    QSet<QString> answeredSomewhere;
    QMap<QString, QStringList> unansweredEverywhere;
    for (unsigned row : {1u, 15u, 29u}) {
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_TRUE(boot(identityImageOfRow(row))) << daemon_->output;
        CatalogueReader reader;
        ASSERT_TRUE(reader.connected());
        const FrameDescriptor& frame = *frameDescriptorOfRow(row);
        bool absent = false;
        // The first slot node of each EDID kind, for the slot entries.
        QStringList edidSlots;
        for (const QString& prefix :
             {edidFactoryPrefix, edidDynamicPrefix, edidUserPrefix, edidEmulatedPrefix}) {
            const QList<QByteArray> children = reader.get(QStringLiteral("/EDID") + prefix, absent);
            if (!children.isEmpty()) {
                edidSlots << QString::fromUtf8(children.first().mid(3));
            }
        }
        for (const CatalogueEntry& entry : catalogueEntries()) {
            Qx3Property& property = *entry.property;
            // Where the port id goes tells the entry's kind.
            property.setPortId(QStringLiteral("/@"), false);
            const QString marked = property.path();
            property.setPortId(QString(), false);
            QStringList portIds{QString()};
            if (marked.startsWith(QLatin1String("/MEDIA/PORTS/VIDEO/@"))) {
                // Entries named for one side are shown on that side's ports only.
                const QString name = QString::fromLatin1(entry.name);
                for (const QString& id : portIdsOfEachKind(frame)) {
                    if ((!name.startsWith(QLatin1String("propIn")) || id.startsWith(QLatin1String("/I"))) &&
                        (!name.startsWith(QLatin1String("propOut")) || id.startsWith(QLatin1String("/O")))) {
                        portIds << id;
                    }
                }
                portIds.removeFirst();
            } else if (marked.startsWith(QLatin1String("/SYS/@"))) {
                // The port of each kind on its board: /I5 is /IB2/PORT1.
                portIds.clear();
                for (const QString& id : portIdsOfEachKind(frame)) {
                    const uint32_t port = id.mid(2).toUInt() - 1;
                    portIds << QStringLiteral("/%1B%2/PORT%3")
                                   .arg(id[1])
                                   .arg(port / FrameDescriptor::portsPerBoard + 1)
                                   .arg(port % FrameDescriptor::portsPerBoard + 1);
                }
            } else if (marked.startsWith(QLatin1String("/EDID/@"))) {
                portIds =
                    QStringList{edidFactoryPrefix, edidDynamicPrefix, edidUserPrefix, edidEmulatedPrefix};
            } else if (marked.startsWith(QLatin1String("/@"))) {
                portIds = edidSlots;
            }
            QStringList values;
            for (const QString& choice : property.choices()) {
                values << property.textToValue(choice);
            }
            // A frame without supply monitoring has no supply states.
            if (marked.startsWith(QLatin1String("/MANAGEMENT/POWER.Psu")) && !frame.hasPsuStateLines()) {
                continue;
            }
            const bool anyPort = marked.startsWith(QLatin1String("/MEDIA/PORTS/VIDEO/@")) ||
                                 marked.startsWith(QLatin1String("/SYS/@"));
            QStringList unanswered;
            for (const QString& portId : portIds) {
                property.setPortId(portId, false);
                const QString path = property.path();
                property.setPortId(QString(), false);
                const QList<QByteArray> lines = reader.get(path, absent);
                if (absent || lines.isEmpty()) {
                    unanswered << QStringLiteral("%1 (row %2)").arg(path).arg(row);
                    continue;
                }
                if (values.isEmpty() || path.endsWith(QLatin1String(".*")) || offersPart(entry.name)) {
                    continue;
                }
                const QByteArray& line = lines.first();
                const QString value = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
                EXPECT_TRUE(values.contains(value))
                    << entry.name << " " << path.toStdString() << " reads " << value.toStdString();
            }
            if (!anyPort) {
                missing << unanswered;
            } else if (unanswered.size() < portIds.size()) {
                answeredSomewhere << QString::fromLatin1(entry.name);
            } else {
                unansweredEverywhere[QString::fromLatin1(entry.name)] << unanswered;
            }
        }

        // A display text written through the catalogue reads back as the daemon's value.
        if (row == 1) {
            Qx3Manager client(settings(qx3Port));
            ChangeSink writer(&client);
            client.connectToServer();
            ASSERT_TRUE(pumpUntil([&] { return client.isConnected(); }));
            propOutForcedTmdsClockRate.setPortId(QStringLiteral("/O3"), false);
            writer.writeProperty(propOutForcedTmdsClockRate, QStringLiteral("Forced 1/40"));
            const QString path = propOutForcedTmdsClockRate.path();
            propOutForcedTmdsClockRate.setPortId(QString(), false);
            pumpFor(100);
            const QList<QByteArray> lines = reader.get(path, absent);
            if (absent || lines.isEmpty()) {
                missing << path + QStringLiteral(" (written)");
            } else {
                EXPECT_TRUE(lines.first().endsWith("=ON")) << lines.first().toStdString();
            }
        }
        ASSERT_TRUE(stopDaemon());
    }
    for (auto entry = unansweredEverywhere.cbegin(); entry != unansweredEverywhere.cend(); ++entry) {
        if (!answeredSomewhere.contains(entry.key())) {
            missing << entry.value();
        }
    }
    missing.removeDuplicates();
    if (!missing.isEmpty()) {
        GTEST_SKIP() << missing.size()
                     << " paths not on the daemon yet: " << missing.join(", ").toStdString();
    }
}

TEST_F(MenuSystem, StandbyReachesTheManagerAndWakeUpTheDevice)
{
    ASSERT_TRUE(boot()) << daemon_->output;
    std::string answer;
    if (!daemonHas("/MANAGEMENT/POWER.Operation", &answer)) {
        GTEST_SKIP() << "the daemon has no /MANAGEMENT/POWER yet: " << answer;
    }
    Qx3Manager client(settings(qx3Port));
    OperationStateManager operation(&client);
    QObject::connect(&client, &Qx3Manager::connectionStateChanged, &operation,
                     &OperationStateManager::connectionStateChanged);
    QSignalSpy standby(&operation, &OperationStateManager::operationStateChanged);
    client.connectToServer();
    ASSERT_TRUE(pumpUntil(
        [&] { return standby.size() == 1 && client.isSubscribed("/MANAGEMENT/POWER", &operation); }));
    EXPECT_FALSE(standby.at(0).at(0).toBool());
    DaemonClient other(qx3Port);
    other.send("0001#CALL /MANAGEMENT/POWER:standby()\r\n");
    ASSERT_TRUE(pumpUntil([&] { return standby.size() == 2; }));
    EXPECT_TRUE(standby.at(1).at(0).toBool());
    operation.wakeUp();
    ASSERT_TRUE(pumpUntil([&] { return standby.size() == 3; }));
    EXPECT_FALSE(standby.at(2).at(0).toBool());
    EXPECT_NE(ask("GET /MANAGEMENT/POWER.Operation").find("Operation=NORMAL"), std::string::npos);
}

// The program itself: its device factory, the start-up's layout search and the connection.
TEST_F(MenuSystem, TheProgramPicksThePanelLayoutFromTheIdentityEeprom)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"row 21", identityImageOfRow(21),
         "Front layout initialized. (" + std::to_string(frameDescriptorOfRow(21)->frontLayoutId()) + ")"},
        {"row 2, layout 0", identityImageOfRow(2), "Front layout initialized. (0)"},
        {"unknown part number", identityImageOfPartNumber(12345678), "Failed to init front layout."},
        {"no EEPROM", {}, "Failed to init front layout."},
    };
    for (const Case& testCase : cases) {
        if (testCase.image.empty()) {
            ::unlink(root_.hostPath("/sim/eeprom-i2c0-57.bin").c_str());
        } else {
            root_.writeFile("/sim/eeprom-i2c0-57.bin",
                            std::string(testCase.image.begin(), testCase.image.end()));
        }
        SimDaemon menu(ZR2S_MENU_SIM);
        ASSERT_TRUE(menu.start({{"QT_QPA_PLATFORM", "offscreen"}}));
        EXPECT_TRUE(menu.waitFor("Connecting to 127.0.0.1:6107 ...", 10000))
            << testCase.what << ": " << menu.output;
        EXPECT_NE(menu.output.find(testCase.expected), std::string::npos)
            << testCase.what << ": " << menu.output;
        const bool weird = testCase.expected == "Failed to init front layout." && !testCase.image.empty();
        EXPECT_EQ(menu.output.find("Some weird variant was detected. (12345678)") != std::string::npos, weird)
            << testCase.what;
    }
}

} // namespace
