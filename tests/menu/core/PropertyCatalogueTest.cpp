/*
 * Tests the property catalogue. Written display texts become the daemon's values, or a method
 * CALL, with the port id spliced into the path. Values without a pair are shown as themselves, and
 * choices keep their declared order. Entries that share a path must not misread one another's
 * values. The registry keeps the last entry registered for a shared path, and every entry has a
 * path and a unique name.
 */
#include "core/PropertyCatalogue.hpp"

#include <gtest/gtest.h>

#include <set>

#include "MenuTestSupport.hpp"

namespace {

// Connects first, so the written requests have a server to reach.
struct Catalogue : testing::Test {
    void SetUp() override { ASSERT_TRUE(peer.connect()); }
    ConnectedClient peer;
};

TEST_F(Catalogue, WritesLeaveAsTheDaemonsValues)
{
    RecordingSink sink(peer.client.get());
    struct Case {
        Qx3Property* property;
        QString portId;
        QString text;
    };
    const Case cases[] = {
        {&propOutForcedTmdsClockRate, "/O3", "Forced 1/40"},
        {&propOutEmbeddedAudioModeHdmi, "/O1", "HDMI and Analog"},
        {&propOutEmbeddedAudioModeDp, "/O1", "DP and Analog"},
        {&propOutForcedSignalType, "/O2", "HDMI"},
        {&propOutForcedSignalType, "/O2", "Auto"},
        {&propAnalogAudioVolumePercent, "/I2", "+1"},
    };
    for (const Case& testCase : cases) {
        // Sets the port for this one write and clears it afterwards, so later cases and tests see
        // the property without a port.
        testCase.property->setPortId(testCase.portId, false);
        // "/O3" lands between VIDEO and the node, and "Forced 1/40" is sent as ON. Both audio-mode
        // texts end up as HDMI+ANALOG. A volume step is a method, so it goes out as a CALL with
        // the text as its argument.
        sink.writeProperty(*testCase.property, testCase.text);
        testCase.property->setPortId(QString(), false);
    }
    EXPECT_EQ(peer.receivedLines(6),
              (QList<QByteArray>{
                  "0000#SET /MEDIA/PORTS/VIDEO/O3/SETTINGS.ForcedHdmi2TmdsClockRate=ON",
                  "0001#SET /MEDIA/PORTS/VIDEO/O1/EMBEDDEDAUDIO.AudioMode=HDMI+ANALOG",
                  "0002#SET /MEDIA/PORTS/VIDEO/O1/EMBEDDEDAUDIO.AudioMode=HDMI+ANALOG",
                  "0003#SET /MEDIA/PORTS/VIDEO/O2/SETTINGS.ForcedSignalType=HDMI",
                  "0004#SET /MEDIA/PORTS/VIDEO/O2/SETTINGS.ForcedSignalType=AUTO",
                  "0005#CALL /MEDIA/PORTS/VIDEO/I2/ANALOGAUDIO:stepVolumePercent(+1)",
              }));
}

TEST_F(Catalogue, ValuesWithoutAPairShowAsThemselvesAndChoicesKeepTheirOrder)
{
    // "5" has no display pair and is shown unchanged, while "3" has its own text.
    EXPECT_EQ(propInHdcpVersion.valueToText("5"), "5");
    EXPECT_EQ(propInHdcpVersion.valueToText("3"), "High Value mode");
    EXPECT_EQ(propSerialBaudrate.choices(), (QStringList{"9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(propSerialProtocol.choices(), (QStringList{"QX2", "P#2", "QX3"}));
    EXPECT_EQ(propLcdBrightness.methodPath(), "/SYS/CECU/LCD:changeBrightness");
    // arg places the preset name into the node path before the method name.
    EXPECT_EQ(methodLoadPreset.arg("Stage"), "/MEDIA/PRESET/Stage:load");
}

// A SET converts its value twice (the entry's own vocabulary, then the registry's entry for the
// path). That is harmless only while no value of one vocabulary is a display text of another
// entry of the same path, which would turn it into that entry's value.
TEST_F(Catalogue, NoSharedPathValueIsAnotherVocabularysText)
{
    const auto& entries = catalogueEntries();
    for (const CatalogueEntry& entry : entries) {
        for (const CatalogueEntry& other : entries) {
            // Compares only distinct entries that share one path, which are the entries a SET
            // could route through the wrong vocabulary.
            if (entry.property == other.property || entry.property->path() != other.property->path()) {
                continue;
            }
            for (const QString& text : entry.property->choices()) {
                const QString value = entry.property->textToValue(text);
                // A choice whose value equals its text cannot be misread, so it is skipped.
                if (value == text) {
                    continue;
                }
                // Converting the value a second time through the other entry must leave it
                // unchanged.
                EXPECT_EQ(other.property->textToValue(value), value)
                    << entry.name << " writes " << value.toStdString() << ", a text of " << other.name;
            }
        }
    }
}

TEST_F(Catalogue, SharedPiecesAreHeldByTheLastEntry)
{
    const auto registered = [](const QString& path) { return propertyRegistry().at(path); };
    // Each of these paths is shared by several entries, and the registry holds the one registered
    // last.
    EXPECT_EQ(registered("/MEDIA/PORTS/VIDEO/SETTINGS.Conversion"), &propInConversion);
    EXPECT_EQ(registered("/MEDIA/PORTS/VIDEO/SETTINGS.HdcpVersion"), &propInHdcpVersionNo14);
    EXPECT_EQ(registered("/MEDIA/PORTS/VIDEO/SETTINGS.EnableHPD"), &propInEnableHpdOnOff);
    EXPECT_EQ(registered("/MEDIA/PORTS/VIDEO/EMBEDDEDAUDIO.AudioMode"), &propOutEmbeddedAudioModeDp);
    std::set<QString> names;
    for (const CatalogueEntry& entry : catalogueEntries()) {
        EXPECT_TRUE(entry.property->hasPath()) << entry.name;
        // insert returns false in .second for a name already present, so a duplicate entry name
        // fails here.
        EXPECT_TRUE(names.insert(QString::fromLatin1(entry.name)).second) << entry.name;
    }
}

} // namespace
