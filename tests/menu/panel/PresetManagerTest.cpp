/*
 * Tests the preset manager against a connected test client. Until the frame is identified through
 * the variant manager, the manager has no buttons and sends nothing. After identify() it asks for
 * the preset node, tracks presets and button assignments from node and value notifications, and
 * turns create and load requests into CALL lines. presetLines() waits on the server's received
 * lines and keeps those naming PRESET. Member order matters: the variant manager is built on the
 * client before the preset manager that is handed it.
 */
#include "core/PresetManager.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "MenuTestSupport.hpp"
#include "QtEventLoop.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

struct Presets : testing::Test {
    // An ASSERT in SetUp ends the test before its body when the peer cannot connect.
    void SetUp() override { ASSERT_TRUE(peer.connect()); }
    void identify(unsigned row)
    {
        // value() throws std::bad_optional_access when the row's descriptor has no part number, so
        // identify() needs a row that has one.
        variant.onValue("/.PartNumber", QString::number(frameDescriptorOfRow(row)->partNumber.value()));
        // Every add-on version entry gets the same version string, so no entry is left unknown
        // when the variant decides the frame.
        for (int entry = VariantManager::firstVersionEntry; entry <= VariantManager::lastVersionEntry;
             ++entry) {
            variant.onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry), "V21_1");
        }
    }
    // The preset manager's lines among the client's (the variant asks for the boards' versions).
    QList<QByteArray> presetLines(int count)
    {
        QList<QByteArray> lines;
        // Each pump rebuilds the list from the whole received list, since lines arrive
        // asynchronously. pumpUntil's result is not checked, so on a timeout the shorter list
        // comes back and the caller's comparison fails.
        pumpUntil([&] {
            lines.clear();
            for (const QByteArray& line : peer.server.received) {
                if (line.contains("PRESET")) {
                    // Keeps the text after the first '#'. A line with no '#' gives indexOf -1, so
                    // mid(0) keeps it whole.
                    lines << line.mid(line.indexOf('#') + 1);
                }
            }
            return lines.size() >= count;
        });
        return lines;
    }
    ConnectedClient peer;
    VariantManager variant{peer.client.get()};
    // Members are built in declaration order, so peer and variant already exist when this
    // constructor runs.
    PresetManager presets{peer.client.get(), &variant};
};

TEST_F(Presets, BeforeTheFrameIsKnownNoButtonExists)
{
    // Before identify(), the button count is 0, so every button number is out of range. The
    // notification, the create and the load are all dropped, and no line reaches the server.
    presets.onChange("/MEDIA/PRESET.Button2AssignedPreset", "Evening");
    presets.createPresetByButtonNum(1);
    presets.loadPresetByButtonNum(1);
    EXPECT_EQ(presets.buttonCount(), 0);
    EXPECT_EQ(presets.presetForButton(2), "");
    EXPECT_EQ(presets.buttonForPreset("Evening"), 0);
    EXPECT_FALSE(presets.isButtonAssigned(2));
    EXPECT_TRUE(peer.server.received.isEmpty());
}

TEST_F(Presets, FollowsTheDaemonsPresetsAndButtonsAndSendsTheCalls)
{
    QSignalSpy added(&presets, &PresetManager::onPresetAdded);
    QSignalSpy removed(&presets, &PresetManager::onPresetRemoved);
    QSignalSpy assigned(&presets, &PresetManager::onPresetAssignedButtonChange);
    identify(1);
    // Row 1's frame has eight buttons, which makes 1..8 the valid numbers below.
    ASSERT_EQ(presets.buttonCount(), 8);
    // Identification alone triggers these three requests, in this order.
    EXPECT_EQ(presetLines(3),
              (QList<QByteArray>{"GET /MEDIA/PRESET.*", "OPEN /MEDIA/PRESET", "GET /MEDIA/PRESET"}));

    presets.onNode("/MEDIA/PRESET/Morning");
    presets.onNodeAdded("/MEDIA/PRESET", QStringLiteral("Bühne"));
    // onNode and onNodeAdded each add one preset, so added ends at 2. Button 12 is beyond the
    // eight buttons and ".Name" carries no button number, so only buttons 1 and 2 emit an
    // assignment.
    presets.onValue("/MEDIA/PRESET.Button1AssignedPreset", "Morning");
    presets.onChange("/MEDIA/PRESET.Button2AssignedPreset", "Evening");
    presets.onChange("/MEDIA/PRESET.Button12AssignedPreset", "Far");
    presets.onChange("/MEDIA/PRESET.Name", "x");
    EXPECT_EQ(added.size(), 2);
    ASSERT_EQ(assigned.size(), 2) << "buttons beyond the frame's and keys without a number are ignored";
    EXPECT_EQ(assigned.at(1).at(0).toInt(), 2);
    EXPECT_EQ(assigned.at(1).at(1).toString(), "Evening");
    EXPECT_TRUE(presets.isButtonAssigned(1));
    // The assignment is stored, but a button reads as assigned only once its preset also exists.
    EXPECT_FALSE(presets.isButtonAssigned(2)) << "no preset Evening yet";
    presets.onNodeAdded("/MEDIA/PRESET", "Evening");
    EXPECT_TRUE(presets.isButtonAssigned(2));
    EXPECT_EQ(presets.buttonForPreset("Evening"), 2);

    // Outside 1..8 nothing; a button of the frame without a name sends the load with an empty
    // name (the daemon refuses it).
    presets.createPresetByButtonNum(9);
    presets.createPresetByButtonNum(0);
    presets.loadPresetByButtonNum(0);
    presets.loadPresetByButtonNum(9);
    // Button 5 has no assignment, so this sends the empty-name load that is the first expected
    // CALL.
    presets.loadPresetByButtonNum(5);
    presets.createPresetByButtonNum(3);
    presets.loadPresetByButtonNum(2);
    presets.loadPresetByName(QStringLiteral("Bühne"));
    presets.createPresetByName("Late");
    // mid(3) skips the three identification lines. The calls for 0 and 9 add nothing, leaving five
    // CALLs in call order, with the non-ASCII name sent as UTF-8.
    EXPECT_EQ(presetLines(8).mid(3),
              (QList<QByteArray>{"CALL /MEDIA/PRESET/:load()()",
                                 "CALL /MEDIA/PRESET:createButtonAssignedPreset(3,VIDEO)",
                                 "CALL /MEDIA/PRESET/Evening:load()()",
                                 QStringLiteral("CALL /MEDIA/PRESET/Bühne:load()()").toUtf8(),
                                 "CALL /MEDIA/PRESET:create(Late,VIDEO)"}));

    // Button 1 keeps its assignment but loses its preset, so it reads unassigned. This is the
    // first of the three removals counted below.
    presets.onNodeRemoved("/MEDIA/PRESET", "Morning");
    EXPECT_FALSE(presets.isButtonAssigned(1));
    // On the disconnection each preset is announced gone while the set still holds them all.
    QStringList stillKnown;
    // Connected after the spy, this records a removal only while both remaining presets are still
    // held. That shows each signal goes out before the set is emptied.
    QObject::connect(&presets, &PresetManager::onPresetRemoved, &presets, [&](const QString& name) {
        if (presets.hasPreset("Evening") && presets.hasPreset(QStringLiteral("Bühne"))) {
            stillKnown << name;
        }
    });
    presets.connectionStateChanged(false);
    EXPECT_EQ(removed.size(), 3) << "Morning, then Bühne and Evening on the disconnection";
    stillKnown.sort();
    EXPECT_EQ(stillKnown, QStringList({QStringLiteral("Bühne"), "Evening"}));
    EXPECT_FALSE(presets.hasPreset("Evening") || presets.hasPreset(QStringLiteral("Bühne")));
    EXPECT_EQ(presets.presetForButton(2), "Evening") << "the assignments stay";
}

} // namespace
