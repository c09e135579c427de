/*
 * Drives a simulated daemon over its QX3 text protocol to check the EDID node. The node covers the
 * factory (F), user (U), emulated (E) and dynamic (D) slot groups, the EdidStatus list naming the
 * slot each video input emulates, and how all of this is kept in the SQLite settings file. Each
 * test boots a SimDaemon, sends GET, SET and CALL requests through askQx3 and compares the answers
 * character for character. Where the sqlite3 peer program is found, the test also reads the
 * settings file directly. Persistence is checked by quitting one daemon and booting a second that
 * must read back what the first saved.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "DecoderReading.hpp"
#include "DecoderTool.hpp"
#include "Eventually.hpp"
#include "FileShapes.hpp"
#include "PeerProgram.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestData.hpp"
#include "TestMain.hpp"
#include "edid/EdidContainer.hpp"
#include "edid/FactoryEdidTable.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

using Bytes = std::vector<uint8_t>;

// Factory slot F48, built-in EDID 44 "Univ_HDMI_ALL", as the product ships it.
const std::string f48Data =
    "00FFFFFFFFFFFF00471200000000000000140104820000780FEE91A3544C99260F5054FFFF80614081C0"
    "81008180818FA940D1C0D100023A801871382D40582C450080387400001E023A80D072382D40102C4580"
    "80387400001E000000FD000F780FFF1104115000F838F03C000000FC00556E69765F48444D495F414C4C"
    "0173020352F15C9084830112130714052021221F090B0D0F16181A1C1E24262E2F31333E097F070F7F07"
    "177FFF3F7FFF377FFF577F005F7F01677F006F7F00777F00837F000068030C001000802100E40D101F04"
    "011D007251D01E206E28550000D05200001E00000000000000000000000000000000000000000000000000"
    "0000F0";

// Only printed as a note by the first test; it fails nothing.
const char* const boardsAbsent =
    "the I/O boards are not part of this build yet: what the virtual boards hold, "
    "and a display's EDID on an output, are not checked";

// Two uppercase digits per byte, so {0x0A, 0xFF} gives "0AFF", the same case as the daemon's Data
// answers and SQLite's hex().
std::string hexOf(const Bytes& bytes)
{
    std::string text;
    // Two digits plus the terminating NUL; snprintf never writes past these three chars.
    char pair[3];
    for (uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// Reads two digits at a time: "ABC" gives {0xAB} with the odd last digit dropped, an empty string
// gives no bytes, and a pair that is not hex makes stoul throw.
Bytes bytesOf(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// "pr /path.Name=value\r\n" -> value; "<answer>" when the answer is of another form.
std::string valueOf(const std::string& answer)
{
    // Only "pr " read answers are unwrapped. Errors, and "pw" or "m" answers, come back whole in
    // angle brackets, so a failing EXPECT_EQ shows the daemon's full answer rather than a
    // fragment.
    const size_t equals = answer.find('=');
    if (answer.rfind("pr ", 0) != 0 || equals == std::string::npos) {
        return "<" + answer + ">";
    }
    std::string value = answer.substr(equals + 1);
    // Strips the trailing "\r\n" of the protocol line, leaving the bare value.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
        value.pop_back();
    }
    return value;
}

// The value of one property, or the bracketed whole answer when the daemon did not reply with
// "pr".
std::string get(const std::string& path)
{
    return valueOf(askQx3("GET " + path));
}

// A real display EDID of two blocks (base block and CEA-861 extension) that the codec accepts
// and whose base block names the monitor; empty when the test data is absent.
struct RealEdid {
    std::string path;
    Bytes bytes;
};

// Files are sorted by name so every run picks the same one. The first .bin of exactly 256 bytes
// that the codec calls valid, has a CEA extension and holds a 0xFC byte somewhere is returned. A
// missing directory or no match gives nullopt, and the test that uses it skips.
std::optional<RealEdid> pickRealEdid()
{
    const std::string directory = testDataDirectory() + "/edid-real";
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) {
            names.push_back(name);
        }
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream file(directory + "/" + name, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() != 256) {
            continue;
        }
        Bytes buffer(bytes);
        // The codec is handed a buffer of kEdidBufferSize; the copy is padded with zero bytes so
        // edidInit reads no further than the vector owns, and the file's own bytes stay untouched
        // for the later comparisons.
        buffer.resize(kEdidBufferSize, 0);
        EdidHandle edid;
        edidInit(edid, buffer.data());
        if (edidIsValid(edid) && edidHasCeaExtension(edid) &&
            std::string(bytes.begin(), bytes.end()).find('\xFC') != std::string::npos) {
            return RealEdid{directory + "/" + name, bytes};
        }
    }
    return std::nullopt;
}

// The id of the first factory slot whose built-in EDID carries a DisplayID.
std::string factorySlotWithDisplayId()
{
    // Walks the product table in order; the slot id is the product's factory number, not the loop
    // index. With no match, the "/EDID/F/none" path makes the later GET come back bracketed, and
    // the size assertion fails with that answer shown.
    for (uint32_t i = 0; i < kFactoryEdidProductCount; ++i) {
        if (capsHasDisplayId(factoryEdidCaps(kFactoryEdidProducts[i]))) {
            return "/EDID/F/F" + std::to_string(factoryEdidNumber(kFactoryEdidProducts[i]));
        }
    }
    return "/EDID/F/none";
}

// Each test gets a fresh TempRoot. SetUp skips when main could not enter a network namespace.
// sqlite_ stays empty when the peer program is absent; checks needing it then skip or print a
// note.
class EdidSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
        sqlite_ = findPeerProgram("sqlite3");
    }

    // Extra environment lets a test pick the simulated frame. This returns false if the process
    // does not start or never prints the debug protocol's ready line.
    bool boot(SimDaemon& daemon, const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        return daemon.start(environment) &&
               daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }
    // A 48x48 frame under a sanitizer on a busy machine has needed more than 10 s to end.
    bool quit(SimDaemon& daemon) { return daemon.press('q') && daemon.waitExit(30000) == 0; }
    // The system log inside the test root; lines may land late, so callers poll it with
    // eventuallyLogged.
    std::string systemLog() const { return readWholeFile(root_.hostPath("/var/log/messages")); }
    std::string databaseFile() const { return root_.hostPath("/root/zr2.db"); }

    // One statement of the test's own through Debian's sqlite3 on the settings file; its output.
    std::string sql(const std::string& statement) { return sqliteOutput(sqlite_, databaseFile(), statement); }

    // The read-only list of slots per video input, such as "F48;F48;U1;..." on the 8x8 frame.
    std::string status() { return get("/EDID.EdidStatus"); }

    // With the daemon ended, the root page of edids overwritten with garbage; damaged gets the
    // damaged file's bytes.
    void damageEdidTable(std::string& damaged)
    {
        // The daemon must have ended first. SQLite numbers pages from 1, so root page n starts at
        // (n-1)*pageSize: page size 4096 and root page 3 give offset 8192. Exactly one page is
        // overwritten with 0xA7 bytes.
        const unsigned pageSize = static_cast<unsigned>(std::stoul(sql("PRAGMA page_size;")));
        const unsigned rootPage =
            static_cast<unsigned>(std::stoul(sql("SELECT rootpage FROM sqlite_master WHERE name='edids';")));
        {
            std::fstream file(databaseFile(), std::ios::in | std::ios::out | std::ios::binary);
            // A fatal assertion here only leaves this helper, so callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(file.good());
            file.seekp(static_cast<std::streamoff>(rootPage - 1) * pageSize);
            const std::string garbage(pageSize, '\xA7');
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        }
        // Read after the inner scope has closed the stream, so the written page is on disk; tests
        // compare the set-aside copy with this.
        damaged = readWholeFile(databaseFile());
    }

    // Joins with ';' and no trailing separator: 3 gives "F48;F48;F48" and 0 gives "". This is the
    // status expected on a fresh root, one F48 per video input.
    std::string allF48(uint32_t inputs)
    {
        std::string text;
        for (uint32_t i = 0; i < inputs; ++i) {
            text += i == 0 ? "F48" : ";F48";
        }
        return text;
    }

    TempRoot root_;
    std::string sqlite_;
};

TEST_F(EdidSystemTest, FreshRootServesTheFactorySlotsAndKeepsWhatIsWritten)
{
    // Needs a real two-block EDID; without the shared test data the whole test skips before any
    // daemon starts.
    const std::optional<RealEdid> real = pickRealEdid();
    if (!real) {
        GTEST_SKIP() << "no real EDIDs in " << testDataDirectory() << " (the shared test data is absent)";
    }
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    std::printf("%s\n", boardsAbsent);

    // One answer lists every property and method line of the node, so each check below is a
    // substring search with its CRLF ending.
    const std::string node = askQx3("GET /EDID.*");
    EXPECT_NE(node.find("pr /EDID.EdidStatus=" + allF48(8) + "\r\n"), std::string::npos) << node;
    EXPECT_NE(node.find("pr /EDID.Features=DisplayID;\r\n"), std::string::npos) << node;
    for (const char* method : {"copy", "delete", "reset", "switch", "switchAll"}) {
        EXPECT_NE(node.find(std::string("m- /EDID:") + method + "\r\n"), std::string::npos) << method;
    }
    EXPECT_EQ(get("/EDID/F.EdidCount"), "100");
    EXPECT_EQ(get("/EDID/U.EdidCount"), "100");
    // F25 is an empty factory slot; the same slot is refused as a switch source in the bad-input
    // test.
    EXPECT_EQ(askQx3("GET /EDID/F/F25.Data"), "pE /EDID/F/F25.Data %E002: Not exists\r\n");
    // EdidStatus cannot be set directly; it changes only through switch, switchAll and reset.
    EXPECT_EQ(askQx3("SET /EDID.EdidStatus=F1"), "pE /EDID.EdidStatus %E007: Access denied\r\n");
    EXPECT_EQ(get("/EDID/F/F48.Data"), f48Data);
    EXPECT_EQ(get("/EDID/F/F48.MonitorName"), "Univ_HDMI_ALL");

    // A real display's EDID into U1.
    const std::string hex = hexOf(real->bytes);
    EXPECT_EQ(askQx3("CALL /EDID/U/U1:setData(" + hex + ")"), "mO /EDID/U/U1:setData=\r\n");
    EXPECT_EQ(get("/EDID/U/U1.Data"), hex);
    EXPECT_EQ(get("/EDID/U/U1.Validity"), "true");
    // The user slot U1 is row 0 of the edids table (U2 is row 1, U3 row 2). The displayids row
    // holds only the base block: its first 128 bytes, 256 hex digits.
    if (!sqlite_.empty()) {
        EXPECT_EQ(sql("SELECT hex(data) FROM edids WHERE slot=0;"), hex);
        EXPECT_EQ(sql("SELECT hex(data) FROM displayids WHERE slot=0;"), hex.substr(0, 256))
            << "the base block";
    } else {
        std::printf("%s\n", peerMissing("sqlite3", "sqlite3").c_str());
    }
    // Cross-checks the daemon's parsed fields against the external decoder's reading of the same
    // file, when that tool is present.
    if (decoderMissing().empty()) {
        const DecoderRun run = runDecoder({real->path});
        const std::optional<DecoderReading> reading = parseDecoderReading(run.output);
        ASSERT_TRUE(reading.has_value()) << run.output;
        EXPECT_EQ(get("/EDID/U/U1.Manufacturer"), reading->manufacturer);
        ASSERT_TRUE(reading->monitorName.has_value());
        EXPECT_EQ(get("/EDID/U/U1.MonitorName"), *reading->monitorName);
        ASSERT_TRUE(reading->firstTiming.has_value());
        unsigned width = 0;
        unsigned height = 0;
        char scan = 0;
        double hz = 0;
        const std::string resolution = get("/EDID/U/U1.PreferredResolution");
        // sscanf returns 4 only if width, height, one scan letter and the rate all convert:
        // "1920x1080p60.00Hz" gives 1920, 1080, 'p' and 60.0.
        ASSERT_EQ(std::sscanf(resolution.c_str(), "%ux%u%c%lfHz", &width, &height, &scan, &hz), 4)
            << resolution;
        EXPECT_EQ(width, reading->firstTiming->horizontal);
        EXPECT_EQ(height, reading->firstTiming->vertical);
        EXPECT_NEAR(hz, reading->firstTiming->refreshHz, 0.01);
    } else {
        std::printf("%s\n", decoderMissing().c_str());
    }

    // A DisplayID section (a factory slot's) added and removed again; the EDID stays.
    const std::string section = get(factorySlotWithDisplayId() + ".DisplayId");
    // A DisplayID section of 126 bytes arrives as 252 hex digits.
    ASSERT_EQ(section.size(), 2u * 126) << section;
    EXPECT_EQ(askQx3("CALL /EDID/U/U1:setDisplayId(" + section + ")"), "mO /EDID/U/U1:setDisplayId=\r\n");
    EXPECT_EQ(get("/EDID/U/U1.DisplayId"), section);
    EXPECT_EQ(get("/EDID/U/U1.Data"), hex);
    if (!sqlite_.empty()) {
        // With a section set, the stored row is the section with the byte 70 before it and 90
        // after it instead of the base block. Removing it, with an empty argument, brings the base
        // block back.
        EXPECT_EQ(sql("SELECT hex(data) FROM displayids WHERE slot=0;"), "70" + section + "90");
    }
    EXPECT_EQ(askQx3("CALL /EDID/U/U1:setDisplayId()"), "mO /EDID/U/U1:setDisplayId=\r\n");
    EXPECT_EQ(get("/EDID/U/U1.DisplayId"), "");
    EXPECT_EQ(get("/EDID/U/U1.Data"), hex);
    if (!sqlite_.empty()) {
        EXPECT_EQ(sql("SELECT hex(data) FROM displayids WHERE slot=0;"), hex.substr(0, 256));
    }

    EXPECT_EQ(askQx3("CALL /EDID:copy(F48:U2)"), "mO /EDID:copy=\r\n");
    EXPECT_EQ(get("/EDID/U/U2.Data"), f48Data);

    // Switched onto input 3 and saved.
    EXPECT_EQ(askQx3("CALL /EDID:switch(U1:E3)"), "mO /EDID:switch=\r\n");
    EXPECT_EQ(status(), "F48;F48;U1;F48;F48;F48;F48;F48");
    EXPECT_EQ(get("/EDID/E/E3.Data"), hex);
    if (!sqlite_.empty()) {
        // EdidStatus is kept as a property row of the EDID node in props, so it survives the
        // restart checked below.
        EXPECT_EQ(sql("SELECT value FROM props JOIN nodes ON nodes.id = props.nodeid WHERE nodes.name='EDID' "
                      "AND prop='EdidStatus';"),
                  "F48;F48;U1;F48;F48;F48;F48;F48");
    }
    // Every slot written reads back byte for byte, so the decoder's verdict on it is its source's.
    if (decoderMissing().empty()) {
        const DecoderRun source = runDecoder({real->path});
        for (const char* slot : {"/EDID/U/U1.Data", "/EDID/E/E3.Data"}) {
            const std::string file = root_.path() + "/readback.bin";
            const Bytes back = bytesOf(get(slot));
            ASSERT_TRUE(writeFileBytes(file, back.data(), back.size()));
            const DecoderRun again = runDecoder({file});
            EXPECT_EQ(again.status, source.status) << slot;
            EXPECT_EQ(again.output, source.output) << slot;
        }
    }

    // A clean quit comes before the second daemon, which must load U1, U2 and the status from the
    // settings file the first one wrote.
    ASSERT_TRUE(quit(daemon)) << daemon.output;
    SimDaemon second(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(second)) << second.output;
    EXPECT_EQ(get("/EDID/U/U1.Data"), hex);
    EXPECT_EQ(get("/EDID/U/U2.Data"), f48Data);
    EXPECT_EQ(status(), "F48;F48;U1;F48;F48;F48;F48;F48");

    // reset returns every input to F48 but leaves user slot contents alone.
    EXPECT_EQ(askQx3("CALL /EDID:reset()"), "mO /EDID:reset=\r\n");
    EXPECT_EQ(status(), allF48(8));
    EXPECT_EQ(get("/EDID/U/U1.Data"), hex) << "reset keeps the user slots";
    // Several slots are named in one call, separated by ';'. A deleted slot reads invalid and its
    // Data as 256 zero digits.
    EXPECT_EQ(askQx3("CALL /EDID:delete(U1;U2)"), "mO /EDID:delete=\r\n");
    EXPECT_EQ(get("/EDID/U/U1.Validity"), "false");
    EXPECT_EQ(get("/EDID/U/U2.Data"), std::string(256, '0'));
    if (!sqlite_.empty()) {
        // The rows stay, blanked to 256 zero bytes; sqlite3 prints each row as "slot|flag", with 1
        // meaning equal.
        EXPECT_EQ(sql("SELECT slot, hex(data) = hex(zeroblob(256)) FROM edids ORDER BY slot;"), "0|1\n1|1");
    }
    ASSERT_TRUE(quit(second)) << second.output;
}

// One refused request: a name for the failure message, the request line, and the exact error
// answer it must get.
struct BadCall {
    const char* name;
    std::string request;
    std::string answer;
};

// Hex digits for that many zero bytes: zeros(127) is 254 '0' characters.
std::string zeros(size_t bytes)
{
    return std::string(2 * bytes, '0');
}

// The F48 base block alone (256 digits). Digit 254 is the high digit of byte 127, the block's
// checksum byte under the EDID standard; toggling it between '0' and '1' leaves the sum wrong.
std::string brokenChecksum()
{
    std::string hex = f48Data.substr(0, 256);
    hex[254] = hex[254] == '0' ? '1' : '0';
    return hex;
}

// Refused input leaves the slots, the stored rows and the emulation as they were, and the
// daemon goes on answering.
TEST_F(EdidSystemTest, BadInputIsRefusedAndChangesNothing)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    // U1 gets F48 and is shown on E2 first, so the checks after the bad calls have written state
    // that must survive.
    ASSERT_EQ(askQx3("CALL /EDID:copy(F48:U1)"), "mO /EDID:copy=\r\n");
    ASSERT_EQ(askQx3("CALL /EDID:switch(U1:E2)"), "mO /EDID:switch=\r\n");
    // Snapshot of both tables and the status list, compared again once every bad call has been
    // answered.
    const std::string rows = sqlite_.empty() ? ""
                                             : sql("SELECT slot, hex(data) FROM edids;") +
                                                   sql("SELECT slot, hex(data) FROM displayids;");
    const std::string before = status();

    const std::string setData = "CALL /EDID/U/U1:setData(";
    const std::string setDisplayId = "CALL /EDID/U/U1:setDisplayId(";
    const std::string dataError = "mE /EDID/U/U1:setData %E0";
    const std::string idError = "mE /EDID/U/U1:setDisplayId %E0";
    // Each case expects one exact answer. Oversized data (over 2048 bytes) gets E010 rather than
    // E004, and an input beyond the frame's eight gets E007, as for the frame rows below.
    const BadCall calls[] = {
        {"127 bytes", setData + zeros(127) + ")", dataError + "04: Invalid value\r\n"},
        {"384 bytes", setData + zeros(384) + ")", dataError + "04: Invalid value\r\n"},
        {"129 hex digits", setData + zeros(64) + "0)", dataError + "04: Invalid value\r\n"},
        {"not hex", setData + "GZ)", dataError + "04: Invalid value\r\n"},
        {"wrong checksum", setData + brokenChecksum() + ")", dataError + "04: Invalid value\r\n"},
        {"over 2048 bytes", setData + zeros(2049) + ")", dataError + "10: Internal error\r\n"},
        {"DisplayID of 127 bytes", setDisplayId + zeros(127) + ")", idError + "04: Invalid value\r\n"},
        {"bad DisplayID section", setDisplayId + "1279" + zeros(10) + ")", idError + "04: Invalid value\r\n"},
        {"copy past U100", "CALL /EDID:copy(F48:U101)", "mE /EDID:copy %E004: Invalid value\r\n"},
        {"delete U0", "CALL /EDID:delete(U0)", "mE /EDID:delete %E004: Invalid value\r\n"},
        {"unknown group", "CALL /EDID:switch(X1:E2)", "mE /EDID:switch %E004: Invalid value\r\n"},
        {"no pair", "CALL /EDID:switch(F48)", "mE /EDID:switch %E004: Invalid value\r\n"},
        {"empty factory slot", "CALL /EDID:switch(F25:E1)", "mE /EDID:switch %E004: Invalid value\r\n"},
        {"emulated source", "CALL /EDID:switch(E2:E1)", "mE /EDID:switch %E004: Invalid value\r\n"},
        {"user destination", "CALL /EDID:switch(F48:U1)", "mE /EDID:switch %E004: Invalid value\r\n"},
        {"stray separator", "CALL /EDID:switch(;F48:E1)", "mE /EDID:switch %E004: Invalid value\r\n"},
        {"input past the frame", "CALL /EDID:switch(F48:E9)", "mE /EDID:switch %E007: Access denied\r\n"},
        {"8,000 characters", "CALL /EDID:switch(" + std::string(8000, 'F') + ")",
         "mE /EDID:switch %E004: Invalid value\r\n"},
        {"switchAll of an emulated slot", "CALL /EDID:switchAll(E1)",
         "mE /EDID:switchAll %E004: Invalid value\r\n"},
    };
    // All calls go to the same daemon, so an answer to each later call also shows the daemon was
    // still serving after the earlier ones.
    for (const BadCall& call : calls) {
        EXPECT_EQ(askQx3(call.request), call.answer) << call.name;
    }
    EXPECT_EQ(status(), before);
    EXPECT_EQ(get("/EDID/U/U1.Data"), f48Data);
    EXPECT_EQ(get("/EDID/E/E2.Data"), f48Data);
    if (!sqlite_.empty()) {
        EXPECT_EQ(sql("SELECT slot, hex(data) FROM edids;") + sql("SELECT slot, hex(data) FROM displayids;"),
                  rows);
    }
    ASSERT_TRUE(quit(daemon)) << daemon.output;
}

// A simulated frame row and the video port counts its descriptor must report.
struct FrameRow {
    unsigned row;
    uint32_t videoInputs;
    uint32_t videoOutputs;
};

class EdidFrameRows : public EdidSystemTest, public testing::WithParamInterface<FrameRow> {};

// One dynamic slot per video output and one emulated slot per video input, audio-only ports left
// out.
TEST_P(EdidFrameRows, GroupsFollowTheFramesVideoPorts)
{
    const FrameRow& c = GetParam();
    // The descriptor table is checked first, so a wrong expectation fails before any daemon is
    // started.
    const FrameDescriptor* frame = frameDescriptorOfRow(c.row);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->videoInputCount(), c.videoInputs);
    ASSERT_EQ(frame->videoOutputCount(), c.videoOutputs);
    SimDaemon daemon(ZR2S_CORE_SIM);
    // ZR2S_SIM_FRAME picks the frame row the simulated daemon runs with.
    ASSERT_TRUE(boot(daemon, {{"ZR2S_SIM_FRAME", std::to_string(c.row)}})) << daemon.output;
    EXPECT_EQ(get("/EDID/D.EdidCount"), std::to_string(c.videoOutputs));
    EXPECT_EQ(get("/EDID/E.EdidCount"), std::to_string(c.videoInputs));
    EXPECT_EQ(status(), allF48(c.videoInputs));
    // The last input is accepted and the one past it is refused with E007, so the E group ends
    // exactly at the frame's video input count.
    EXPECT_EQ(askQx3("CALL /EDID:switch(F1:E" + std::to_string(c.videoInputs) + ")"), "mO /EDID:switch=\r\n");
    EXPECT_EQ(askQx3("CALL /EDID:switch(F1:E" + std::to_string(c.videoInputs + 1) + ")"),
              "mE /EDID:switch %E007: Access denied\r\n");
    ASSERT_TRUE(quit(daemon)) << daemon.output;
}

// The 8x8 frame, a 16x16 frame with audio-only outputs beside its video ones, the 48x48 frame.
INSTANTIATE_TEST_SUITE_P(Rows, EdidFrameRows,
                         testing::Values(FrameRow{1, 8, 8}, FrameRow{6, 16, 16}, FrameRow{17, 48, 48}),
                         [](const testing::TestParamInfo<FrameRow>& testInfo) {
                             // Names the instances by row, for example "row17", instead of by
                             // index.
                             return "row" + std::to_string(testInfo.param.row);
                         });

TEST_F(EdidSystemTest, RowsEditedByHandLoadBoundedAndRepaired)
{
    if (sqlite_.empty()) {
        GTEST_SKIP() << peerMissing("sqlite3", "sqlite3");
    }
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    ASSERT_EQ(askQx3("CALL /EDID:switch(F1:E1)"), "mO /EDID:switch=\r\n");
    ASSERT_TRUE(quit(daemon)) << daemon.output;

    // Written while no daemon runs: slot 0 gets a 5000-byte random blob, displayids slot 1 gets
    // text, and EdidStatus gets four entries, two of which name no valid slot on this frame.
    sql("INSERT OR REPLACE INTO edids VALUES (0, randomblob(5000)); INSERT OR REPLACE INTO displayids VALUES "
        "(1, "
        "'not a block'); UPDATE props SET value='F999;U1;D9;F1' WHERE prop='EdidStatus';");
    SimDaemon second(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(second)) << second.output;
    EXPECT_EQ(second.output.find("database error"), std::string::npos) << second.output;
    // Four entries on eight inputs: what was read stays, the rest are the default, and saved.
    // D9 names no output of eight: when the boards are sent their EDIDs it is the default too.
    const char* const mended = "F48;U1;F48;F1;F48;F48;F48;F48";
    // Polls for up to 10000 ms, for both the served value and the stored row.
    EXPECT_TRUE(eventually([&] { return status() == mended; }, 10000)) << status();
    EXPECT_TRUE(
        eventually([&] { return sql("SELECT value FROM props WHERE prop='EdidStatus';") == mended; }, 10000));
    // The log records the status as it was read, before it was mended.
    EXPECT_TRUE(eventuallyLogged([&] {
        return systemLog().find("2;EDID;0x00000000;Stored EdidStatus \"F999;U1;D9;F1\"") != std::string::npos;
    })) << systemLog();
    EXPECT_EQ(get("/EDID/U/U1.Validity"), "false");
    EXPECT_EQ(get("/EDID/U/U2.Validity"), "false");
    ASSERT_TRUE(quit(second)) << second.output;
}

TEST_F(EdidSystemTest, DamagedDatabaseIsSetAsideAndMadeAnew)
{
    if (sqlite_.empty()) {
        GTEST_SKIP() << peerMissing("sqlite3", "sqlite3");
    }
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    // Stores a user slot and switches it onto E1, so the settings the damaged file holds differ
    // from a fresh root.
    ASSERT_EQ(askQx3("CALL /EDID:copy(F48:U1)"), "mO /EDID:copy=\r\n");
    ASSERT_EQ(askQx3("CALL /EDID:switch(U1:E1)"), "mO /EDID:switch=\r\n");
    ASSERT_TRUE(quit(daemon)) << daemon.output;

    std::string damaged;
    // The damaged bytes are kept to compare with the copy the daemon sets aside.
    ASSERT_NO_FATAL_FAILURE(damageEdidTable(damaged));

    SimDaemon second(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(second)) << second.output;
    // The console and the system log must both report the loss of the settings.
    for (const char* line :
         {"database error", "Creating new database...", "BOOT: User settings lost due to database error"}) {
        EXPECT_NE(second.output.find(line), std::string::npos) << line << "\n" << second.output;
    }
    EXPECT_TRUE(eventuallyLogged([&] {
        return systemLog().find("3;SW;0x00000000;BOOT: User settings lost due to database error") !=
               std::string::npos;
    })) << systemLog();
    // The set-aside copy must equal the damaged file byte for byte.
    EXPECT_EQ(readWholeFile(root_.hostPath("/mnt/dbfault/zr2.db")), damaged)
        << "the damaged file is kept whole";
    EXPECT_EQ(status(), allF48(8));
    EXPECT_EQ(get("/EDID/U/U1.Validity"), "false");
    // U3 is row 2; it being the only row shows the new file started empty and accepts writes.
    EXPECT_EQ(askQx3("CALL /EDID:copy(F48:U3)"), "mO /EDID:copy=\r\n");
    EXPECT_EQ(sql("SELECT slot FROM edids;"), "2") << "the new file takes writes";
    ASSERT_TRUE(quit(second)) << second.output;
}

// The set-aside opened its copy blocking: a FIFO where the copy goes held this start for good, and
// 'q' went unheard. The copy replaces the FIFO now, and the start goes on with a new database.
TEST_F(EdidSystemTest, DamagedDatabaseWithAFifoWhereItsCopyGoesIsSetAsideMendsHangAtStart)
{
    if (sqlite_.empty()) {
        GTEST_SKIP() << peerMissing("sqlite3", "sqlite3");
    }
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon)) << daemon.output;
    ASSERT_TRUE(quit(daemon)) << daemon.output;
    std::string damaged;
    ASSERT_NO_FATAL_FAILURE(damageEdidTable(damaged));
    // A FIFO sits where the set-aside copy goes. Booting must still reach the ready line, and the
    // copy read back must be the damaged bytes.
    FileShapes{root_}.fifo("/mnt/dbfault/zr2.db");

    SimDaemon second(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(second)) << second.output;
    EXPECT_NE(second.output.find("Creating new database..."), std::string::npos) << second.output;
    EXPECT_EQ(readWholeFile(root_.hostPath("/mnt/dbfault/zr2.db")), damaged)
        << "the damaged file is kept whole";
    EXPECT_EQ(status(), allF48(8));
    ASSERT_TRUE(quit(second)) << second.output;
}

} // namespace
