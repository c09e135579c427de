/*
 * Checks the EDID slot storages: a database-backed one and the in-memory and cached ones. The
 * database-backed storage writes each slot to an edids row and a displayids row, and rebuilds the
 * slot buffer from both on load. Writes are checked for index bounds and for leaving slot and rows
 * unchanged when any step fails. They are also checked for calling each registered callback once
 * per registration, only on success. A cached storage with a writer keeps the slot only if the
 * writer succeeds.
 */
#include "edid/EdidStorage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "EdidFixture.hpp"
#include "edid/DatabaseEdidStorage.hpp"

namespace {

// Counts the calls it gets, per storage and index.
class CountingCallback : public EdidStorageWriteCallbackInterface {
public:
    // Records the storage and index of each call in order, so duplicate calls and the calling
    // storage can be checked.
    void onEdidWritten(EdidStorageWriteInterface& storage, uint32_t index) override
    {
        calls.emplace_back(&storage, index);
    }
    std::vector<std::pair<EdidStorageWriteInterface*, uint32_t>> calls;
};

Bytes withoutDisplayId()
{
    return builtInEdid(44); // Univ_HDMI_ALL: base block and a CEA extension
}

class DatabaseStorageTest : public testing::Test {
protected:
    // Holds the tables the storages in these tests read and write; tests query and alter them
    // directly through rows.
    EdidDatabase database;
};

TEST_F(DatabaseStorageTest, FreshDatabaseLoadsZerosEverywhere)
{
    // 100 slots whose rows start at slot 0; the 0xA5 fill shows that load clears a slot that has
    // no row.
    DatabaseEdidStorage user(100, 0);
    std::memset(user.get(7)->bytes(), 0xA5, kEdidBufferSize);
    ASSERT_FALSE(user.load().failed());
    for (uint32_t i = 0; i < user.count(); ++i) {
        ASSERT_EQ(slotBytes(*user.get(i)), Bytes(kEdidBufferSize, 0)) << "slot " << i;
    }
}

TEST_F(DatabaseStorageTest, SlotWithoutDisplayIdComesBackWithItsBaseBlockInBlockTwo)
{
    DatabaseEdidStorage user(100, 0);
    OwnedEdid edid(withoutDisplayId());
    ASSERT_FALSE(user.write(0, edid.edid()).failed());
    // The edids row holds the first 256 bytes. The displayids row holds the 128-byte base block,
    // since there is no DisplayID block to store.
    EXPECT_EQ(database.rows("SELECT slot, length(data) FROM edids;"), (std::vector<std::string>{"0|256"}));
    EXPECT_EQ(database.rows("SELECT hex(data) FROM displayids WHERE slot=0;"),
              (std::vector<std::string>{hexOf(Bytes(edid.bytes(), edid.bytes() + 128))}));

    DatabaseEdidStorage reloaded(100, 0);
    ASSERT_FALSE(reloaded.load().failed());
    Bytes expected(edid.bytes(), edid.bytes() + 256);
    expected.insert(expected.end(), edid.bytes(), edid.bytes() + 128);
    // The reloaded buffer is the 256 stored bytes followed by the base block in block two, which
    // is not taken for a DisplayID block.
    EXPECT_EQ(slotBytes(*reloaded.get(0)), expected);
    EXPECT_FALSE(edidHasDisplayIdBlock(*reloaded.get(0)));
}

TEST_F(DatabaseStorageTest, DisplayIdInBlockOneComesBackInBlocksOneAndTwo)
{
    const Bytes block = builtInDisplayIdBlock();
    ASSERT_EQ(block.size(), kEdidBlockSize);
    Bytes source = builtInEdid(1);
    // Block one of the source becomes a DisplayID block; after a reload it appears both in place
    // and again in block two.
    std::copy(block.begin(), block.end(), source.begin() + 128);
    DatabaseEdidStorage user(100, 0);
    OwnedEdid edid(source);
    ASSERT_FALSE(user.write(4, edid.edid()).failed());

    DatabaseEdidStorage reloaded(100, 0);
    ASSERT_FALSE(reloaded.load().failed());
    const Bytes loaded = slotBytes(*reloaded.get(4));
    EXPECT_EQ(Bytes(loaded.begin() + 128, loaded.begin() + 256),
              Bytes(source.begin() + 128, source.begin() + 256));
    EXPECT_EQ(Bytes(loaded.begin() + 256, loaded.end()), Bytes(source.begin() + 128, source.begin() + 256));
}

TEST_F(DatabaseStorageTest, DynamicSlotsFollowTheUserSlotsInBothTables)
{
    // Eight slots offset by 100: index 3 is stored as slot 103 in both tables.
    DatabaseEdidStorage dynamic(8, 100);
    OwnedEdid edid(withoutDisplayId());
    ASSERT_FALSE(dynamic.write(3, edid.edid()).failed());
    EXPECT_EQ(database.rows("SELECT slot FROM edids;"), (std::vector<std::string>{"103"}));
    EXPECT_EQ(database.rows("SELECT slot FROM displayids;"), (std::vector<std::string>{"103"}));
}

TEST_F(DatabaseStorageTest, IndexAtTheCountIsRefusedByEveryStorage)
{
    OwnedEdid edid(withoutDisplayId());
    DatabaseEdidStorage user(100, 0);
    RandomAccessEdidStorage memory(4);
    CachedEdidStorage emulated(4);
    RecordingWriter writer;
    CountingCallback callback;
    memory.addWriteCallback(&callback);
    // Each storage refuses an index equal to its count with code 2, before any writer, callback or
    // database row is reached.
    EXPECT_EQ(user.write(100, edid.edid()).getValue(), 2u);
    EXPECT_EQ(memory.write(4, edid.edid()).getValue(), 2u) << "no success for a slot that is not there";
    EXPECT_EQ(emulated.write(4, edid.edid()).getValue(), 2u);
    emulated.setWriter(&writer);
    EXPECT_EQ(emulated.write(4, edid.edid()).getValue(), 2u);
    EXPECT_TRUE(writer.writes.empty()) << "the boards never see an input the frame does not have";
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(database.rows("SELECT slot FROM edids;").empty());
}

TEST_F(DatabaseStorageTest, RefusedDisplayIdRowLeavesNeitherRowNorMemoryChanged)
{
    DatabaseEdidStorage user(100, 0);
    CountingCallback callback;
    user.addWriteCallback(&callback);
    OwnedEdid first(withoutDisplayId());
    ASSERT_FALSE(user.write(2, first.edid()).failed());
    // The trigger makes every later insert into displayids fail.
    database.rows(
        "CREATE TRIGGER refuse BEFORE INSERT ON displayids BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    OwnedEdid second(builtInEdid(1));
    // The failed displayids insert gives code 1. The edids row and the memory slot both keep the
    // first write's bytes, so the two tables and memory never disagree.
    EXPECT_EQ(user.write(2, second.edid()).getValue(), 1u);
    EXPECT_EQ(database.rows("SELECT hex(data) FROM edids WHERE slot=2;"),
              (std::vector<std::string>{hexOf(Bytes(first.bytes(), first.bytes() + 256))}));
    EXPECT_EQ(slotBytes(*user.get(2)), slotBytes(first.edid()));
    EXPECT_EQ(callback.calls.size(), 1u) << "only the first write was reported";
}

TEST_F(DatabaseStorageTest, RowsEditedOutsideLoadBoundedAndNeverShowAnotherSlot)
{
    // Row 0 is long and of another type, row 1 short: slot 1 must not keep slot 0's bytes.
    database.rows("INSERT INTO edids VALUES (0, randomblob(5000));");
    // Row 1 is four bytes, so slot 1 gets 00 FF FF FF followed by zeros, and its text displayids
    // value is copied at offset 256. The NULL row of slot 2 loads as all zeros.
    database.rows("INSERT INTO edids VALUES (1, x'00FFFFFF');");
    database.rows("INSERT INTO displayids VALUES (1, 'text, not a blob');");
    database.rows("INSERT INTO edids VALUES (2, NULL);");
    DatabaseEdidStorage user(3, 0);
    ASSERT_FALSE(user.load().failed());
    Bytes expected(kEdidBufferSize, 0);
    expected[1] = expected[2] = expected[3] = 0xFF;
    const std::string text = "text, not a blob";
    std::memcpy(expected.data() + 256, text.data(), text.size());
    EXPECT_EQ(slotBytes(*user.get(1)), expected);
    EXPECT_EQ(slotBytes(*user.get(2)), Bytes(kEdidBufferSize, 0));
}

TEST_F(DatabaseStorageTest, LoadFailsWithCodeOneOnADatabaseError)
{
    DatabaseEdidStorage user(3, 0);
    // Both a closed database and a missing displayids table make load return code 1.
    database.close();
    EXPECT_EQ(user.load().getValue(), 1u) << "no models published";
    database.open();
    database.rows("DROP TABLE displayids;");
    EXPECT_EQ(user.load().getValue(), 1u);
}

TEST(EdidStorage, FailingWriterLeavesTheSlotAndCallbacksAlone)
{
    CachedEdidStorage emulated(4);
    RecordingWriter writer;
    // Only index 1 fails, with a pushed code that must come back unchanged.
    writer.failing.insert(1);
    writer.failure = ErrorCode(1).push(5);
    CountingCallback callback;
    emulated.addWriteCallback(&callback);
    emulated.setWriter(&writer);
    OwnedEdid edid(builtInEdid(44));
    EXPECT_EQ(emulated.write(1, edid.edid()), writer.failure) << "the writer's code comes back unchanged";
    EXPECT_EQ(slotBytes(*emulated.get(1)), Bytes(kEdidBufferSize, 0));
    EXPECT_TRUE(callback.calls.empty());

    // Index 2 goes through: one writer call, the slot holds the bytes, and the callback gets index
    // 2.
    EXPECT_FALSE(emulated.write(2, edid.edid()).failed());
    EXPECT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(slotBytes(*emulated.get(2)), slotBytes(edid.edid()));
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].second, 2u);
}

TEST(EdidStorage, CallbackRegisteredTwiceIsCalledTwice)
{
    RandomAccessEdidStorage memory(2);
    CountingCallback callback;
    memory.addWriteCallback(&callback);
    // The callback list keeps duplicates, so one write reports twice, each time passing the
    // storage itself.
    memory.addWriteCallback(&callback);
    OwnedEdid edid(builtInEdid(1));
    EXPECT_FALSE(memory.write(1, edid.edid()).failed());
    ASSERT_EQ(callback.calls.size(), 2u);
    EXPECT_EQ(callback.calls[0].first, static_cast<EdidStorageWriteInterface*>(&memory));
}

TEST(EdidStorage, HandlesStayBoundToTheirSlots)
{
    RandomAccessEdidStorage memory(3);
    EdidHandle* before = memory.get(2);
    OwnedEdid edid(builtInEdid(1));
    ASSERT_FALSE(memory.write(2, edid.edid()).failed());
    EXPECT_EQ(memory.get(2), before);
    // Slots lie back to back, kEdidBufferSize bytes apart. A handle stays the same object across
    // writes, get returns null at the count, and writing a slot from its own handle keeps its
    // bytes.
    EXPECT_EQ(memory.get(2)->bytes(), memory.get(0)->bytes() + 2 * kEdidBufferSize);
    EXPECT_EQ(memory.get(3), nullptr);
    EXPECT_FALSE(memory.write(2, *memory.get(2)).failed()) << "a slot written with itself";
    EXPECT_EQ(slotBytes(*memory.get(2)), slotBytes(edid.edid()));
}

} // namespace
