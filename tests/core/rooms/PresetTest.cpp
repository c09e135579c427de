/*
 * Tests presets and salvos of the room's video layer through the node methods a client calls. Per
 * layer, a preset holds a Source text and a Destination text: lists of semicolon-terminated items,
 * one per port, where 'u' or 'm' marks unmuted or muted and a destination item adds the input
 * feeding it. create and save record the current state, and load applies it. The rows stored under
 * /MEDIA/PRESET/ and /MEDIA/SALVO/ are checked against the node's properties, also across
 * restarts. Failing property models show what a failed save, delete, create or copy leaves behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PresetFixture.hpp"

namespace {

using PresetTest = PresetFixture;

// Every one of the eight outputs is fed by input 1 and unmuted, as the fixture leaves the layer.
const std::string kAllFromI1 = "uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI1;";
const std::string kSourcesUnmuted = "u;u;u;u;u;u;u;u;";

TEST_F(PresetTest, CreateRecordsTheStateAndLoadPutsItBack)
{
    // Feeding output 2 from input 3 changes the second item only, which shows the text is ordered
    // by output number.
    ASSERT_EQ(0u, video->xpSwitch(String("I3:O2")));
    // create answers 0 with empty text, while load answers "Ok".
    EXPECT_EQ((Answer{0, ""}), call(presets(), "create", "Evening,VIDEO"));
    EXPECT_EQ("uI1;uI3;uI1;uI1;uI1;uI1;uI1;uI1;", get(preset("Evening"), "VideoDestination"));
    EXPECT_EQ(kSourcesUnmuted, get(preset("Evening"), "VideoSource"));
    EXPECT_EQ((std::vector<std::string>{"VideoDestination=uI1;uI3;uI1;uI1;uI1;uI1;uI1;uI1;",
                                        "VideoSource=" + kSourcesUnmuted}),
              stored("/MEDIA/PRESET/", "Evening"));
    EXPECT_STREQ("A preset for this room", preset("Evening")->getDescription());

    // The state is changed before each load, so a load that did nothing would show.
    ASSERT_EQ(0u, video->switchAll(String("I5")));
    EXPECT_EQ((Answer{0, "Ok"}), call(preset("Evening"), "load", ""));
    EXPECT_EQ("uI1;uI3;uI1;uI1;uI1;uI1;uI1;uI1;", destinations());

    ASSERT_EQ(0u, video->switchAll(String("I5")));
    // After the restart the preset is built from its stored rows.
    restartRoom();
    EXPECT_EQ((Answer{0, "Ok"}), call(preset("Evening"), "load", ""));
    EXPECT_EQ("uI1;uI3;uI1;uI1;uI1;uI1;uI1;uI1;", destinations());
}

TEST_F(PresetTest, MutesAreRecordedAndApplied)
{
    // A source mute shows in the Source text at the input's position; a destination mute replaces
    // the leading letter of that output's item, as "mI1" fourth.
    ASSERT_EQ(0u, video->muteSource(String("I2"), true));
    ASSERT_EQ(0u, video->muteDestination(String("O4"), true));
    ASSERT_EQ(0u, call(presets(), "create", "Muted,VIDEO").code);
    EXPECT_EQ("u;m;u;u;u;u;u;u;", get(preset("Muted"), "VideoSource"));
    EXPECT_EQ("uI1;uI1;uI1;mI1;uI1;uI1;uI1;uI1;", get(preset("Muted"), "VideoDestination"));
    ASSERT_EQ(0u, video->muteSource(String("I2"), false));
    ASSERT_EQ(0u, video->muteDestination(String("O4"), false));
    EXPECT_EQ(0u, call(preset("Muted"), "load", "").code);
    EXPECT_EQ("u;m;u;u;u;u;u;u;", PresetNameNode::buildSourceText(*video));
    EXPECT_EQ("uI1;uI1;uI1;mI1;uI1;uI1;uI1;uI1;", destinations());
}

struct MethodCase {
    const char* method;
    const char* argument;
    Qx3ErrorCode code;
    const char* text;
};

TEST_F(PresetTest, NodeMethodsCheckTheirArguments)
{
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    // A missing layer list or an empty argument answers 4, an existing name 3 and an unknown one
    // 2; copy needs exactly two names. Unknown layer names are skipped, so "Empty,NOPE,AUDIO"
    // answers 0.
    const std::vector<MethodCase> cases = {
        {"create", "Evening", 4, ""},          {"create", "", 4, ""},
        {"create", "Evening,VIDEO", 3, ""},    {"copy", "Evening", 4, ""},
        {"copy", "Evening,A,B", 4, ""},        {"copy", "Nope,Other", 2, ""},
        {"copy", "Evening,Evening", 3, ""},    {"delete", "Nope", 2, ""},
        {"create", "Empty,NOPE,AUDIO", 0, ""},
    };
    for (const MethodCase& test : cases) {
        SCOPED_TRACE(std::string(test.method) + "(" + test.argument + ")");
        EXPECT_EQ((Answer{test.code, test.text}), call(presets(), test.method, test.argument));
    }
    // Only unknown layers: a preset without texts, which nothing stores.
    EXPECT_EQ("<none>", get(preset("Empty"), "VideoSource"));
    // The empty preset has no rows, so it does not come back after a start.
    restartRoom();
    EXPECT_EQ(nullptr, preset("Empty"));
    EXPECT_NE(nullptr, preset("Evening"));
}

TEST_F(PresetTest, CopyAndDeleteKeepNodesAndRowsInStep)
{
    ASSERT_EQ(0u, video->xpSwitch(String("I3:O2")));
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    // copy answers empty text, and the copy gets the same texts and rows; delete removes the nodes
    // row as well as the props rows.
    EXPECT_EQ((Answer{0, ""}), call(presets(), "copy", "Evening,Night"));
    EXPECT_EQ(get(preset("Evening"), "VideoDestination"), get(preset("Night"), "VideoDestination"));
    EXPECT_EQ(stored("/MEDIA/PRESET/", "Evening"), stored("/MEDIA/PRESET/", "Night"));
    EXPECT_EQ((Answer{0, ""}), call(presets(), "delete", "Evening"));
    EXPECT_EQ(nullptr, preset("Evening"));
    EXPECT_TRUE(stored("/MEDIA/PRESET/", "Evening").empty());
    EXPECT_TRUE(
        store.rows("SELECT name FROM nodes WHERE parent = '/MEDIA/PRESET/' AND name = 'Evening'").empty());
    restartRoom();
    EXPECT_EQ(nullptr, preset("Evening"));
    EXPECT_EQ("uI1;uI3;uI1;uI1;uI1;uI1;uI1;uI1;", get(preset("Night"), "VideoDestination"));
}

TEST_F(PresetTest, SaveRecordsTheCurrentState)
{
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    ASSERT_EQ(0u, video->xpSwitch(String("I7:O8")));
    // save ignores its argument and rewrites the Destination text and row from the current switch
    // state.
    EXPECT_EQ((Answer{0, "Ok"}), call(preset("Evening"), "save", "ignored"));
    EXPECT_EQ("uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI7;", get(preset("Evening"), "VideoDestination"));
    EXPECT_EQ("VideoDestination=uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI7;",
              stored("/MEDIA/PRESET/", "Evening").front());
}

TEST_F(PresetTest, LayersAreAddedAndDeleted)
{
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    // addLayer answers 3 for a layer already present, 4 for a lower-case name and 7 for FWDAUDIO,
    // which this room lacks. deleteLayer answers 4 for an unknown name, 2 for a layer the preset
    // lacks, and 0 with "Ok" otherwise.
    const std::vector<MethodCase> cases = {
        {"addLayer", "VIDEO", 3, ""},    {"addLayer", "video", 4, ""},     {"addLayer", "FWDAUDIO", 7, ""},
        {"deleteLayer", "XYZ", 4, ""},   {"deleteLayer", "SERIAL", 2, ""}, {"deleteLayer", "VIDEO", 0, "Ok"},
        {"deleteLayer", "VIDEO", 2, ""}, {"addLayer", "VIDEO", 0, "Ok"},
    };
    for (const MethodCase& test : cases) {
        SCOPED_TRACE(std::string(test.method) + "(" + test.argument + ")");
        EXPECT_EQ((Answer{test.code, test.text}), call(preset("Evening"), test.method, test.argument));
    }
    EXPECT_EQ(kAllFromI1, get(preset("Evening"), "VideoDestination"));
    // Re-adding the layer recorded both its texts from the current state, hence two rows; deleting
    // it removes both properties and rows.
    EXPECT_EQ(2u, stored("/MEDIA/PRESET/", "Evening").size());
    ASSERT_EQ(0u, call(preset("Evening"), "deleteLayer", "VIDEO").code);
    EXPECT_EQ("<none>", get(preset("Evening"), "VideoDestination"));
    EXPECT_TRUE(stored("/MEDIA/PRESET/", "Evening").empty());
}

struct NameCase {
    std::string name;
    Qx3ErrorCode code;
};

TEST_F(PresetTest, OnlyNamesAQx3PathCanReachComeIntoBeing)
{
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    // Separators, whitespace, control characters, quotes, malformed UTF-8 and 64 bytes are refused
    // with 4; 63 bytes and a valid multi-byte name are accepted.
    const std::vector<NameCase> cases = {
        {"a/b", 4},
        {"a.b", 4},
        {"a:b", 4},
        {"a=b", 4},
        {"a*", 4},
        {"a b", 4},
        {"a\tb", 4},
        {"a\x01", 4},
        {"a;b", 4},
        {"a\"b", 4},
        {"\xC3", 4},     // a sequence cut short
        {"\xC0\xAF", 4}, // an overlong "/"
        {std::string(64, 'n'), 4},
        {std::string(63, 'n'), 0},
        {"B\xC3\xBChne", 0},
        {"Morning-2_b", 0},
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.code, call(presets(), "create", test.name + ",VIDEO").code);
        // A valid name exists by now.
        EXPECT_EQ(test.code == 0 ? 3u : test.code, call(presets(), "copy", "Evening," + test.name).code);
        EXPECT_EQ(test.code == 0 ? 2u : 0u, stored("/MEDIA/PRESET/", test.name).size());
    }
    // Salvo names follow the same rule.
    EXPECT_EQ(4u, call(salvos(), "create", "a/b,VIDEO").code);
    // No nodes row anywhere holds a slash in its name.
    EXPECT_TRUE(store.rows("SELECT name FROM nodes WHERE name LIKE '%/%'").empty());
}

TEST_F(PresetTest, AStoredNameLoadsAsItIs)
{
    // The rows are written straight into the store under a name with a space, which create
    // refuses; at start the preset loads as it is.
    const int32_t id = store.model->getNodeId("/MEDIA/PRESET/Old name");
    ASSERT_NE(0, id);
    ASSERT_EQ(0, store.model->setValue(id, "VideoSource", kSourcesUnmuted.c_str()));
    ASSERT_EQ(0, store.model->setValue(id, "VideoDestination", "uI2;uI2;uI2;uI2;uI2;uI2;uI2;uI2;"));
    restartRoom();
    PresetNameNode* found = nullptr;
    ASSERT_EQ(0u, room->findPreset("Old name", found));
    EXPECT_EQ(0u, found->load());
    EXPECT_EQ("uI2;uI2;uI2;uI2;uI2;uI2;uI2;uI2;", destinations());
    // findPreset answers 4 for an unknown name.
    EXPECT_EQ(4u, room->findPreset("Nope", found));
}

struct TextCase {
    const char* source;
    const char* destination;
    Qx3ErrorCode load;
    const char* after;
};

TEST_F(PresetTest, APresetIsAppliedStrictly)
{
    ASSERT_EQ(0u, call(presets(), "create", "P,VIDEO").code);
    // O8 is locked, so the last case can show a locked output left as it is.
    ASSERT_EQ(0u, video->lockDestination(String("O8"), true));
    // A malformed item anywhere refuses the whole layer with 4 and nothing switches: a missing
    // item, a bare "u", an empty item, an item without its mute letter, or an 'x' in the Source
    // text.
    const std::vector<TextCase> cases = {
        // One item short: nothing of the layer changes.
        {"u;u;u;u;u;u;u;u;", "uI2;uI2;uI2;uI2;uI2;uI2;uI2;", 4, "uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI1;"},
        {"u;u;u;u;u;u;u;u;", "uI2;u;uI2;uI2;uI2;uI2;uI2;uI2;", 4, "uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI1;"},
        {"u;u;u;u;u;u;u;u;", "uI2;;uI2;uI2;uI2;uI2;uI2;uI2;", 4, "uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI1;"},
        {"u;u;u;u;u;u;u;u;", "I2;uI2;uI2;uI2;uI2;uI2;uI2;uI2;", 4, "uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI1;"},
        {"u;u;x;u;u;u;u;u;", "uI2;uI2;uI2;uI2;uI2;uI2;uI2;uI2;", 4, "uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI1;"},
        // Unknown ports and the locked O8 stay as they are; the rest switches and the load is Ok.
        {"u;u;u;u;u;u;u;u;", "uEE;uI2;u0;uI9;uI2;uI2;uI2;uI2;", 0, "uI1;uI2;u0;uI1;uI2;uI2;uI2;uI1;"},
    };
    for (const TextCase& test : cases) {
        SCOPED_TRACE(test.destination);
        ASSERT_EQ(0u, set(preset("P"), "VideoSource", test.source));
        ASSERT_EQ(0u, set(preset("P"), "VideoDestination", test.destination));
        // A successful load answers "Ok", a refused one empty text.
        EXPECT_EQ((Answer{test.load, test.load == 0 ? "Ok" : ""}), call(preset("P"), "load", ""));
        EXPECT_EQ(test.after, destinations());
    }
}

TEST_F(PresetTest, ASalvoChangesOnlyWhatItNames)
{
    ASSERT_EQ(0u, call(salvos(), "create", "S,VIDEO").code);
    // A salvo gets its own description and no save method.
    EXPECT_STREQ("A salvo for this room", salvo("S")->getDescription());
    EXPECT_EQ(nullptr, salvo("S")->findMethod("save"));
    ASSERT_EQ(0u, video->xpSwitch(String("I6:O3")));
    // An empty salvo item leaves that port alone, so each load changes only what it names. "m"
    // alone mutes output 3 and keeps input 6; ";;uI2" unmutes it and switches it to input 2. The
    // 'm' in the Source text mutes input 1, while 'x' changes nothing. Seven items answer 4 and
    // change nothing.
    const std::vector<TextCase> cases = {
        {";;;;;;;;", ";I4;;;;;;;", 0, "uI1;uI4;uI6;uI1;uI1;uI1;uI1;uI1;"},
        {";;;;;;;;", ";;m;;;;;;", 0, "uI1;uI4;mI6;uI1;uI1;uI1;uI1;uI1;"},
        {";;;;;;;;", "u0;;;;;;;;", 0, "u0;uI4;mI6;uI1;uI1;uI1;uI1;uI1;"},
        {"m;x;;;;;;;", ";;uI2;;;;;;", 0, "u0;uI4;uI2;uI1;uI1;uI1;uI1;uI1;"},
        {";;;;;;;;", ";;;;;;;", 4, "u0;uI4;uI2;uI1;uI1;uI1;uI1;uI1;"},
    };
    for (const TextCase& test : cases) {
        SCOPED_TRACE(test.destination);
        ASSERT_EQ(0u, set(salvo("S"), "VideoSource", test.source));
        ASSERT_EQ(0u, set(salvo("S"), "VideoDestination", test.destination));
        EXPECT_EQ(test.load, call(salvo("S"), "load", "").code);
        EXPECT_EQ(test.after, destinations());
    }
    EXPECT_EQ("m;u;u;u;u;u;u;u;", PresetNameNode::buildSourceText(*video));
    // No save method, but the body records a salvo all the same.
    auto* node = dynamic_cast<PresetNameNode*>(salvo("S"));
    ASSERT_EQ(0u, node->save());
    EXPECT_EQ("u0;uI4;uI2;uI1;uI1;uI1;uI1;uI1;", get(salvo("S"), "VideoDestination"));
}

TEST_F(PresetTest, TextsOutsideTheListRulesAreRefusedAndKept)
{
    ASSERT_EQ(0u, call(presets(), "create", "P,VIDEO").code);
    // longItem is one item of 2045 characters; the loop stops at exactly 2048 characters of "u;"
    // items.
    const std::string longItem = std::string(2044, 'u') + ";";
    std::string huge;
    while (huge.size() < 2048) {
        huge += "u;";
    }
    for (const std::string& text : {std::string("uI1;uI1;uI1;uI1;uI1;uI1;uI1;uI1"),
                                    std::string("uI1,I2;") + kAllFromI1, huge, longItem}) {
        SCOPED_TRACE(text.substr(0, 40));
        // A missing final semicolon, a comma in an item, the 2048-character list and the long item
        // each answer 4, and the property keeps its text.
        EXPECT_EQ(4u, set(preset("P"), "VideoDestination", text));
        EXPECT_EQ(kAllFromI1, get(preset("P"), "VideoDestination"));
    }
    // A Source item with two letters is refused too.
    EXPECT_EQ(4u, set(preset("P"), "VideoSource", "uu;u;u;u;u;u;u;u;"));
    // Another item count is taken, and the load then refuses it.
    EXPECT_EQ(0u, set(preset("P"), "VideoDestination", "uI2;"));
    // The one-item text was stored as set, but load refuses it with 4 and the switch state stays
    // as it was.
    EXPECT_EQ(4u, call(preset("P"), "load", "").code);
    EXPECT_EQ(kAllFromI1, destinations());
    EXPECT_EQ((std::vector<std::string>{"VideoDestination=uI2;", "VideoSource=" + kSourcesUnmuted}),
              stored("/MEDIA/PRESET/", "P"));
}

TEST_F(PresetTest, AFailedSaveKeepsTheStoredRowsAndTheTextsSetBeforeTheFailure)
{
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    ASSERT_EQ(0u, video->muteSource(String("I1"), true));
    ASSERT_EQ(0u, video->xpSwitch(String("I3:O2")));
    const std::vector<std::string> before = stored("/MEDIA/PRESET/", "Evening");
    // Only writes of the VideoDestination property fail.
    failing.failSet = [](const char* prop) { return std::string(prop) == "VideoDestination"; };
    PropertyDatabaseModel::setGlobal(&failing);
    // save answers 10 with its message, and the stored rows stay as they were.
    EXPECT_EQ((Answer{10, "Could not save preset!"}), call(preset("Evening"), "save", ""));
    PropertyDatabaseModel::setGlobal(store.model.get());
    EXPECT_EQ(before, stored("/MEDIA/PRESET/", "Evening"));
    // The Source text was set before the failure and the Destination text is the one whose
    // row could not be written: both stay on the properties.
    EXPECT_EQ("m;u;u;u;u;u;u;u;", get(preset("Evening"), "VideoSource"));
    EXPECT_EQ("uI1;uI3;uI1;uI1;uI1;uI1;uI1;uI1;", get(preset("Evening"), "VideoDestination"));
}

TEST_F(PresetTest, AFailedDeleteLayerLeavesTheLayerOutOfTheSetUntilTheNextStart)
{
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    // Only erasing the VideoDestination row fails.
    failing.failDelete = [](const char* prop) { return std::string(prop) == "VideoDestination"; };
    PropertyDatabaseModel::setGlobal(&failing);
    EXPECT_EQ((Answer{10, "Failed to remove layer from preset!"}),
              call(preset("Evening"), "deleteLayer", "VIDEO"));
    PropertyDatabaseModel::setGlobal(store.model.get());
    // The rollback keeps both rows; the Source text went before the Destination's erase failed.
    EXPECT_EQ(2u, stored("/MEDIA/PRESET/", "Evening").size());
    EXPECT_EQ("<none>", get(preset("Evening"), "VideoSource"));
    EXPECT_EQ(kAllFromI1, get(preset("Evening"), "VideoDestination"));
    // The layer mask reads 0, so a second deleteLayer answers 2 and load applies nothing of the
    // video layer. The next start reads both rows back, the mask reads 1 again, and load restores
    // every output to input 1.
    EXPECT_EQ(0u, dynamic_cast<PresetNameNode*>(preset("Evening"))->getLayerMask());
    EXPECT_EQ((Answer{2, ""}), call(preset("Evening"), "deleteLayer", "VIDEO"));
    ASSERT_EQ(0u, video->switchAll(String("I5")));
    EXPECT_EQ((Answer{0, "Ok"}), call(preset("Evening"), "load", ""));
    EXPECT_EQ("uI5;uI5;uI5;uI5;uI5;uI5;uI5;uI5;", destinations());

    restartRoom();
    EXPECT_EQ(1u, dynamic_cast<PresetNameNode*>(preset("Evening"))->getLayerMask());
    EXPECT_EQ((Answer{0, "Ok"}), call(preset("Evening"), "load", ""));
    EXPECT_EQ(kAllFromI1, destinations());
}

TEST_F(PresetTest, ALayerAddedAfterAFailedDeleteLayerGetsBothTextsAgain)
{
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    failing.failDelete = [](const char* prop) { return std::string(prop) == "VideoDestination"; };
    PropertyDatabaseModel::setGlobal(&failing);
    ASSERT_EQ(10u, call(preset("Evening"), "deleteLayer", "VIDEO").code);
    PropertyDatabaseModel::setGlobal(store.model.get());
    ASSERT_EQ(0u, video->xpSwitch(String("I4:O3")));
    // addLayer after the failed delete records both texts afresh, including output 3 now fed by
    // input 4, and rewrites both rows.
    EXPECT_EQ((Answer{0, "Ok"}), call(preset("Evening"), "addLayer", "VIDEO"));
    EXPECT_EQ(kSourcesUnmuted, get(preset("Evening"), "VideoSource"));
    EXPECT_EQ("uI1;uI1;uI4;uI1;uI1;uI1;uI1;uI1;", get(preset("Evening"), "VideoDestination"));
    EXPECT_EQ((std::vector<std::string>{"VideoDestination=uI1;uI1;uI4;uI1;uI1;uI1;uI1;uI1;",
                                        "VideoSource=" + kSourcesUnmuted}),
              stored("/MEDIA/PRESET/", "Evening"));
}

TEST_F(PresetTest, FailedCreateAndCopyLeaveNothing)
{
    ASSERT_EQ(0u, call(presets(), "create", "Evening,VIDEO").code);
    // Every property write fails, so create and copy each answer 10 and leave neither a node nor a
    // row.
    failing.failSet = [](const char*) { return true; };
    PropertyDatabaseModel::setGlobal(&failing);
    EXPECT_EQ((Answer{10, "Failed to save preset into database!"}), call(presets(), "create", "New,VIDEO"));
    EXPECT_EQ((Answer{10, "Failed to copy preset!"}), call(presets(), "copy", "Evening,Copy"));
    PropertyDatabaseModel::setGlobal(store.model.get());
    EXPECT_EQ(nullptr, preset("New"));
    EXPECT_EQ(nullptr, preset("Copy"));
    EXPECT_TRUE(stored("/MEDIA/PRESET/", "New").empty());
    EXPECT_TRUE(stored("/MEDIA/PRESET/", "Copy").empty());
}

TEST_F(PresetTest, ClearingTheRoomsPresetsTakesBothNodes)
{
    ASSERT_EQ(0u, call(presets(), "create", "P,VIDEO").code);
    ASSERT_EQ(0u, call(salvos(), "create", "S,VIDEO").code);
    PresetNameNode* found = nullptr;
    // A salvo is not found as a preset; clearPresets removes presets and salvos together, nodes
    // rows included.
    EXPECT_EQ(4u, room->findPreset("S", found));
    EXPECT_EQ(0u, room->clearPresets());
    EXPECT_EQ(nullptr, preset("P"));
    EXPECT_EQ(nullptr, salvo("S"));
    EXPECT_TRUE(
        store.rows("SELECT name FROM nodes WHERE parent IN ('/MEDIA/PRESET/', '/MEDIA/SALVO/')").empty());
}

TEST_F(PresetTest, ALayerTheRoomLacksStaysInTheSetAndIsSkipped)
{
    // The preset gets video texts plus a FwdAudio Source text, though the room has only the video
    // layer.
    const int32_t id = store.model->getNodeId("/MEDIA/PRESET/Mixed");
    ASSERT_EQ(0, store.model->setValue(id, "VideoSource", kSourcesUnmuted.c_str()));
    ASSERT_EQ(0, store.model->setValue(id, "VideoDestination", "uI2;uI2;uI2;uI2;uI2;uI2;uI2;uI2;"));
    ASSERT_EQ(0, store.model->setValue(id, "FwdAudioSource", "u;"));
    restartRoom();
    auto* mixed = dynamic_cast<PresetNameNode*>(preset("Mixed"));
    ASSERT_NE(nullptr, mixed);
    // The mask keeps both layers; load and save answer 0, and save rewrites a full eight-item
    // video text.
    EXPECT_EQ(3u, mixed->getLayerMask());
    EXPECT_EQ(0u, mixed->load());
    EXPECT_EQ(0u, mixed->save());
    EXPECT_EQ(kAllFromI1.size(), get(preset("Mixed"), "VideoDestination").size());
}

} // namespace

namespace {

// A layer whose batch fails (USB-KVM takes one destination per source) answers the batch's
// code, and the other layers are applied all the same.
TEST_F(PresetTest, ALoadAnswersTheCodeOfALayerWhoseCommitFailed)
{
    createLayers({LayerType_usbKvm});
    // The XP node row for USBKVM is inserted so that the restarted room gives the new layer a
    // logical crosspoint.
    ASSERT_EQ(0, store.database->exec("INSERT INTO nodes (parent, name) VALUES ('/MEDIA/XP/', 'USBKVM')",
                                      nullptr, nullptr, nullptr));
    restartRoom();
    ASSERT_NE(nullptr, room->getLogicalCrosspoint(LayerType_usbKvm));
    ASSERT_EQ(0u, call(presets(), "create", "Both,VIDEO,USBKVM").code);
    // This text feeds outputs 1 and 2 from input 1.
    ASSERT_EQ(0u, set(preset("Both"), "UsbKvmDestination", "uI1;uI1;u0;u0;u0;u0;u0;u0;"));
    ASSERT_EQ(0u, set(preset("Both"), "VideoDestination", "uI4;uI4;uI4;uI4;uI4;uI4;uI4;uI4;"));
    // load answers the USB-KVM batch's 3 with empty text, while the video layer still switches
    // every output to input 4.
    EXPECT_EQ((Answer{3, ""}), call(preset("Both"), "load", ""));
    EXPECT_EQ("uI4;uI4;uI4;uI4;uI4;uI4;uI4;uI4;", destinations());
}

} // namespace
