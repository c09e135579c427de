/*
 * Tests the preset load and save lists and their confirmation dialogs against a fake peer reached
 * over a real client connection. SetUp builds a fresh host window, root screen, client, variant
 * manager, preset manager and the four preset screens for each test. The tests then drive the
 * preset manager directly through its node-added, node-removed and change callbacks, and read back
 * each list's listing. The button rows only appear once identify has fed the variant manager a
 * frame's part number and board versions. Keys go through QTest to the screen on top of the
 * navigation stack, and the peer's recorded lines show which calls a dialog sent.
 */
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "FakeQx3Server.hpp"
#include "ScreenTesting.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/PresetDialogs.hpp"
#include "screens/PresetScreens.hpp"

namespace {

// Frame rows: one with eight preset buttons, one without any.
constexpr unsigned EightButtonRow = 1;
// The tests assert these rows' port counts (8 and 0) before relying on them, so a changed frame
// table fails at the assertion and not deep in a listing comparison.
constexpr unsigned NoButtonRow = 6;

// The pool's preset screens against one loopback peer, with their own preset manager and frame.
class Presets : public testing::Test {
protected:
    // Runs once before any test's SetUp, so every screen built below can find its properties in
    // the catalogue.
    static void SetUpTestSuite() { initPropertyCatalogue(); }
    void SetUp() override
    {
        // The navigation manager is a process-wide singleton: it is cleared here so a stack left
        // by an earlier test cannot decide which screen is on top.
        NavigationManager::instance().clear();
        host = std::make_unique<HostWindow>();
        root = new Screen(host.get());
        show(root);
        peer = std::make_unique<FakeQx3Server>();
        client = peer->connectClient();
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // against a null client.
        ASSERT_NE(client, nullptr);
        variant = std::make_unique<VariantManager>(client.get());
        presets = std::make_unique<PresetManager>(client.get(), variant.get());
        // The confirm dialogs are built before the lists because each list takes its dialog as a
        // constructor argument.
        confirmLoad = new ScreenConfirmLoadPreset(host.get(), client.get());
        loadList = new ScreenLoadPreset(host.get(), confirmLoad, presets.get(), variant.get(), client.get());
        confirmSave = new ScreenConfirmSavePreset(host.get(), presets.get(), client.get());
        saveList = new ScreenSavePreset(host.get(), confirmSave, presets.get(), variant.get(), client.get());
    }
    // The host goes first so the screens built on it are gone before the managers and client they
    // were given. The client goes before the peer it is connected to.
    void TearDown() override
    {
        host.reset();
        presets.reset();
        variant.reset();
        client.reset();
        peer.reset();
        NavigationManager::instance().clear();
    }
    static void show(Screen* screen)
    {
        screen->showMe();
        // Jumps the slide animation to its end, so the screen is in its final place at once and
        // key clicks reach it without waiting.
        screen->slideAnimation()->setCurrentTime(screen->slideAnimation()->duration());
    }
    // Identifies the frame as a connection would. Board entries 2 to 22 get "V<entry % 10 +
    // 10>_1": entry 2 gives V12_1, entry 10 gives V10_1 and entry 22 gives V12_1 again.
    void identify(unsigned row)
    {
        const FrameDescriptor* frame = frameDescriptorOfRow(row);
        ASSERT_NE(frame, nullptr);
        variant->connectionStateChanged(true);
        variant->onValue("/.PartNumber", QString::number(frame->partNumber.value()));
        for (int entry = 2; entry <= 22; ++entry) {
            variant->onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry),
                             QStringLiteral("V%1_1").arg(entry % 10 + 10));
        }
        ASSERT_TRUE(variant->identified());
    }
    // These helpers stand in for the peer's notifications under the preset root. An empty name in
    // assign clears the button, as the unassign step in the first test shows.
    void add(const QString& name) { presets->onNodeAdded(PresetManager::rootPath, name); }
    void remove(const QString& name) { presets->onNodeRemoved(PresetManager::rootPath, name); }
    void assign(int n, const QString& name)
    {
        presets->onChange(QStringLiteral("/MEDIA/PRESET.Button%1AssignedPreset").arg(n), name);
    }
    // Enter on the list's row with this caption.
    void choose(ScreenPresetCommon* list, const QString& caption)
    {
        show(list);
        for (int i = 0; i < 64 && list->items().current() != nullptr; ++i) {
            DataLinePreset* row = nullptr;
            for (DataLinePreset* candidate : list->rows()) {
                if (candidate->group() == list->items().current()) {
                    row = candidate;
                }
            }
            if (row != nullptr && row->caption() == caption) {
                QTest::keyClick(list, Qt::Key_Return);
                return;
            }
            QTest::keyClick(list, Qt::Key_Down);
        }
        ADD_FAILURE() << "no row " << caption.toStdString();
    }

    std::unique_ptr<HostWindow> host;
    Screen* root = nullptr;
    std::unique_ptr<FakeQx3Server> peer;
    std::unique_ptr<Qx3Manager> client;
    std::unique_ptr<VariantManager> variant;
    std::unique_ptr<PresetManager> presets;
    ScreenConfirmLoadPreset* confirmLoad = nullptr;
    ScreenLoadPreset* loadList = nullptr;
    ScreenConfirmSavePreset* confirmSave = nullptr;
    ScreenSavePreset* saveList = nullptr;
};

// Button rows come first in button order. The remaining presets follow sorted by character code,
// so capitals come before lower case: "Beta" (B) sorts before "Soirée Ü" (S), before "alpha",
// before the 63-character "xxx…" name.
TEST_F(Presets, ListsShowButtonsFirstThenNamesByCharacterCode)
{
    const unsigned row = EightButtonRow;
    ASSERT_EQ(frameDescriptorOfRow(row)->maxPortCount(), 8u);
    const unsigned pendingBefore = Screen::pendingEntries();
    identify(row);
    // Identification released exactly two pending entries, one for each list, so neither list was
    // ready before the frame was known.
    EXPECT_EQ(Screen::pendingEntries() + 2, pendingBefore) << "both lists were waiting for the frame";
    EXPECT_EQ(saveList->listing(), QStringList({"Button1 1", "Button2 2", "Button3 3", "Button4 4",
                                                "Button5 5", "Button6 6", "Button7 7", "Button8 8"}));

    const QString longName(63, QLatin1Char('x'));
    const QString foreign = QStringLiteral("Soirée Ü");
    for (const QString& name :
         {QStringLiteral("alpha"), QStringLiteral("Zeta"), QStringLiteral("Beta"), longName, foreign}) {
        add(name);
    }
    assign(2, "Zeta");
    // The load list holds only real presets: "Zeta" comes first with its button number, then the
    // unassigned ones by character code. Button placeholders never appear in it.
    EXPECT_EQ(loadList->listing(), QStringList({"Zeta 2", "Beta", "Soirée Ü", "alpha", longName}));
    // The save list always shows all eight button slots, with an assigned preset replacing its
    // slot's placeholder, followed by the unassigned presets.
    EXPECT_EQ(saveList->listing(),
              QStringList({"Button1 1", "Zeta 2", "Button3 3", "Button4 4", "Button5 5", "Button6 6",
                           "Button7 7", "Button8 8", "Beta", "Soirée Ü", "alpha", longName}));
    // The button number lives in its own badge label, and rows without a button leave that label
    // empty.
    EXPECT_EQ(loadList->rows()[0]->buttonLabel()->text(), "2");
    EXPECT_TRUE(loadList->rows()[1]->buttonLabel()->text().isEmpty());

    // An existing preset onto button 3: the placeholder goes, the preset takes the badge.
    assign(3, "Beta");
    EXPECT_EQ(saveList->listing().mid(0, 4), QStringList({"Button1 1", "Zeta 2", "Beta 3", "Button4 4"}));
    // There are 8 button slots plus "Soirée Ü", "alpha" and the long name, giving 11 rows. "Beta"
    // now fills slot 3 and is not listed twice.
    EXPECT_EQ(saveList->rows().size(), 11);
    EXPECT_EQ(loadList->listing(), QStringList({"Zeta 2", "Beta 3", "Soirée Ü", "alpha", longName}));

    // An assigned preset deleted: the save list shows the placeholder again, the load list drops it.
    remove("Zeta");
    EXPECT_EQ(saveList->listing().mid(0, 3), QStringList({"Button1 1", "Button2 2", "Beta 3"}));
    EXPECT_EQ(loadList->listing(), QStringList({"Beta 3", "Soirée Ü", "alpha", longName}));

    // Unassigned while still a preset: the badge goes and the name sorts among the others.
    assign(3, "");
    EXPECT_EQ(loadList->listing(), QStringList({"Beta", "Soirée Ü", "alpha", longName}));

    // A second identification (a reconnection) adds nothing and lowers no other page's count.
    const unsigned pendingNow = Screen::pendingEntries();
    const qsizetype rows = saveList->rows().size();
    variant->connectionStateChanged(false);
    identify(row);
    EXPECT_EQ(Screen::pendingEntries(), pendingNow);
    EXPECT_EQ(saveList->rows().size(), rows);
}

TEST_F(Presets, FrameWithoutButtonsOffersPresetOneToEight)
{
    // With no buttons on the frame, the save list offers eight generic slots in their place.
    ASSERT_EQ(frameDescriptorOfRow(NoButtonRow)->maxPortCount(), 0u);
    identify(NoButtonRow);
    EXPECT_EQ(saveList->listing(), QStringList({"Preset1", "Preset2", "Preset3", "Preset4", "Preset5",
                                                "Preset6", "Preset7", "Preset8"}));
}

TEST_F(Presets, RowsOpenTheirDialogsAndYesSendsTheCalls)
{
    identify(EightButtonRow);
    add("Beta");
    add("Zeta");
    assign(2, "Zeta");
    // Only lines sent after this point belong to the dialogs under test.
    const qsizetype before = peer->lines.size();

    // The spy records the list's visibility changes. The first emission has to be the show (true)
    // and the last the hide after Back (false).
    QSignalSpy shown(loadList, &ScreenPresetCommon::onShowChange);
    choose(loadList, "Beta");
    ASSERT_EQ(NavigationManager::instance().top(), confirmLoad);
    EXPECT_EQ(confirmLoad->textLabel()->text(), "Do you want to load preset\n\"Beta\"?");
    QTest::keyClick(confirmLoad, Qt::Key_Return);
    ASSERT_TRUE(peer->waitForLines(before + 1));
    EXPECT_EQ(peer->lines.last(), "CALL /MEDIA/PRESET/Beta:load()");
    ASSERT_EQ(NavigationManager::instance().top(), loadList);
    // Escape and then an explicit backPressed leave the list. The spy checks below then confirm
    // that a hide was signalled.
    QTest::keyClick(loadList, Qt::Key_Escape);
    loadList->backPressed();
    ASSERT_GE(shown.size(), 2);
    EXPECT_TRUE(shown.first().at(0).toBool());
    EXPECT_FALSE(shown.last().at(0).toBool());

    struct Case {
        const char* row;
        const char* text;
        QStringList calls;
    };
    // Overwriting an existing preset sends save() and then create(name,VIDEO). An unfilled button
    // slot instead sends a single createButtonAssignedPreset with its number.
    const Case cases[] = {
        {"Zeta",
         "Do you want to overwrite preset\n\"Zeta\"?",
         {"CALL /MEDIA/PRESET/Zeta:save()", "CALL /MEDIA/PRESET:create(Zeta,VIDEO)"}},
        {"Button4",
         "Do you want to create preset\n\"Button4\"?",
         {"CALL /MEDIA/PRESET:createButtonAssignedPreset(4,VIDEO)"}},
        {"Beta",
         "Do you want to overwrite preset\n\"Beta\"?",
         {"CALL /MEDIA/PRESET/Beta:save()", "CALL /MEDIA/PRESET:create(Beta,VIDEO)"}},
    };
    for (const Case& c : cases) {
        const qsizetype at = peer->lines.size();
        choose(saveList, QString::fromLatin1(c.row));
        ASSERT_EQ(NavigationManager::instance().top(), confirmSave) << c.row;
        EXPECT_EQ(confirmSave->textLabel()->text(), QString::fromLatin1(c.text));
        QTest::keyClick(confirmSave, Qt::Key_Return);
        // The wait is for exactly as many new lines as the case expects. Comparing the whole tail
        // then catches any extra call.
        ASSERT_TRUE(peer->waitForLines(at + c.calls.size())) << c.row;
        EXPECT_EQ(peer->lines.mid(at), c.calls) << c.row;
        EXPECT_EQ(NavigationManager::instance().top(), saveList);
        // Back after each case returns to the save list, so the next choose starts from a fresh
        // show.
        saveList->backPressed();
    }

    // No is only a way out.
    const qsizetype at = peer->lines.size();
    choose(loadList, "Zeta");
    // Down moves the dialog's cursor off Yes, so Return answers No.
    QTest::keyClick(confirmLoad, Qt::Key_Down);
    QTest::keyClick(confirmLoad, Qt::Key_Return);
    EXPECT_EQ(NavigationManager::instance().top(), loadList);
    // Gives any late call time to arrive before checking that no line was sent.
    QTest::qWait(20);
    EXPECT_EQ(peer->lines.size(), at);
}

TEST_F(Presets, WarningNamesTheButton)
{
    ScreenPresetWarning warning(host.get());
    warning.setButton(4);
    EXPECT_EQ(warning.titleLabel()->text(), "WARNING");
    EXPECT_EQ(warning.textLabel()->text(), "There's no preset assigned for\nButton4");
    // The save dialog, never opened with a row, shows an empty quoted name.
    EXPECT_EQ(confirmSave->textLabel()->text(), "Do you want to create preset\n\"\"?");
}

} // namespace
