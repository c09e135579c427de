/*
 * Drives the simulated daemon end to end to check its health readings, fan control, buzzer, LCD
 * and LEDs. Each test prepares world files under its own temporary root, boots the daemon on a
 * frame row, then queries it over QX3 and the sim control channel. It also reads the log, GPIO
 * history and sysfs files the sim leaves under that root. Readings, fan duties and log lines
 * arrive on the daemon's own schedule, so most checks poll with a deadline. Tests that boot twice
 * expect the second daemon to find the properties the first one stored.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.hpp"
#include "PeerProgram.hpp"
#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// Returns true as soon as condition holds, polling every 20 ms. The condition is always evaluated
// at least once, even with a zero timeout. It returns false only after a failed check made past
// the deadline. The default 5000 ms allows about 250 polls.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    // The steady clock keeps wall-clock changes from stretching or cutting the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A fixed sleep, used where a test must show that something did not happen, such as no buzzer
// levels, which polling cannot prove.
void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The lines of a QX3 answer, without their line ends.
std::vector<std::string> linesOf(const std::string& answer)
{
    // getline splits on '\n' only, so the '\r' of each "\r\n" is removed by hand. A final "\r\n"
    // adds no empty line, because getline stops at the end of the input.
    std::vector<std::string> lines;
    std::istringstream in(answer);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// The property names a GET of node.* answers, in order.
std::vector<std::string> propertyNames(const std::string& node)
{
    // Counts only lines that start with "pr " and hold both a dot and an equals sign. The name is
    // the text between the first dot and the first equals, so "pr
    // /SYS/CECU/HEALTH.Temperature0=40.00 C;..." gives "Temperature0".
    std::vector<std::string> names;
    for (const std::string& line : linesOf(askQx3("GET " + node + ".*"))) {
        const size_t dot = line.find('.');
        const size_t equals = line.find('=');
        if (line.rfind("pr ", 0) == 0 && dot != std::string::npos && equals != std::string::npos) {
            names.push_back(line.substr(dot + 1, equals - dot - 1));
        }
    }
    return names;
}

// Skips every test in SetUp when no network namespace of our own could be set up, since the
// daemon's fixed ports would then meet other programs.
class HealthSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    // Selects the frame row through ZR2S_SIM_FRAME and is true only once the debug-protocol Ready
    // line has appeared. The tests send QX3 queries right after it returns.
    bool boot(SimDaemon& daemon, int row)
    {
        return daemon.start({{"ZR2S_SIM_FRAME", std::to_string(row)}}) &&
               daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    // The 8x8 frame's boards report their ports at 40 C, where the curve is at 127, instead of
    // 40-42 C: the fans then answer to the sensors the test drives and to nothing else.
    void holdPortsAt40C()
    {
        // Builds one status line per board port, 4 boards times 4 ports giving 16 lines. Each test
        // calls this before its daemon starts.
        std::string world;
        for (const char* board : {"IB1", "IB2", "OB1", "OB2"}) {
            for (char port = '1'; port <= '4'; ++port) {
                world += std::string("status ") + board + "/" + port + " temperature=40\n";
            }
        }
        root_.writeFile("/sim/world", world);
    }
    // Sends one line to the sim's control channel under this root and returns its answer, such as
    // "OK".
    std::string control(const std::string& line) const { return simControl(root_.path(), line); }
    // The three fan duty registers, as "OK 7f7f7f".
    std::string fanRegisters(const char* address = "2c") const
    {
        // Peeks three bytes from 0x30 on the device at address, the default being 2c.
        return control(std::string("i2c peek 0 ") + address + " 0x30 3");
    }
    int fanRegister0(const char* address = "2c") const
    {
        const std::string answer = fanRegisters(address);
        // Reads only the first byte of the answer as hex, so "OK 7f7f7f" gives 127. Any answer not
        // starting with "OK " gives -1.
        return answer.rfind("OK ", 0) == 0 ? std::stoi(answer.substr(3, 2), nullptr, 16) : -1;
    }
    std::string messages() const { return readWholeFile(root_.hostPath("/var/log/messages")); }
    int countInLog(const std::string& text) const
    {
        int count = 0;
        const std::string all = messages();
        // Each search restarts one character past the previous match, so overlapping matches count
        // too. Tests compare the count with 1 to show that a line was logged once rather than on
        // every pass.
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
    // The line-4 (buzzer) levels the GPIO driver was asked for after the given history mark.
    std::string buzzerLevelsSince(unsigned long long markNs) const
    {
        // The levels come back as a string of '1' and '0', one character per request to the
        // driver.
        return simGpioLevelsSince(root_.path(), 4, markNs);
    }
    unsigned long long historyMark() const { return simGpioHistoryMark(root_.path()); }

    // One fresh root per test, holding the files the sim reads and writes.
    TempRoot root_;
};

// The property names each health node must list, in order, plus a text the boot must print for
// that row.
struct RowCase {
    int row;
    std::vector<std::string> cecu;
    std::vector<std::string> hsmb;
    const char* printed; // on the console at the boot
};

class HealthRowsSystemTest : public HealthSystemTest, public testing::WithParamInterface<RowCase> {};

// Checks that each row's health nodes list the row's sensors, that readings reach their simulated
// values, and that the readings refuse a SET.
TEST_P(HealthRowsSystemTest, HealthNodesShowTheFramesSensors)
{
    const RowCase& c = GetParam();
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, c.row)) << daemon.output;
    EXPECT_NE(daemon.output.find(c.printed), std::string::npos) << daemon.output;
    EXPECT_EQ(propertyNames("/SYS/CECU/HEALTH"), c.cecu);
    EXPECT_EQ(propertyNames("/SYS/HSMB/HEALTH"), c.hsmb);
    // The nodes exist before their first measurement, so the value is polled rather than read
    // once.
    EXPECT_TRUE(eventually([] {
        return qx3Value("/SYS/CECU/HEALTH.Temperature0").rfind("40.00 C;", 0) == 0;
    })) << qx3Value("/SYS/CECU/HEALTH.Temperature0");
    EXPECT_TRUE(
        eventually([] { return qx3Value("/SYS/HSMB/HEALTH.Voltage0_3V3").rfind("3.30 V;", 0) == 0; }));
    // Health readings are read-only: the SET is refused with %E007.
    EXPECT_EQ(askQx3("SET /SYS/CECU/HEALTH.Temperature0=1"),
              "pE /SYS/CECU/HEALTH.Temperature0 %E007: Access denied\r\n");
    // 'q' on the daemon's console makes it exit, and a clean shutdown returns 0.
    ASSERT_TRUE(daemon.press('q'));
    EXPECT_EQ(daemon.waitExit(10000), 0) << daemon.output;
}

// The three rows differ in the control unit's third rail and in how many switching-board sensors
// they have. Row 1 has three temperatures, row 4 has five and row 17 has seven.
INSTANTIATE_TEST_SUITE_P(
    Rows, HealthRowsSystemTest,
    testing::Values(RowCase{1,
                            {"Temperature0", "Voltage0_5V0", "Voltage1_0V0", "Voltage2_1V8"},
                            {"Temperature0", "Temperature1", "Temperature2", "Voltage0_3V3", "Voltage1_2V5"},
                            "\tV10.."},
                    RowCase{4,
                            {"Temperature0", "Voltage0_5V0", "Voltage1_0V0", "Voltage2_1V2"},
                            {"Temperature0", "Temperature1", "Temperature2", "Voltage0_3V3", "Voltage1_12V0",
                             "Temperature3", "Temperature4"},
                            "Init HSMB.."},
                    RowCase{17,
                            {"Temperature0", "Voltage0_5V0", "Voltage1_0V0", "Voltage2_1V2"},
                            {"Temperature0", "Temperature1", "Temperature2", "Voltage0_3V3", "Voltage1_1V2",
                             "Temperature3", "Temperature4", "Temperature5", "Temperature6"},
                            "48x48HsmbHN created\n"}),
    [](const testing::TestParamInfo<RowCase>& testInfo) {
        // Names the cases Row1, Row4 and Row17.
        return "Row" + std::to_string(testInfo.param.row);
    });

// The health alarms of the log (warning or error of a measurement): "2;OUT3;0x00000004;Voltage4_1V0,1.30".
std::vector<std::string> healthAlarms(const std::string& log)
{
    // Matches "]: " followed by level 2 or 3, a source, a hex mask and a Temperature or Voltage
    // name. Level-1 lines such as "1;HSMB;0x00000001;Temperature1,40.00" are therefore not alarms.
    static const std::regex alarm(R"(\]: [23];[A-Z0-9]+;0x[0-9a-f]+;(Temperature|Voltage)[0-9])");
    std::vector<std::string> found;
    for (const std::string& line : linesOf(log)) {
        if (std::regex_search(line, alarm)) {
            found.push_back(line);
        }
    }
    return found;
}

class DefaultChassisSystemTest : public HealthSystemTest, public testing::WithParamInterface<int> {};

// The sim's boards, control unit and switching board report the readings of a healthy unit, so a
// default boot raises no health alarm: no board supply, no DisplayPort rail, no sense reading.
TEST_P(DefaultChassisSystemTest, AHealthyChassisRaisesNoHealthAlarm)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, GetParam())) << daemon.output;
    // The boards' third status (the sim reports 40, 41, then 42 C) and the control unit's readings.
    for (const char* port : {"/SYS/IB1/PORT1/HEALTH.Temperature0", "/SYS/OB1/PORT1/HEALTH.Temperature0"}) {
        // Allows 30 s because the boards report three statuses in turn. The value holding
        // ";40.00;42.00" shows that the readings up to 42 C have been taken.
        EXPECT_TRUE(
            eventually([&] { return qx3Value(port).find(";40.00;42.00") != std::string::npos; }, 30000))
            << port << " " << qx3Value(port);
    }
    // Waiting for a control-unit reading ensures the log is read only after the measurements have
    // run.
    EXPECT_TRUE(eventually([] { return qx3Value("/SYS/CECU/HEALTH.Voltage1_0V0").rfind("0.37 V;", 0) == 0; }))
        << qx3Value("/SYS/CECU/HEALTH.Voltage1_0V0");
    const std::vector<std::string> alarms = healthAlarms(messages());
    // gtest streams the message only when the check fails, so alarms.front() is reached only when
    // alarms is non-empty.
    EXPECT_TRUE(alarms.empty()) << alarms.size() << " alarms, the first: " << alarms.front();
}

// Runs the check on rows 1 and 26.
INSTANTIATE_TEST_SUITE_P(Rows, DefaultChassisSystemTest, testing::Values(1, 26),
                         [](const testing::TestParamInfo<int>& rowInfo) {
                             return "Row" + std::to_string(rowInfo.param);
                         });

TEST_F(HealthSystemTest, AnOpenedNodeStreamsItsReadingsEverySecond)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, 1)) << daemon.output;
    // A raw connection to the QX3 port, since the stream arrives unasked and the one-shot helpers
    // would not see it.
    const int client = connectLoopback(6107);
    ASSERT_GE(client, 0);
    // A tick right after the OPEN can come in the same read as its answer: it belongs to the stream.
    const std::string opened = askOver(client, "OPEN /SYS/CECU/HEALTH\n", "\r\n");
    const std::string answer = "o- /SYS/CECU/HEALTH\r\n";
    // Only the answer's prefix is compared, because the bytes after it may already be stream
    // lines.
    ASSERT_EQ(opened.substr(0, answer.size()), answer);
    // Over 3.5 s: at least two readings, and not many more even when a loaded machine
    // delays one tick into the next.
    const std::string streamed = opened.substr(answer.size()) + readFor(client, 1 << 20, 3500);
    close(client);
    for (const char* property : {"Temperature0", "Voltage0_5V0", "Voltage1_0V0", "Voltage2_1V8"}) {
        const std::string prefix = std::string("CHG /SYS/CECU/HEALTH.") + property + "=";
        int count = 0;
        for (const std::string& line : linesOf(streamed)) {
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        EXPECT_GE(count, 2) << property << "\n" << streamed;
        EXPECT_LE(count, 5) << property << "\n" << streamed;
    }
}

TEST_F(HealthSystemTest, HotAndSilentSensorsReachTheLogAndTheFans)
{
    holdPortsAt40C();
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, 1)) << daemon.output;
    // 40 C at the boot, taken at once.
    EXPECT_TRUE(eventually([&] { return fanRegisters() == "OK 7f7f7f"; })) << fanRegisters();
    EXPECT_EQ(qx3Value("/SYS/HSMB/FANCONTROL.MaximalCurrentTemperature"), "40");
    EXPECT_EQ(qx3Value("/SYS/HSMB/FANCONTROL.Fan1Pwm"), "127");

    // Sensor 1 of the switching board at 78 C must log a level-2 line once.
    ASSERT_EQ(control("emc temp 1 78"), "OK");
    EXPECT_TRUE(eventuallyLogged([&] { return countInLog("2;HSMB;0x00000001;Temperature1,78.00") == 1; }))
        << messages();
    // At 88 C the level rises to 3, and the fans must leave 127.
    ASSERT_EQ(control("emc temp 1 88"), "OK");
    EXPECT_TRUE(eventuallyLogged([&] { return countInLog("3;HSMB;0x00000001;Temperature1,88.00") == 1; }))
        << messages();
    EXPECT_TRUE(eventually([&] { return fanRegister0() > 127; }));

    // A sensor that stops answering: logged every second, unknown, full speed.
    ASSERT_EQ(control("emc temp 1 40"), "OK");
    // Going back to 40 C logs one level-1 line.
    EXPECT_TRUE(eventuallyLogged([&] { return countInLog("1;HSMB;0x00000001;Temperature1,40.00") == 1; }))
        << messages();
    // From here the sensor at 0x25 stops answering. At least three read failures means the failure
    // is logged on repeated passes, not just once.
    ASSERT_EQ(control("emc nack 0x25 on"), "OK");
    EXPECT_TRUE(
        eventuallyLogged([&] { return countInLog("Unable to read HSMB temperature sensor remote 1") >= 3; }));
    EXPECT_EQ(qx3Value("/SYS/HSMB/HEALTH.Temperature1").substr(0, 6), "nan C;");
    EXPECT_EQ(fanRegisters(), "OK ffffff");
    // The nan value itself is logged only once, although the read failure keeps being logged.
    EXPECT_EQ(countInLog("Temperature1,nan"), 1);
    ASSERT_EQ(control("emc nack 0x25 off"), "OK");
    // Once the sensor answers again the duty must leave 255 within 8 s yet still be above 127 at
    // 271, so it comes down gradually.
    EXPECT_TRUE(eventually([&] { return fanRegister0() < 250; }, 8000)) << fanRegisters();
    EXPECT_GT(fanRegister0(), 127) << "down the curve step by step";

    // The control unit's thermistor file goes: the same, logged once.
    EXPECT_TRUE(eventually([&] { return fanRegister0() < 240; }, 8000));
    ASSERT_EQ(control("cecu file adc1.1 absent"), "OK");
    EXPECT_TRUE(eventually([&] { return fanRegisters() == "OK ffffff"; })) << fanRegisters();
    pause(2500);
    EXPECT_TRUE(eventuallyLogged([&] { return countInLog("3;CECU;0x00000000;Temperature0,nan") >= 1; }));
    EXPECT_EQ(countInLog("3;CECU;0x00000000;Temperature0,nan"), 1) << messages();
    ASSERT_TRUE(daemon.press('q'));
    EXPECT_EQ(daemon.waitExit(10000), 0) << daemon.output;
}

TEST_F(HealthSystemTest, FansClimbTheCurveOrStayWhereTheUserPutThem)
{
    holdPortsAt40C();
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, 1)) << daemon.output;
    ASSERT_TRUE(eventually([&] { return fanRegisters() == "OK 7f7f7f"; })) << fanRegisters();
    // 45 C on sensor 1 puts the curve above 127.
    ASSERT_EQ(control("emc temp 1 45"), "OK");
    EXPECT_TRUE(eventually([&] { return fanRegister0() >= 129; })) << fanRegisters();
    pause(1000);
    // After one more second the duty must be above 129 but below 160: it climbs in steps rather
    // than jumping straight to the curve's value.
    const int climbed = fanRegister0();
    EXPECT_GT(climbed, 129);
    EXPECT_LT(climbed, 160) << "0.25 a pass, not at once";
    // sqlite3 is optional. Without it the database checks are skipped.
    const std::string sqliteWhileRunning = findPeerProgram("sqlite3");
    if (!sqliteWhileRunning.empty()) {
        // The curve's duties are not saved: the row keeps the default the first load stored.
        EXPECT_EQ(sqliteOutput(sqliteWhileRunning, root_.hostPath("/root/zr2.db"),
                               "SELECT value FROM props WHERE prop='Fan1Pwm';"),
                  "255");
    }

    // 256 is out of range for a duty, so the SET is refused with %E004.
    EXPECT_EQ(askQx3("SET /SYS/HSMB/FANCONTROL.Fan1Pwm=256"),
              "pE /SYS/HSMB/FANCONTROL.Fan1Pwm %E004: Invalid value\r\n");
    // Automatic control must be off before the manual duty, or the curve would move it again.
    EXPECT_EQ(askQx3("SET /SYS/HSMB/FANCONTROL.AutoFanControlDisabled=true"),
              "pw /SYS/HSMB/FANCONTROL.AutoFanControlDisabled=true\r\n");
    EXPECT_EQ(askQx3("SET /SYS/HSMB/FANCONTROL.Fan1Pwm=100"), "pw /SYS/HSMB/FANCONTROL.Fan1Pwm=100\r\n");
    // The 1.5 s pause lets any automatic pass run, so reading 100 afterwards shows the manual duty
    // holds.
    pause(1500);
    EXPECT_EQ(fanRegister0(), 100);

    ASSERT_TRUE(daemon.press('q'));
    EXPECT_EQ(daemon.waitExit(10000), 0) << daemon.output;
    const std::string sqlite = findPeerProgram("sqlite3");
    // Without sqlite3, a notice is printed and the test ends. The second boot is then skipped as
    // well.
    if (sqlite.empty()) {
        std::printf("%s\n", peerMissing("sqlite3", "sqlite3").c_str());
        return;
    }
    EXPECT_EQ(
        sqliteOutput(sqlite, root_.hostPath("/root/zr2.db"), "SELECT value FROM props WHERE prop='Fan1Pwm';"),
        "100");

    // The stored duty reaches the chip at the next boot, automatic control still off.
    SimDaemon second(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(second, 1)) << second.output;
    // The duty is read after a short wait, without polling.
    pause(500);
    EXPECT_EQ(fanRegister0(), 100);
}

// A duty the fan controller refuses is no success: the SET answers 10 and the log says so.
TEST_F(HealthSystemTest, ARefusedFanWriteAnswersInternalErrorAndIsLogged)
{
    holdPortsAt40C();
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, 1)) << daemon.output;
    ASSERT_TRUE(eventually([&] { return fanRegisters() == "OK 7f7f7f"; })) << fanRegisters();
    EXPECT_EQ(askQx3("SET /SYS/HSMB/FANCONTROL.AutoFanControlDisabled=true"),
              "pw /SYS/HSMB/FANCONTROL.AutoFanControlDisabled=true\r\n");
    // From here the sim refuses the fan write at 0x30. Fan1Pwm's SET then answers %E010 and is
    // logged, while Fan2Pwm at 345 still succeeds.
    ASSERT_EQ(control("emc nack 0x30 on"), "OK");
    EXPECT_EQ(askQx3("SET /SYS/HSMB/FANCONTROL.Fan1Pwm=50"),
              "pE /SYS/HSMB/FANCONTROL.Fan1Pwm %E010: Internal error\r\n");
    EXPECT_TRUE(eventuallyLogged([&] {
        return countInLog("FANCONTROL: Cannot write Fan1Pwm=50 to the fan controller") == 1;
    })) << messages();
    EXPECT_EQ(askQx3("SET /SYS/HSMB/FANCONTROL.Fan2Pwm=60"), "pw /SYS/HSMB/FANCONTROL.Fan2Pwm=60\r\n");

    ASSERT_EQ(control("emc nack 0x30 off"), "OK");
    EXPECT_EQ(askQx3("SET /SYS/HSMB/FANCONTROL.Fan1Pwm=51"), "pw /SYS/HSMB/FANCONTROL.Fan1Pwm=51\r\n");
    // The duties read back as 0x33 = 51 and 0x3c = 60, with the third left at 0x7f = 127.
    EXPECT_EQ(fanRegisters(), "OK 333c7f");
    ASSERT_TRUE(daemon.press('q'));
    EXPECT_EQ(daemon.waitExit(10000), 0) << daemon.output;
}

TEST_F(HealthSystemTest, TheBuzzerPlaysOnLineFour)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, 1)) << daemon.output;
    // The mark is taken before the call, so only levels caused by it are counted.
    unsigned long long mark = historyMark();
    EXPECT_EQ(askQx3("CALL /SYS/CECU/BUZZER:morse(SOS)"), "mO /SYS/CECU/BUZZER:morse=\r\n");
    // SOS has nine elements, each an on then an off, which gives 18 characters.
    EXPECT_TRUE(eventually([&] { return buzzerLevelsSince(mark).size() >= 18; })) << buzzerLevelsSince(mark);
    EXPECT_EQ(buzzerLevelsSince(mark), "101010101010101010") << "nine elements";

    EXPECT_EQ(askQx3("SET /SYS/CECU/BUZZER.Enabled=false"), "pw /SYS/CECU/BUZZER.Enabled=false\r\n");
    // With the buzzer disabled, the same call still answers mO but drives no level within 1 s.
    mark = historyMark();
    EXPECT_EQ(askQx3("CALL /SYS/CECU/BUZZER:morse(SOS)"), "mO /SYS/CECU/BUZZER:morse=\r\n");
    pause(1000);
    EXPECT_EQ(buzzerLevelsSince(mark), "");

    EXPECT_EQ(askQx3("SET /SYS/CECU/BUZZER.Enabled=true"), "pw /SYS/CECU/BUZZER.Enabled=true\r\n");
    // 1201 characters is too long for a pattern, so the call answers with an mE error.
    const std::string tooLong(1201, '1');
    EXPECT_EQ(askQx3("CALL /SYS/CECU/BUZZER:pattern(" + tooLong + ")").substr(0, 3), "mE ");
    // The mark is taken after the refused pattern, so the "10" at 375 comes only from the
    // baud-rate change.
    mark = historyMark();
    EXPECT_EQ(askQx3("SET /MANAGEMENT/SERIAL.Baudrate=115200"), "pw /MANAGEMENT/SERIAL.Baudrate=115200\r\n");
    pause(800);
    EXPECT_EQ(buzzerLevelsSince(mark), "10") << "one short beep";

    // A protocol server moved to another port: one short beep, and one when switched off.
    mark = historyMark();
    EXPECT_EQ(askQx3("SET /MANAGEMENT/NETWORK/PROTOCOL.Qx2Port=10002"),
              "pw /MANAGEMENT/NETWORK/PROTOCOL.Qx2Port=10002\r\n");
    pause(800);
    EXPECT_EQ(buzzerLevelsSince(mark), "10");
    mark = historyMark();
    EXPECT_EQ(askQx3("SET /MANAGEMENT/NETWORK/PROTOCOL.EnableQx2=false"),
              "pw /MANAGEMENT/NETWORK/PROTOCOL.EnableQx2=false\r\n");
    pause(800);
    EXPECT_EQ(buzzerLevelsSince(mark), "10");
}

TEST_F(HealthSystemTest, BacklightMessageAndLiveLed)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, 1)) << daemon.output;
    const std::string backlight = root_.hostPath("/sys/class/backlight/backlight/brightness");
    // The backlight starts at 100. Brightness 7 writes 70 at 397, ten times the setting.
    EXPECT_EQ(readWholeFile(backlight), "100");
    EXPECT_EQ(askQx3("SET /SYS/CECU/LCD.Brightness=7"), "pw /SYS/CECU/LCD.Brightness=7\r\n");
    EXPECT_EQ(readWholeFile(backlight), "70");
    // A non-numeric argument is refused with an mE answer.
    EXPECT_EQ(askQx3("CALL /SYS/CECU/LCD:changeBrightness(x)").substr(0, 3), "mE ");
    EXPECT_EQ(askQx3("SET /SYS/CECU/LCD.Message=Hall A"), "pw /SYS/CECU/LCD.Message=Hall A\r\n");

    const std::string led = root_.hostPath("/sys/class/leds/live/brightness");
    bool seenDark = false;
    bool seenLit = false;
    eventually([&] {
        const std::string level = readWholeFile(led);
        seenDark = seenDark || level == "0";
        seenLit = seenLit || level == "100";
        return seenDark && seenLit;
    });
    EXPECT_TRUE(seenDark && seenLit);

    ASSERT_TRUE(daemon.press('q'));
    EXPECT_EQ(daemon.waitExit(10000), 0) << daemon.output;
    // The second boot must restore both the stored message and the brightness, and rewrite the
    // backlight file with 70.
    SimDaemon second(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(second, 1)) << second.output;
    EXPECT_EQ(qx3Value("/SYS/CECU/LCD.Message"), "Hall A");
    EXPECT_EQ(qx3Value("/SYS/CECU/LCD.Brightness"), "7");
    EXPECT_EQ(readWholeFile(backlight), "70");
}

TEST_F(HealthSystemTest, AnImx6ControlUnitDrivesTheExpanderLed)
{
    // Written before the boot, so the control unit is detected as this SoC. Its health node then
    // lists only Temperature0.
    root_.writeFile("/sys/bus/soc/devices/soc0/soc_id", "i.MX6Q\n");
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, 17)) << daemon.output;
    EXPECT_EQ(propertyNames("/SYS/CECU/HEALTH"), std::vector<std::string>{"Temperature0"});
    EXPECT_TRUE(
        eventually([] { return qx3Value("/SYS/CECU/HEALTH.Temperature0").rfind("40.00 C;", 0) == 0; }));
    bool seenOn = false;
    bool seenOff = false;
    // The expander's first LED alternates, so both "OK on off" and "OK off off" must be seen while
    // the second stays off.
    eventually([&] {
        const std::string state = control("stmpe");
        seenOn = seenOn || state == "OK on off";
        seenOff = seenOff || state == "OK off off";
        return seenOn && seenOff;
    });
    EXPECT_TRUE(seenOn && seenOff) << control("stmpe");
    // A zone temperature of 86 C must log exactly one level-3 line for the control unit.
    ASSERT_EQ(control("cecu zone 86"), "OK");
    EXPECT_TRUE(eventuallyLogged([&] { return countInLog("3;CECU;0x00000000;Temperature0,86.00") == 1; }))
        << messages();
}

} // namespace
