/*
 * Builds the settings pages for input and output ports as fixed lists of choice rows, then shows
 * or hides rows by index once the port's type and board version are known. setPortId stores the
 * port id and builds the title from it. configure records the type and version and applies the row
 * rules; both pages do this through one range helper. Because the rules go by row index, the order
 * of the addPropertyEntry calls in each constructor must match the indices configure uses.
 */
#include "screens/VideoSettingsPages.hpp"

#include "core/PropertyCatalogue.hpp"
#include "screens/Pool.hpp"
#include "screens/ScreenChoose.hpp"

namespace {
// "/I12" gives "Port 12 Settings".
QString settingsTitle(const QString& portId)
{
    // Takes up to three characters from index 2, so "/I12" gives "12" and "/O1" gives "1". An id
    // of two characters or fewer gives an empty number.
    return QStringLiteral("Port ") + portId.mid(2, 3) + QStringLiteral(" Settings");
}

void showRange(ScreenData& page, int first, int last, bool shown)
{
    const QList<DataLine*>& rows = page.entries();
    // Indices past the last row are skipped, and a range with first greater than last does
    // nothing.
    for (int r = first; r <= last && r < rows.size(); ++r) {
        if (shown) {
            page.items().enableItem(rows[r]->group(), false);
        } else {
            page.items().disableItem(rows[r]->group());
        }
    }
}
} // namespace

ScreenInVideoSettings::ScreenInVideoSettings(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    // Row indices used by configure: 0–1 HDCP, 2–4 hotplug, 5 lane count, 6 bandwidth, 7 power, 8
    // test pattern, 9 conversion, 10 analog audio, 11 embedded audio.
    addPropertyEntry(QStringLiteral("HDCP"), &propInHdcpVersion, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("HDCP"), &propInHdcpVersionNo14, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Hotplug"), &propInEnableHpdAutoOff, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Hotplug"), &propInEnableHpd, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Hotplug"), &propInEnableHpdOnOff, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Max lane count"), &propInDpMaxLaneCount, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Max bandwidth"), &propInDpMaxLinkRate, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Power enable"), &propPortEnablePower, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Test pattern"), &propInTpgMode, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Conversion"), &propInConversion, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Audio source"), &propAnalogAudioMode, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Audio source"), &propInEmbeddedAudioMode, Pool::chooseScreen, nullptr);
    enableBack();
}

void ScreenInVideoSettings::setPortId(const QString& portId)
{
    ScreenData::setPortId(portId);
    portId_ = portId;
    setTitle(settingsTitle(portId));
}

void ScreenInVideoSettings::showRows(int first, int last, bool shown)
{
    showRange(*this, first, last, shown);
}

void ScreenInVideoSettings::configure(const QString& type, const QString& version)
{
    if (!type.isEmpty()) {
        type_ = type;
        // A type containing AUDIO shows row 10 and hides row 11; any other type does the reverse.
        const bool analog = type_.contains(QLatin1String("AUDIO"));
        showRows(10, 10, analog);
        showRows(11, 11, !analog);
    }
    // Without a version, the rows chosen by version stay as they were.
    if (version.isEmpty()) {
        return;
    }
    version_ = version;
    // A version that comes before the port's type is judged by the type stored before it.
    if (type_.contains(QLatin1String("HDMI"))) {
        // For HDMI, a V2 version shows rows 1 and 2 and any other version shows rows 0 and 3; rows
        // 4 to 9 are hidden either way. For DP, rows 0 and 5 to 9 are shown and rows 1 to 4 are
        // hidden.
        const bool v2 = version_.contains(QLatin1String("V2"));
        showRows(0, 0, !v2);
        showRows(1, 1, v2);
        showRows(2, 2, v2);
        showRows(3, 3, !v2);
        showRows(4, 9, false);
    } else if (type_.contains(QLatin1String("DP"))) {
        showRows(0, 0, true);
        showRows(1, 4, false);
        showRows(5, 9, true);
    }
}

ScreenOutVideoSettings::ScreenOutVideoSettings(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    // Row indices used by configure: 0–1 conversion, 2 signal type, 3 HDCP, 4 scrambling, 5 TMDS
    // clock rate, 6 power.
    addPropertyEntry(QStringLiteral("Conversion"), &propOutConversion422, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Conversion"), &propOutConversionSplit, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Signal Type"), &propOutForcedSignalType, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("HDCP"), &propOutHdcpMode, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Scrambling"), &propOutForcedScrambling, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("TMDS Clock Rate"), &propOutForcedTmdsClockRate, Pool::chooseScreen,
                     nullptr);
    addPropertyEntry(QStringLiteral("Power enable"), &propPortEnablePower, Pool::chooseScreen, nullptr);
    enableBack();
}

void ScreenOutVideoSettings::setPortId(const QString& portId)
{
    ScreenData::setPortId(portId);
    portId_ = portId;
    setTitle(settingsTitle(portId));
}

void ScreenOutVideoSettings::showRows(int first, int last, bool shown)
{
    showRange(*this, first, last, shown);
}

void ScreenOutVideoSettings::configure(const QString& type, const QString& version)
{
    // Unlike the input page, the type alone changes no rows here; every change waits for a
    // version.
    if (!type.isEmpty()) {
        type_ = type;
    }
    if (version.isEmpty()) {
        return;
    }
    version_ = version;
    // For HDMI, a V2 version shows row 0 and any other version shows row 1; rows 2 to 5 are shown
    // and the power row 6 is hidden. For DP, rows 0 to 5 are hidden and only row 6 is shown.
    if (type_.contains(QLatin1String("HDMI"))) {
        const bool v2 = version_.contains(QLatin1String("V2"));
        showRows(0, 0, v2);
        showRows(1, 1, !v2);
        showRows(2, 5, true);
        showRows(6, 6, false);
    } else if (type_.contains(QLatin1String("DP"))) {
        showRows(0, 5, false);
        showRows(6, 6, true);
    }
}
