/*
 * Tests the video layer's names node. Its properties, such as I3 and O8, hold a port's name as a
 * tag, a semicolon and a display name. A value set through the node goes to the port's name tag
 * and display name and to an ionames row keyed by port and layer. restartRoom rebuilds the room on
 * the same store to show what is read back. A subclass of the names model reads the table through
 * its own connection at the moment of insert, which checks that a rename's delete and insert are
 * committed together. Other tests cover refused texts, stored odd texts, truncation in the port,
 * default tags and the port limit.
 */
#include "rooms/NamesNode.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <string>
#include <vector>

#include "RoomsFixture.hpp"
#include "crosspoint/PhysicalPort.hpp"

namespace {

// /MEDIA/NAMES/VIDEO of the router room over a store that survives starts.
class NamesNodeTest : public RoomsFixture {
protected:
    void SetUp() override
    {
        // RoomsFixture::SetUp runs first; only the video layer is created before the room starts.
        RoomsFixture::SetUp();
        createLayers({LayerType_video});
        restartRoom();
    }

    void restartRoom()
    {
        // The node pointer is taken again after each start, since each start builds a new room.
        room = start();
        ASSERT_NE(nullptr, room);
        video = room->getNamesNode()->getLayerNode(LayerType_video);
        ASSERT_NE(nullptr, video);
    }

    std::string get(const char* property)
    {
        Property* found = video->findProperty(property);
        if (found == nullptr) {
            return "<none>";
        }
        // The buffer is sized by Property::textBufferSize, the property's own text size, and
        // zeroed so it is terminated even if toString writes nothing.
        char buffer[Property::textBufferSize] = {};
        found->toString(buffer, sizeof buffer);
        return buffer;
    }

    Qx3ErrorCode set(const char* property, const std::string& value)
    {
        // The value is copied so setProperty gets a writable char pointer; its length is passed
        // explicitly.
        std::string text = value;
        return video->setProperty(property, text.data(), static_cast<uint32_t>(text.size()), 0);
    }

    static PhysicalPort* port(PortDirection direction, uint16_t number)
    {
        return PhysicalCrosspointManager::instance()
            .getPhysicalCrosspoint(LayerType_video)
            ->getPort(direction, number, 0);
    }

    std::vector<std::string> rows()
    {
        return store.rows("SELECT port,layer,value FROM ionames ORDER BY port");
    }

    RoomNameNode* room = nullptr;
    NamesLayerNode* video = nullptr;
};

TEST_F(NamesNodeTest, ANameIsShownStoredAndComesBackAfterAStart)
{
    // Before any name is set, a port shows tag 0 and a default display name; I9 does not exist
    // because the frame has eight inputs.
    EXPECT_EQ("0;Input 3", get("I3"));
    EXPECT_EQ("0;Output 8", get("O8"));
    EXPECT_EQ("<none>", get("I9"));
    EXPECT_EQ(0u, set("I3", "4;Camera"));
    EXPECT_EQ("4;Camera", get("I3"));
    EXPECT_STREQ("4", port(PortDirection::Input, 3)->getNameTag());
    EXPECT_STREQ("Camera", port(PortDirection::Input, 3)->getDisplayName());
    // Input 3 is stored at port 259, that is 0x100 | 3, on layer 0; outputs are stored under their
    // number alone, as O8 at 8.
    EXPECT_EQ(std::vector<std::string>{"259|0|4;Camera"}, rows());

    restartRoom();
    EXPECT_EQ("4;Camera", get("I3"));
    EXPECT_STREQ("Camera", port(PortDirection::Input, 3)->getDisplayName());
}

// The names table as a daemon started at the moment of the insert would find it: read through a
// connection of its own, which sees only what has been committed.
class WatchedNamesModel : public IoNamesDatabaseModel {
public:
    // file is the store's database path, opened read-only at each insert.
    explicit WatchedNamesModel(std::string file) : file_(std::move(file)) {}

    int setValue(uint32_t port, uint8_t layer, const char* text) override
    {
        // The table is read before the base insert runs, so seenAtInsert holds what another
        // connection finds between the rename's delete and insert.
        seenAtInsert = storedOutside(port, layer);
        // With failInsert set, the insert answers -1 without touching the database, as a failing
        // write would.
        return failInsert ? -1 : IoNamesDatabaseModel::setValue(port, layer, text);
    }

    std::string seenAtInsert;
    bool failInsert = false;

private:
    std::string storedOutside(uint32_t port, uint8_t layer) const
    {
        sqlite3* other = nullptr;
        std::string seen = "<error>";
        sqlite3_stmt* query = nullptr;
        if (sqlite3_open_v2(file_.c_str(), &other, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(other, "SELECT value FROM ionames WHERE port=? AND layer=?;", -1, &query,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_int(query, 1, static_cast<int>(port)) == SQLITE_OK &&
            sqlite3_bind_int(query, 2, layer) == SQLITE_OK) {
            const int stepped = sqlite3_step(query);
            if (stepped == SQLITE_ROW) {
                seen = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            } else if (stepped == SQLITE_DONE) {
                seen = "<none>";
            }
        }
        // Both calls run unconditionally; sqlite3_finalize and sqlite3_close accept null handles,
        // and a connection that failed to open still needs closing.
        sqlite3_finalize(query);
        sqlite3_close(other);
        return seen;
    }

    std::string file_;
};

// A rename deletes the old row and inserts the new one: no moment between the two may leave the
// port without its name, and an insert that fails keeps the old row.
TEST_F(NamesNodeTest, ARenameNeverLeavesThePortWithoutAStoredName)
{
    // A working insert stores the new name; a failing one keeps the old row and logs one failure
    // at level 3; in both cases the property shows the new text.
    struct RenameCase {
        bool failInsert;
        std::vector<std::string> storedAfter;
        int failuresLogged;
    };
    const RenameCase cases[] = {
        {false, {"8|0|2;Stage"}, 0},
        {true, {"8|0|4;Screen"}, 1},
    };
    for (const RenameCase& test : cases) {
        SCOPED_TRACE(test.failInsert ? "failing insert" : "insert");
        // Each round first renames through the regular model so the old row "4;Screen" exists,
        // then installs the watched model as the global one.
        IoNamesDatabaseModel::setGlobal(&portNames);
        ASSERT_EQ(0u, set("O8", "4;Screen"));
        ASSERT_EQ(std::vector<std::string>{"8|0|4;Screen"}, rows());
        WatchedNamesModel watched(store.hostFile());
        ASSERT_EQ(0, watched.init(*store.database));
        watched.failInsert = test.failInsert;
        IoNamesDatabaseModel::setGlobal(&watched);
        // The log count is taken before the rename, so only this round's failures are counted.
        const int failuresBefore = logged(3, "Failed to save portname into database (2;Stage)");

        EXPECT_EQ(0u, set("O8", "2;Stage"));
        EXPECT_EQ("4;Screen", watched.seenAtInsert) << "the delete is not committed on its own";
        EXPECT_EQ(test.storedAfter, rows());
        EXPECT_EQ(test.failuresLogged,
                  logged(3, "Failed to save portname into database (2;Stage)") - failuresBefore);
        EXPECT_EQ("2;Stage", get("O8"));
        // The regular model is made global again before the watched one goes out of scope at the
        // end of the iteration.
        IoNamesDatabaseModel::setGlobal(&portNames);
    }
}

struct NameTextCase {
    std::string text;
    Qx3ErrorCode code;
};

TEST_F(NamesNodeTest, TextsOutsideTheFormAreRefusedAndChangeNothing)
{
    ASSERT_EQ(0u, set("I3", "4;Camera"));
    // Each refused text answers 4 and leaves property, port and row unchanged. "1;" plus 62
    // characters makes 64, one more than a value holds.
    const std::vector<NameTextCase> cases = {
        {"9;X", 4},
        {"1-X", 4},
        {"1;", 4},
        {"12;X", 4},
        {"-1;X", 4},
        {"1", 4},
        // A value holds 63 characters: value, row and port would otherwise disagree.
        {"1;" + std::string(62, 'n'), 4},
    };
    for (const NameTextCase& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(test.code, set("I3", test.text));
        EXPECT_EQ("4;Camera", get("I3"));
        EXPECT_STREQ("Camera", port(PortDirection::Input, 3)->getDisplayName());
        EXPECT_EQ(std::vector<std::string>{"259|0|4;Camera"}, rows());
    }
    // atoi reads no number as 0.
    EXPECT_EQ(0u, set("I3", "a;X"));
    // "1;" plus 61 characters makes 63, the longest value accepted.
    EXPECT_EQ(0u, set("I3", "1;" + std::string(61, 'n')));
}

TEST_F(NamesNodeTest, AnUnchangedTextWritesNothing)
{
    ASSERT_EQ(0u, set("O1", "2;Projector"));
    // The row is removed behind the node's back; setting the same text again answers 0 but writes
    // no row.
    ASSERT_EQ(0, portNames.deleteValue(1, 0));
    EXPECT_EQ(0u, set("O1", "2;Projector"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(NamesNodeTest, AnEmptyTextGivesTheDefaultNameBack)
{
    ASSERT_EQ(0u, set("I3", "4;Camera"));
    // An empty text returns the port to tag 0 and its default name, and the restart shows no old
    // row brings the previous name back.
    EXPECT_EQ(0u, set("I3", ""));
    EXPECT_EQ("0;Input 3", get("I3"));
    EXPECT_STREQ("0", port(PortDirection::Input, 3)->getNameTag());
    EXPECT_STREQ("Input 3", port(PortDirection::Input, 3)->getDisplayName());
    restartRoom();
    EXPECT_EQ("0;Input 3", get("I3"));
}

TEST_F(NamesNodeTest, ALongDisplayNameIsCutInThePortOnlyAndNeverInsideACharacter)
{
    // 30 ASCII characters, then a two-byte character across the port's 31-character limit.
    const std::string display = std::string(30, 'x') + "\xC3\xBC" + "tail";
    // The whole text goes to the property and the row; the port keeps only the 30 'x', because the
    // two-byte character would cross its limit.
    ASSERT_EQ(0u, set("I1", "1;" + display));
    EXPECT_EQ("1;" + display, get("I1"));
    EXPECT_EQ(std::vector<std::string>{"257|0|1;" + display}, rows());
    EXPECT_EQ(std::string(30, 'x'), port(PortDirection::Input, 1)->getDisplayName());
}

struct StoredNameCase {
    const char* label;
    const char* property;
    uint16_t port;
    const char* stored;
    const char* shown;
    const char* tag;
    const char* display;
};

TEST_F(NamesNodeTest, OnlyAStoredEmptyTextCountsAsNotStored)
{
    // Rows are written directly and read at the next start. Only an empty stored text gives the
    // default name; "1" and "1;" give tag 1 with no display name, and "ab" takes its first
    // character as the tag.
    const std::vector<StoredNameCase> cases = {
        {"empty text: as no row, the default name", "I1", 1, "", "0;Input 1", "0", "Input 1"},
        {"one character: the tag alone", "I2", 2, "1", "1;", "1", ""},
        {"tag and separator: the tag, no display name", "I3", 3, "1;", "1;", "1", ""},
        {"two characters without separator", "I4", 4, "ab", "a;", "a", ""},
    };
    for (const StoredNameCase& test : cases) {
        // Inputs are keyed 0x100 | number, so I1 is 257.
        ASSERT_EQ(0, portNames.setValue(static_cast<uint32_t>(0x100 | test.port), 0, test.stored));
    }
    restartRoom();
    for (const StoredNameCase& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(test.shown, get(test.property));
        EXPECT_STREQ(test.tag, port(PortDirection::Input, test.port)->getNameTag());
        EXPECT_STREQ(test.display, port(PortDirection::Input, test.port)->getDisplayName());
    }
}

TEST_F(NamesNodeTest, AStoredTextOutsideTheFormStillNamesThePort)
{
    // "9;Odd" is refused when set through the property, as in the refused-text cases, but as a
    // stored row it still names the port at start.
    ASSERT_EQ(0, portNames.setValue(257, 0, "9;Odd"));
    restartRoom();
    // The refused text reaches the port, and the value then shows the port.
    EXPECT_EQ("9;Odd", get("I1"));
    EXPECT_STREQ("Odd", port(PortDirection::Input, 1)->getDisplayName());
}

TEST_F(NamesNodeTest, TheDefaultTagKeepsTheWholeDisplayName)
{
    const std::string display = std::string(40, 'y');
    ASSERT_EQ(0u, set("O2", "4;" + display));
    // Index 1 reaches O2, so outputs are counted from zero here. The tag becomes 1 and the row is
    // rewritten with the full 40-character display name.
    video->setDefaultTag(PortDirection::Output, 1, "1");
    EXPECT_EQ("1;" + display, get("O2"));
    EXPECT_EQ(std::vector<std::string>{"2|0|1;" + display}, rows());
    EXPECT_STREQ("1", port(PortDirection::Output, 2)->getNameTag());
    // Outside the tables: nothing happens.
    video->setDefaultTag(PortDirection::Output, 48, "1");
    video->setDefaultTag(PortDirection::Output, 9, "1");
}

TEST_F(NamesNodeTest, PortsBeyondFortyEightGetNoName)
{
    // The room's management is dropped and the video layer rebuilt with 50 inputs and 8 outputs
    // before the room starts again.
    management.reset();
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    manager.destroyLayer(LayerType_video);
    manager.setPortCounts(50, 8);
    manager.createLayer(LayerType_video);
    restartRoom();
    // Names exist up to input 48; inputs 49 and 50 get no property, and nothing about them is
    // logged at level 3.
    EXPECT_EQ("0;Input 48", get("I48"));
    EXPECT_EQ("<none>", get("I49"));
    EXPECT_EQ("<none>", get("I50"));
    EXPECT_EQ(0, logged(3, "I49"));
    EXPECT_EQ(0, logged(3, "48"));
}

} // namespace
