#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "rooms/IoNamesDatabaseModel.hpp"
#include "rooms/IoSettingsDatabaseModel.hpp"

namespace {

// Both port tables on a settings store below a temporary root, made as the boot makes them.
class IoDatabaseModelTest : public ::testing::Test {
protected:
    void SetUp() override { initModels(); }

    void initModels()
    {
        names = std::make_unique<IoNamesDatabaseModel>();
        settings = std::make_unique<IoSettingsDatabaseModel>();
        // Each init must answer 0 on the store's database; a failing one ends the helper and fails
        // the test before any test body runs.
        ASSERT_EQ(0, settings->init(*store.database));
        ASSERT_EQ(0, names->init(*store.database));
    }

    void restart()
    {
        // The models are released before the store restarts, so neither is left holding the
        // database being replaced; initModels then builds both on the new one.
        names.reset();
        settings.reset();
        store.restart();
        initModels();
    }

    std::string name(uint32_t port, uint8_t layer, uint32_t size = 64)
    {
        // The buffer is filled with 'x' rather than zeros, so the result reads correctly only if
        // getValue writes the terminating NUL itself.
        std::vector<char> buffer(size, 'x');
        const int found = names->getValue(port, layer, buffer.data(), size);
        if (found == 1) {
            // On 1 the buffer holds the NUL-terminated value, which is copied into the returned
            // string.
            return buffer.data();
        }
        return found == 0 ? "<none>" : "<error>";
    }

    TempRoot root;
    SettingsStore store{root};
    std::unique_ptr<IoNamesDatabaseModel> names;
    std::unique_ptr<IoSettingsDatabaseModel> settings;
};

TEST_F(IoDatabaseModelTest, NamesAreKeyedByPortAndLayerAndReplaced)
{
    // probe answers true on a working table even though no row exists yet for port 259, layer 0.
    EXPECT_TRUE(names->probe(259, 0));
    EXPECT_EQ("<none>", name(259, 0));
    EXPECT_EQ(0, names->setValue(259, 0, "1;Camera"));
    // The second set for the same port and layer replaces the first, leaving one row per key; the
    // rows query shows two keys that differ only in layer.
    EXPECT_EQ(0, names->setValue(259, 0, "4;Camera"));
    EXPECT_EQ(0, names->setValue(259, 1, "3;Mic"));
    EXPECT_EQ("4;Camera", name(259, 0));
    EXPECT_EQ("3;Mic", name(259, 1));
    EXPECT_EQ((std::vector<std::string>{"259|0|4;Camera", "259|1|3;Mic"}),
              store.rows("SELECT port,layer,value FROM ionames ORDER BY layer"));
    // Deleting the same key twice answers 0 both times, so a missing row is not an error, and the
    // layer 1 row is untouched.
    EXPECT_EQ(0, names->deleteValue(259, 0));
    EXPECT_EQ(0, names->deleteValue(259, 0));
    EXPECT_EQ("<none>", name(259, 0));
    EXPECT_EQ("3;Mic", name(259, 1));
}

TEST_F(IoDatabaseModelTest, ALongNameComesBackCutAndTerminated)
{
    ASSERT_EQ(0, names->setValue(1, 0, "1;A rather long display name"));
    // With size 7, getValue writes at most six characters and a NUL: "1;A ra" is six characters,
    // not the 'x' fill.
    EXPECT_EQ("1;A ra", name(1, 0, 7));
}

TEST_F(IoDatabaseModelTest, RowsSurviveAStartAndTheSchemaIsTheOneGiven)
{
    ASSERT_EQ(0, names->setValue(257, 0, "1;Kept"));
    ASSERT_EQ(0, settings->setValue(257, 0, "/SYS/IB1/PORT1", "Mode", "1"));
    // restart releases the models and reopens the store, so both values below are read through
    // newly initialised models.
    restart();
    EXPECT_EQ("1;Kept", name(257, 0));
    // The SQL is compared exactly as sqlite_master keeps it, spacing included; ORDER BY name DESC
    // puts iosettings before ionames.
    EXPECT_EQ(
        (std::vector<std::string>{
            "CREATE TABLE `iosettings` (   `port` INTEGER,   `layer` INTEGER,   `node`,   `property`,   "
            "`value`,  PRIMARY KEY (`port`, `layer`, `node`, `property`) ON CONFLICT REPLACE)",
            "CREATE TABLE `ionames` (   `port` INTEGER ,   `layer` INTEGER,   `value`,   PRIMARY KEY "
            "(`port`, `layer`) ON CONFLICT REPLACE)"}),
        store.rows(
            "SELECT sql FROM sqlite_master WHERE name IN ('ionames','iosettings') ORDER BY name DESC"));
}

TEST_F(IoDatabaseModelTest, AFailedStepLeavesTheStatementUsable)
{
    ASSERT_EQ(0, names->setValue(1, 0, "1;Before"));
    char buffer[16] = "unchanged";
    // The table is dropped on the store's connection, so the model's next statements fail.
    ASSERT_EQ(0, store.database->exec("DROP TABLE ionames", nullptr, nullptr, nullptr));
    EXPECT_FALSE(names->probe(1, 0));
    // A failed read answers -1 and leaves the caller's buffer as it was.
    EXPECT_EQ(-1, names->getValue(1, 0, buffer, sizeof buffer));
    EXPECT_STREQ("unchanged", buffer);
    EXPECT_EQ(-1, names->setValue(1, 0, "1;Lost"));
    // Recreating the table from the model's own schema text lets the same model write and read
    // again with no new init.
    ASSERT_EQ(0, store.database->exec(IoNamesDatabaseModel::schema, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, names->setValue(1, 0, "1;After"));
    EXPECT_EQ("1;After", name(1, 0));
}

TEST_F(IoDatabaseModelTest, SettingsRowsAreListedByPortAndByRange)
{
    ASSERT_EQ(0, settings->setValue(257, 0, "/A", "P", "1"));
    // The second set for the same port, layer, node and property replaces the first, so getValue
    // then answers 1 and reads "2".
    ASSERT_EQ(0, settings->setValue(257, 0, "/A", "P", "2"));
    ASSERT_EQ(0, settings->setValue(258, 0, "/B", "Q", "3"));
    ASSERT_EQ(0, settings->setValue(260, 1, "/C", "R", "4"));
    char buffer[8];
    EXPECT_EQ(1, settings->getValue(257, 0, "/A", "P", buffer, sizeof buffer));
    EXPECT_STREQ("2", buffer);
    std::vector<std::string> seen;
    const auto collect = [&seen](const char* node, const char* property, const char* value) {
        seen.push_back(std::string(node) + property + value);
    };
    // listValues hands each row of port 257, layer 0 to the callback as node, property and value,
    // which the lambda joins into one string.
    EXPECT_EQ(0, settings->listValues(257, 0, collect));
    EXPECT_EQ((std::vector<std::string>{"/AP2"}), seen);
    seen.clear();
    // Starting at 257 with 3, two of the three stored rows are reported, so one lies outside the
    // range.
    EXPECT_EQ(0, settings->listValuesInRange(257, 3, collect));
    EXPECT_EQ(2u, seen.size());
    // deleteValue removes one row by its full key, while deleteValues removes every row of a port
    // and layer; only port 260's row is left.
    EXPECT_EQ(0, settings->deleteValue(257, 0, "/A", "P"));
    EXPECT_EQ(0, settings->deleteValues(258, 0));
    EXPECT_EQ((std::vector<std::string>{"260|1|/C|R|4"}), store.rows("SELECT * FROM iosettings"));
}

} // namespace
