/*
 * Tests the slot nodes under /EDID. The checks cover which factory slots appear, what an empty
 * user slot shows, how setData and setDisplayId store, refresh and re-emulate a user slot, that
 * refused arguments change nothing, and that a store failure is reported. SetUp builds an
 * eight-input, eight-output management. ChangeCounter is attached as a listener to a slot's
 * properties to show that a refused call fires no notifications.
 */
#include <gtest/gtest.h>

#include <string>

#include "EdidFixture.hpp"
#include "edid/EdidGroupNode.hpp"

namespace {

// Counts the changes a property reports.
class ChangeCounter : public PropertyBool {
public:
    ChangeCounter() : PropertyBool("counter") {}
    // Every notification from a listened property counts as one change.
    void notify() override { ++changes; }
    int changes = 0;
};

class EdidNodesTest : public EdidManagementFixture {
protected:
    // An ASSERT failure in SetUp stops the test before its body runs.
    void SetUp() override { ASSERT_FALSE(make().failed()); }

    std::string slot(const char* path, const char* property) { return propertyText(*node(path), property); }
    // The hex argument of a 256-byte EDID (Univ_HDMI_ALL).
    std::string edid256() { return hexOf(Bytes(f48.begin(), f48.begin() + 256)); }

    Bytes f48 = builtInEdid(44);
};

TEST_F(EdidNodesTest, FactoryGroupListsOnlySlotsHoldingAnEdid)
{
    EXPECT_NE(node("/EDID/F/F48"), nullptr);
    // F25 holds no EDID, so no node is made for it.
    EXPECT_EQ(node("/EDID/F/F25"), nullptr);
    EXPECT_EQ(slot("/EDID/F", "EdidCount"), "100");
    EXPECT_EQ(slot("/EDID/U", "EdidCount"), "100");
    EXPECT_EQ(slot("/EDID/D", "EdidCount"), "8");
    EXPECT_EQ(slot("/EDID/E", "EdidCount"), "8");
    EXPECT_EQ(slot("/EDID/F/F48", "Data"), edid256());
    EXPECT_EQ(slot("/EDID/F/F48", "MonitorName"), "Univ_HDMI_ALL");
    EXPECT_EQ(node("/EDID/F/F48")->findMethod("setData"), nullptr) << "only user slots take contents";
}

TEST_F(EdidNodesTest, EmptyUserSlotShowsNothing)
{
    EXPECT_EQ(slot("/EDID/U/U1", "Validity"), "false");
    for (const char* text : {"Manufacturer", "PreferredResolution", "AudioInfo", "MonitorName", "Info"}) {
        EXPECT_EQ(slot("/EDID/U/U1", text), "") << text;
    }
    // 256 zero digits are 128 zero bytes.
    EXPECT_EQ(slot("/EDID/U/U1", "Data"), std::string(256, '0'));
    EXPECT_EQ(slot("/EDID/U/U1", "DisplayId"), "");
}

TEST_F(EdidNodesTest, SetDataStoresRefreshesAndReemulates)
{
    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    // U5 is still empty when input 2 is pointed at it.
    ASSERT_EQ(call("switch", "U5:E2"), 0u);
    writer.writes.clear();

    EXPECT_EQ(callOn("/EDID/U/U5", "setData", edid256().c_str()), 0u);
    EXPECT_EQ(slot("/EDID/U/U5", "Validity"), "true");
    EXPECT_EQ(slot("/EDID/U/U5", "Data"), edid256());
    EXPECT_EQ(slot("/EDID/E/E2", "Data"), edid256());
    ASSERT_EQ(writer.writes.size(), 1u) << "input 2 emulates U5 and gets it again";
    // Board index 1 is input 2.
    EXPECT_EQ(writer.writes[0].first, 1u);
    // U5 is stored as slot 4 of edids.
    EXPECT_EQ(database.rows("SELECT hex(data) FROM edids WHERE slot=4;"),
              (std::vector<std::string>{edid256()}));
}

TEST_F(EdidNodesTest, SetDataKeepsTheDisplayIdAndSetDisplayIdReplacesOrRemovesIt)
{
    const Bytes block = builtInDisplayIdBlock();
    ASSERT_EQ(block.size(), kEdidBlockSize);
    // The argument is block bytes 1 to 126, without the tag at byte 0 and without byte 127.
    const std::string section = hexOf(Bytes(block.begin() + 1, block.begin() + 127));
    // A DisplayID on an empty slot: 128 zero bytes and the block; the EDID is still not valid.
    ASSERT_EQ(callOn("/EDID/U/U3", "setDisplayId", section.c_str()), 0u);
    EXPECT_EQ(slot("/EDID/U/U3", "Validity"), "false");
    EXPECT_EQ(slot("/EDID/U/U3", "DisplayId"), section);
    EdidHandle* u3 = management->getEdid(EdidTypeUser, 2);
    // The base block stays zeros, and the block at offset 128 starts with tag 0x70.
    EXPECT_EQ(Bytes(u3->bytes(), u3->bytes() + 128), Bytes(128, 0));
    EXPECT_EQ(u3->bytes()[128], 0x70);

    // A 256-byte EDID puts the kept DisplayID into block 2.
    ASSERT_EQ(callOn("/EDID/U/U3", "setData", edid256().c_str()), 0u);
    EXPECT_EQ(slot("/EDID/U/U3", "DisplayId"), section);
    EXPECT_EQ(slot("/EDID/U/U3", "Data"), edid256());
    // After a two-block EDID, the kept DisplayID sits at offset 256.
    EXPECT_EQ(u3->bytes()[256], 0x70);

    // A 128-byte EDID puts it into block 1.
    const Bytes single = builtInEdid(1);
    // Byte 126 of an EDID base block is its extension count, so zero makes this a 128-byte EDID.
    ASSERT_EQ(single[126], 0);
    ASSERT_EQ(callOn("/EDID/U/U3", "setData", hexOf(Bytes(single.begin(), single.begin() + 128)).c_str()),
              0u);
    EXPECT_EQ(u3->bytes()[128], 0x70);
    EXPECT_EQ(slot("/EDID/U/U3", "DisplayId"), section);

    ASSERT_EQ(callOn("/EDID/U/U3", "setDisplayId", ""), 0u);
    EXPECT_EQ(slot("/EDID/U/U3", "DisplayId"), "");
    EXPECT_EQ(slot("/EDID/U/U3", "Validity"), "true");
    // The displayids row for U3 (slot 2) then holds only the 128-byte base block.
    EXPECT_EQ(database.rows("SELECT hex(data) FROM displayids WHERE slot=2;"),
              (std::vector<std::string>{hexOf(Bytes(single.begin(), single.begin() + 128))}))
        << "without DisplayID the base block stands in its row";
}

struct BadInput {
    const char* name;
    const char* method;
    std::string argument;
    Qx3ErrorCode result;
};

// Repeats pair count times, so count 3 gives "000000", three bytes.
std::string hexBytes(size_t count, const char* pair = "00")
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += pair;
    }
    return text;
}

std::string withBrokenChecksum()
{
    Bytes base = builtInEdid(1);
    // Byte 127 is the EDID base block's checksum, so flipping one bit stops the block summing to
    // zero modulo 256.
    base[127] ^= 0x01;
    return hexOf(Bytes(base.begin(), base.begin() + 128));
}

std::string brokenSection()
{
    Bytes block = builtInDisplayIdBlock();
    // Byte 11 of the block lies inside the section passed as the argument.
    block[1 + 10] ^= 0x01;
    return hexOf(Bytes(block.begin() + 1, block.begin() + 127));
}

class EdidSlotBadInput : public EdidNodesTest, public testing::WithParamInterface<BadInput> {};

TEST_P(EdidSlotBadInput, IsRefusedAndChangesNothing)
{
    const BadInput& c = GetParam();
    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    // U2 is filled and emulated on input 1 so that a wrongly accepted change would show up as a
    // board write.
    ASSERT_EQ(callOn("/EDID/U/U2", "setData", edid256().c_str()), 0u);
    ASSERT_EQ(call("switch", "U2:E1"), 0u);
    writer.writes.clear();
    const Bytes before = slotBytes(*management->getEdid(EdidTypeUser, 1));
    const auto rows =
        database.rows("SELECT slot, hex(data) FROM edids UNION ALL SELECT slot, hex(data) FROM displayids;");
    ChangeCounter counter;
    for (const char* name : {"Data", "DisplayId", "Validity"}) {
        // counter listens to the three properties that a successful call would change.
        node("/EDID/U/U2")->findProperty(name)->addListener(&counter);
    }

    EXPECT_EQ(callOn("/EDID/U/U2", c.method, c.argument.c_str()), c.result);
    EXPECT_EQ(slotBytes(*management->getEdid(EdidTypeUser, 1)), before);
    EXPECT_EQ(
        database.rows("SELECT slot, hex(data) FROM edids UNION ALL SELECT slot, hex(data) FROM displayids;"),
        rows);
    EXPECT_TRUE(writer.writes.empty());
    EXPECT_EQ(counter.changes, 0);
    // The listeners are removed before counter goes out of scope.
    for (const char* name : {"Data", "DisplayId", "Validity"}) {
        node("/EDID/U/U2")->findProperty(name)->removeListener(&counter);
    }
}

// Every entry expects 4 except data_over_2048_bytes, which expects 10.
const BadInput badInputs[] = {
    {"data_127_bytes", "setData", hexBytes(127), 4},
    {"data_384_bytes", "setData", hexBytes(384), 4},
    {"data_129_hex_digits", "setData", hexBytes(64) + "0", 4},
    {"data_not_hex", "setData", "GZ", 4},
    {"data_wrong_checksum", "setData", withBrokenChecksum(), 4},
    {"data_zeros", "setData", hexBytes(128), 4},
    {"data_over_2048_bytes", "setData", hexBytes(2049), 10},
    {"displayid_127_bytes", "setDisplayId", hexBytes(127), 4},
    {"displayid_bad_section", "setDisplayId", brokenSection(), 4},
    {"displayid_not_a_section", "setDisplayId", hexBytes(10, "12"), 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, EdidSlotBadInput, testing::ValuesIn(badInputs),
                         [](const testing::TestParamInfo<BadInput>& testInfo) {
                             return testInfo.param.name;
                         });

TEST_F(EdidNodesTest, FailedStoreAnswersInternalError)
{
    // The trigger aborts every insert into edids, so storing U2 fails and it stays invalid.
    database.rows("CREATE TRIGGER refuse BEFORE INSERT ON edids BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(callOn("/EDID/U/U2", "setData", edid256().c_str()), 10u);
    EXPECT_EQ(slot("/EDID/U/U2", "Validity"), "false");
}

} // namespace
