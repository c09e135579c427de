/*
 * Tests Qx3Property, which joins a prefix, a port id and a suffix into a path and registers itself
 * under that path in propertyRegistry. That registry lets Qx3Manager::textToValueOf translate a
 * text through the value-text map of whichever property holds the path. One property holds each
 * path: a later registration replaces an earlier one, and moving or destroying a property removes
 * its key. A write turns a display text into one CALL or SET line.
 */
#include "core/Qx3Property.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "MenuTestSupport.hpp"
#include "QtEventLoop.hpp"
#include "core/Qx3Manager.hpp"

namespace {

// Looks up the registry, giving null when no property holds the path.
Qx3Property* registered(const QString& path)
{
    const auto entry = propertyRegistry().find(path);
    return entry == propertyRegistry().end() ? nullptr : entry->second;
}

TEST(Qx3Property, PiecesJoinWithThePortId)
{
    struct Case {
        QString prefix;
        QString suffix;
        QString portId;
        QString path;
    };
    // The port id goes between prefix and suffix. An empty port id joins them directly, and an
    // empty prefix or suffix drops out.
    const Case cases[] = {
        {"/T/PORTS/VIDEO", "/SETTINGS.HdcpMode", "/O2", "/T/PORTS/VIDEO/O2/SETTINGS.HdcpMode"},
        {"/T/PORTS/VIDEO", "/SETTINGS.HdcpMode", "", "/T/PORTS/VIDEO/SETTINGS.HdcpMode"},
        {"", ".MonitorName", "/T/U/U5", "/T/U/U5.MonitorName"},
        {"/T", "", "/F", "/T/F"},
    };
    for (const Case& testCase : cases) {
        Qx3Property property;
        property.setPath(testCase.prefix, testCase.suffix);
        property.setPortId(testCase.portId, false);
        EXPECT_EQ(property.path(), testCase.path);
        EXPECT_EQ(registered(testCase.path), &property);
    }
    Qx3Property none;
    EXPECT_EQ(none.path(), "");
    EXPECT_FALSE(none.hasPath());
}

TEST(Qx3Property, TheRegistryFollowsThePathAndTheLastRegisteredWins)
{
    Qx3Property power;
    power.setPath("/T/PORTS", "/SETTINGS.EnablePower");
    power.addValueText("true", "Enable");
    EXPECT_EQ(Qx3Manager::textToValueOf("/T/PORTS/SETTINGS.EnablePower", "Enable"), "true");
    // Moving to /I4 unregisters the old path and registers the new one. A path nobody holds, like
    // the I5 one, returns the text unchanged.
    power.setPortId("/I4", false);
    EXPECT_EQ(registered("/T/PORTS/SETTINGS.EnablePower"), nullptr);
    EXPECT_EQ(Qx3Manager::textToValueOf("/T/PORTS/I4/SETTINGS.EnablePower", "Enable"), "true");
    EXPECT_EQ(Qx3Manager::textToValueOf("/T/PORTS/I5/SETTINGS.EnablePower", "Enable"), "Enable");

    Qx3Property first;
    Qx3Property second;
    first.setPath("/T/SHARED", ".Mode");
    first.addValueText("A", "Alpha");
    second.setPath("/T/SHARED", ".Mode");
    second.addValueText("B", "Alpha");
    // second registered last, so its map answers for the shared path.
    EXPECT_EQ(Qx3Manager::textToValueOf("/T/SHARED.Mode", "Alpha"), "B");
    // Moving either away unregisters the shared path for both.
    first.setPortId("/X", false);
    EXPECT_EQ(registered("/T/SHARED.Mode"), nullptr);
    EXPECT_EQ(Qx3Manager::textToValueOf("/T/SHARED.Mode", "Alpha"), "Alpha");
}

TEST(Qx3Property, AnEndingPropertyLeavesOnlyItsOwnEntry)
{
    auto gone = std::make_unique<Qx3Property>();
    gone->setPath("/T/END.x");
    gone.reset();
    EXPECT_EQ(registered("/T/END.x"), nullptr);
    EXPECT_EQ(Qx3Manager::textToValueOf("/T/END.x", "v"), "v");

    Qx3Property stays;
    auto older = std::make_unique<Qx3Property>();
    older->setPath("/T/END.y");
    stays.setPath("/T/END.y");
    older.reset();
    // stays took the key after older, so destroying older leaves the entry pointing at stays.
    EXPECT_EQ(registered("/T/END.y"), &stays);
}

TEST(Qx3Property, ACopyCarriesTheFieldsButIsNotRegisteredUntilItMoves)
{
    Qx3Property original;
    original.setPath("/T/COPY", ".x");
    original.setMethodPath("/T/COPY", ":step");
    original.addValueText("1", "One");
    original.setPortId("/I1", true);
    {
        Qx3Property copy(original);
        EXPECT_EQ(copy.path(), "/T/COPY/I1.x");
        EXPECT_EQ(copy.methodPath(), "/T/COPY/I1:step");
        EXPECT_TRUE(copy.hasFixedPortId());
        EXPECT_EQ(copy.valueToText("1"), "One");
        // The copy has the original's fields but no entry: the registry still points at the
        // original.
        EXPECT_EQ(registered("/T/COPY/I1.x"), &original);
        // Moving takes the key it left with it, whoever held it.
        copy.setPortId("/I2", false);
        EXPECT_EQ(registered("/T/COPY/I2.x"), &copy);
        EXPECT_EQ(registered("/T/COPY/I1.x"), nullptr);
    }
    EXPECT_EQ(registered("/T/COPY/I2.x"), nullptr) << "the copy took its entry with it";
}

TEST(Qx3Property, MapsPassUnknownTextsAndKeepEveryChoice)
{
    Qx3Property property;
    property.addValueText("true", "Enabled");
    property.addValueText("false", "Disabled");
    property.addChoice("HBR2");
    property.addValueText("false", "Disabled");
    // textToValue maps a text to its value and passes unknown texts unchanged; valueToText does
    // the reverse. A choice maps to itself, and choices() keeps every text in order, duplicates
    // included.
    EXPECT_EQ(property.textToValue("Disabled"), "false");
    EXPECT_EQ(property.textToValue("false"), "false");
    EXPECT_EQ(property.valueToText("1"), "1");
    EXPECT_EQ(property.textToValue("HBR2"), "HBR2");
    EXPECT_EQ(property.valueToText("HBR2"), "HBR2");
    EXPECT_EQ(property.choices(), (QStringList{"Enabled", "Disabled", "HBR2", "Disabled"}));
}

TEST(Qx3Property, AWriteIsOneCallOrOneSet)
{
    ConnectedClient peer;
    ASSERT_TRUE(peer.connect());
    RecordingSink sink(peer.client.get());
    Qx3Property both;
    both.setPath("/T/W", ".Volume");
    both.setMethodPath("/T/W", ":stepVolume");
    both.setPortId("/I2", false);
    Qx3Property elsewhere;
    elsewhere.setPath("/T/W.Read");
    elsewhere.setWritePath("/T/W.Write");
    elsewhere.addValueText("1", "On");
    Qx3Property plain;
    plain.setPath("/T/W.Plain");
    plain.addValueText("ON", "Forced On");
    Qx3Property nothing;
    // both has a method path, so its write is a CALL with the text as argument. elsewhere writes
    // SET at its write path with On mapped to 1. plain maps Forced On to ON at its own path.
    // nothing has no path and writes no line, so only three lines follow, with signatures 0000 to
    // 0002.
    sink.writeProperty(both, "+1");
    sink.writeProperty(elsewhere, "On");
    sink.writeProperty(plain, "Forced On");
    sink.writeProperty(nothing, "x");
    EXPECT_EQ(peer.receivedLines(3), (QList<QByteArray>{"0000#CALL /T/W/I2:stepVolume(+1)",
                                                        "0001#SET /T/W.Write=1", "0002#SET /T/W.Plain=ON"}));
}

} // namespace
