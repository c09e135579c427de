/*
 * Builds the audio pages from rows bound to catalogue properties; each row opens the pool's slider
 * or choice screen, or only shows its value when it has no target. The input and output pages
 * share the volume and balance rows through the two free functions, which set the slider's range
 * and captions with configuration keys. The output page also watches the port's property set: when
 * the port type arrives through updateValue, configure shows one of its two Audio Mode rows and
 * hides the other.
 */
#include "screens/AudioPages.hpp"

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Property.hpp"
#include "screens/Glyphs.hpp"
#include "screens/Pool.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenSlider.hpp"

namespace {
void setVolumeIcons(DataLine* row)
{
    row->setConfig(QStringLiteral("SmallIcon"), Glyph::text(Glyph::VolumeDown));
    row->setConfig(QStringLiteral("BigIcon"), Glyph::text(Glyph::VolumeUp));
}

// A shown row rejoins the cursor's walk as a selectable row (enableItem with displayOnly false); a
// hidden row leaves the display and the cursor skips it.
void showRow(ScreenData& page, int r, bool shown)
{
    DataLine* row = page.entries().at(r);
    if (shown) {
        page.items().enableItem(row->group(), false);
    } else {
        page.items().disableItem(row->group());
    }
}
} // namespace

DataLine* addAnalogVolumeRow(ScreenData& page)
{
    // The slider works on the percentage, 0 to 100 in steps of 10, and names VolumedB as a second
    // property to show beside it.
    DataLine* row = page.addPropertyEntry(
        QStringLiteral("Analog Volume"), &propAnalogAudioVolumePercent, Pool::sliderScreen,
        new PropertyDisplayLabelNumericValue(&page, true, QStringLiteral("%")));
    // The dB beside the percentage: the core changes the two together.
    auto* decibels = new PropertyDisplayLabelNumericValue(&page, true, QStringLiteral("dB"));
    decibels->setBoundProperty(&propAnalogAudioVolumedB);
    row->addDisplayLabel(decibels);
    setVolumeIcons(row);
    row->setConfig(QStringLiteral("MinValue"), QStringLiteral("0"));
    row->setConfig(QStringLiteral("MaxValue"), QStringLiteral("100"));
    row->setConfig(QStringLiteral("StepSize"), QStringLiteral("10"));
    row->setConfig(QStringLiteral("MiddleCaption"), QStringLiteral("%"));
    row->setConfig(QStringLiteral("SecondaryPropName"), QStringLiteral("VolumedB"));
    row->setConfig(QStringLiteral("SecondaryPropCaption"), QStringLiteral("dB"));
    return row;
}

DataLine* addAnalogBalanceRow(ScreenData& page)
{
    // Balance runs from -100 to 100 in steps of 10, with L and R as the end icons instead of the
    // volume glyphs.
    DataLine* row = page.addPropertyEntry(QStringLiteral("Analog Balance"), &propAnalogAudioBalance,
                                          Pool::sliderScreen, nullptr);
    row->setConfig(QStringLiteral("SmallIcon"), QStringLiteral("L"));
    row->setConfig(QStringLiteral("BigIcon"), QStringLiteral("R"));
    row->setConfig(QStringLiteral("MinValue"), QStringLiteral("-100"));
    row->setConfig(QStringLiteral("MaxValue"), QStringLiteral("100"));
    row->setConfig(QStringLiteral("StepSize"), QStringLiteral("10"));
    row->setConfig(QStringLiteral("IconSizeSame"), QString());
    row->setConfig(QStringLiteral("AxisFontSize"), QStringLiteral("14"));
    row->setConfig(QStringLiteral("GrowFromZero"), QString());
    row->setConfig(QStringLiteral("MiddleCaption"), QStringLiteral("%"));
    return row;
}

ScreenInAudio::ScreenInAudio(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    addPropertyEntry(QStringLiteral("Audio source"), &propAnalogAudioMode, Pool::chooseScreen, nullptr);
    // Gain runs from -12 to 35 dB in single steps.
    DataLine* gain = addPropertyEntry(QStringLiteral("Analog Gain"), &propAnalogAudioGain, Pool::sliderScreen,
                                      new PropertyDisplayLabelNumericValue(this, true, QStringLiteral("dB")));
    setVolumeIcons(gain);
    gain->setConfig(QStringLiteral("MinValue"), QStringLiteral("-12"));
    gain->setConfig(QStringLiteral("MaxValue"), QStringLiteral("35"));
    gain->setConfig(QStringLiteral("StepSize"), QStringLiteral("1"));
    gain->setConfig(QStringLiteral("IconSizeSame"), QString());
    gain->setConfig(QStringLiteral("MiddleCaption"), QStringLiteral("dB"));
    addAnalogVolumeRow(*this);
    addAnalogBalanceRow(*this);
    enableBack();
}

ScreenOutAudio::ScreenOutAudio(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    // The order of these rows matters: configure addresses the HDMI mode row as entry 2 and the DP
    // mode row as entry 3.
    addPropertyEntry(QStringLiteral("Audio Present"), &propPortEmbeddedAudioSignalPresent, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("Audio Type"), &propPortEmbeddedAudioType, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("Audio Mode"), &propOutEmbeddedAudioModeHdmi, Pool::chooseScreen,
                     nullptr);
    addPropertyEntry(QStringLiteral("Audio Mode"), &propOutEmbeddedAudioModeDp, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Analog Mute"), &propAnalogAudioMute, Pool::chooseScreen, nullptr);
    addAnalogVolumeRow(*this);
    addAnalogBalanceRow(*this);
    enableBack();
    addWatchedProperty(&propPortAll);
}

void ScreenOutAudio::setPortId(const QString& portId)
{
    ScreenData::setPortId(portId);
    // The watched port property follows the page to the new port, so the type and version it
    // reports belong to the port shown.
    propPortAll.setPortId(portId, false);
}

void ScreenOutAudio::updateValue(const QString& key, const QString& value)
{
    // The base class handles the value first. A key containing PortType or PortVersion then also
    // reconfigures the page, passing an empty string for the other part so that part stays
    // unchanged.
    ScreenData::updateValue(key, value);
    if (key.contains(QLatin1String("PortType"))) {
        configure(value, QString());
    } else if (key.contains(QLatin1String("PortVersion"))) {
        configure(QString(), value);
    }
}

void ScreenOutAudio::configure(const QString& type, const QString& version)
{
    if (!type.isEmpty()) {
        type_ = type;
        // A type of exactly AUDIO hides both mode rows. Any other type containing AUDIO shows the
        // HDMI row if it also contains HDMI, and the DP row otherwise; a type such as HDMI_AUDIO
        // shows row 2 and hides row 3. A type without AUDIO is stored but leaves the rows as they
        // were.
        if (type_ == QLatin1String("AUDIO")) {
            showRow(*this, 2, false);
            showRow(*this, 3, false);
        } else if (type_.contains(QLatin1String("AUDIO"))) {
            const bool hdmi = type_.contains(QLatin1String("HDMI"));
            showRow(*this, 2, hdmi);
            showRow(*this, 3, !hdmi);
        }
    }
    if (!version.isEmpty()) {
        // The version is only stored for the version() getter; no row depends on it.
        version_ = version;
    }
}
