/*
 * Builds the pages of the system-settings branch from ScreenData rows. Each addEntry links a
 * caption to a child page or a pooled screen. Each addPropertyEntry binds a catalogued property to
 * a row and, when one is given, to the pooled editor that row opens. The network page adds its own
 * behaviour: it watches value updates to show or hide the static-address rows by the DHCP value,
 * and keeps their raw values while they are hidden. On save it checks that the shown addresses
 * share a subnet before asking the core to apply them. The settings page disables its
 * power-redundancy row once the variant manager reports a frame without a spare GPIO.
 */
#include "screens/SystemPages.hpp"

#include <array>

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Property.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/Games.hpp"
#include "screens/Glyphs.hpp"
#include "screens/InformationPages.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/Pool.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenSlider.hpp"
#include "screens/ScreenWarning.hpp"
#include "screens/ScreenWheelEditors.hpp"

ScreenSystemSettings::ScreenSystemSettings(QWidget* parent, Qx3Manager* qx3, VariantManager* variant)
    : ScreenData(parent, qx3), variant_(variant != nullptr ? variant : &VariantManager::instance())
{
    addEntry(QStringLiteral("Network"), new ScreenNetwork(parent, qx3));
    addEntry(QStringLiteral("RS-232"), new ScreenRs232(parent, qx3));
    addEntry(QStringLiteral("Time and Date"), new ScreenTimeAndDate(parent, qx3));
    // The slider is configured through string keys. With these values the brightness runs from 0
    // to 10 in steps of one, which gives eleven positions.
    DataLine* brightness = addPropertyEntry(QStringLiteral("Display Brightness"), &propLcdBrightness,
                                            Pool::sliderScreen, nullptr);
    brightness->setConfig(QStringLiteral("SmallIcon"), Glyph::text(Glyph::SunOutline));
    brightness->setConfig(QStringLiteral("BigIcon"), Glyph::text(Glyph::SunOutline));
    brightness->setConfig(QStringLiteral("MinValue"), QStringLiteral("0"));
    brightness->setConfig(QStringLiteral("MaxValue"), QStringLiteral("10"));
    brightness->setConfig(QStringLiteral("StepSize"), QStringLiteral("1"));
    addPropertyEntry(QStringLiteral("Buzzer"), &propBuzzerEnabled, Pool::chooseScreen, nullptr);
    // The row is kept so that variantIdentified can disable it later.
    powerLine_ = addEntry(QStringLiteral("Power redundancy"), new ScreenPowerSupplyState(parent, qx3));
    addEntry(QStringLiteral("Device Info"), new ScreenDeviceInfo(parent, qx3, variant_));
    addEntry(QStringLiteral("Enter Standby Mode"), Pool::enterStandbyScreen);
    addEntry(QStringLiteral("Restore Factory Defaults"), Pool::resetToFactoryDefaultsScreen);
    enableBack();
    // Connected after powerLine_ is assigned, because the slot dereferences it.
    connect(variant_, &VariantManager::variantIdentified, this, &ScreenSystemSettings::variantIdentified);
}

void ScreenSystemSettings::variantIdentified()
{
    const FrameDescriptor* frame = variant_->variant();
    // A null variant leaves the row alone, and this slot never re-enables a row it has disabled.
    if (frame != nullptr && !frame->hasSpareGpio()) {
        items().disableItem(powerLine_->group());
    }
}

// ---------------------------------------------------------------------------------------------

ScreenNetwork::ScreenNetwork(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    // One warning dialog is made per network page and reused for every save that fails the subnet
    // check.
    subnetWarning_ = new ScreenWarning(parent, false, true);
    addPropertyEntry(QStringLiteral("IP"), &propNetworkIpAddress, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("Subnet"), &propNetworkNetworkMask, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("Gateway"), &propNetworkGatewayAddress, nullptr, nullptr);
    dhcpLine_ =
        addPropertyEntry(QStringLiteral("DHCP"), &propNetworkDhcpEnabled, Pool::chooseScreen, nullptr);
    securityLine_ =
        addPropertyEntry(QStringLiteral("Security"), &propSecurityMode, Pool::chooseScreen, nullptr);
    staticIpLine_ = addPropertyEntry(QStringLiteral("Static IP"), &propNetworkStaticIpAddress,
                                     Pool::setIpScreen, nullptr);
    staticSubnetLine_ = addPropertyEntry(QStringLiteral("Static Subnet"), &propNetworkStaticNetworkMask,
                                         Pool::setIpScreen, nullptr);
    staticGatewayLine_ = addPropertyEntry(QStringLiteral("Static Gateway"), &propNetworkStaticGatewayAddress,
                                          Pool::setIpScreen, nullptr);
    addPropertyEntry(QStringLiteral("Link Status"), &propNetworkLinkStatus, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("MAC"), &propNetworkMacAddress, nullptr, nullptr);
    enableSave();
    enableBack();
}

uint32_t ScreenNetwork::addressOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return 0;
    }
    uint32_t address = 0;
    for (const QString& part : parts) {
        // Only one to three ASCII digits count. Anything else, such as the empty part in "1..2.3",
        // becomes -1 and fails the range check.
        bool digitsOnly = !part.isEmpty() && part.size() <= 3;
        for (QChar c : part) {
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }
        const int octet = digitsOnly ? part.toInt() : -1;
        if (octet < 0 || octet > 255) {
            return 0;
        }
        address = (address << 8) | static_cast<uint32_t>(octet);
    }
    return address;
}

bool ScreenNetwork::isOnText(const QString& text)
{
    // Compares case-insensitively against a fixed list. For example, "Enabled" lowers to "enabled"
    // and matches, while "1" or "off" give false.
    const QString lower = text.toLower();
    for (const char* on : {"true", "yes", "enable", "enabled", "on"}) {
        if (lower == QLatin1String(on)) {
            return true;
        }
    }
    return false;
}

QString ScreenNetwork::shownText(const DataLine* row) const
{
    // Reads the text of the row's first display label. A row without display labels reads as an
    // empty string, which addressOf turns into 0.
    return row->displayLabels().isEmpty() ? QString() : row->displayLabels().first()->text();
}

void ScreenNetwork::updateValue(const QString& key, const QString& value)
{
    // Runs the base update first, so the DHCP text read below reflects whatever that update did
    // with this key.
    ScreenData::updateValue(key, value);
    // Hidden rows' labels get nothing: keep their values for when DHCP goes off.
    const std::array<DataLine*, 3> staticRows = {staticIpLine_, staticSubnetLine_, staticGatewayLine_};
    // Rows are matched by property path. rawValue keeps the value in property form; it is turned
    // into text only when the row is shown again.
    for (DataLine* row : staticRows) {
        if (row->boundProperty() != nullptr && key == row->boundProperty()->path()) {
            row->rawValue = value;
        }
    }
    const QList<PropertyDisplayLabel*>& labels = dhcpLine_->displayLabels();
    // Only an update of the DHCP property itself rearranges the static rows; any other key stops
    // here.
    if (labels.isEmpty() || labels.first()->boundProperty() == nullptr ||
        key != labels.first()->boundProperty()->path()) {
        return;
    }
    const bool dhcpOn = isOnText(labels.first()->text());
    for (DataLine* row : staticRows) {
        if (dhcpOn) {
            items().disableItem(row->group());
            continue;
        }
        // The hidden state is read before enableItem, so only rows coming back from hiding have
        // their label refilled from the kept raw value. A row whose rawValue is still null keeps
        // whatever text it had.
        const bool wasHidden = row->captionLabel()->isHidden();
        items().enableItem(row->group(), false);
        if (wasHidden && !row->rawValue.isNull() && row->boundProperty() != nullptr) {
            row->displayLabels().first()->setText(row->boundProperty()->valueToText(row->rawValue));
        }
    }
}

void ScreenNetwork::savePressed()
{
    // What the page shows is what gets checked: the editors wrote the values already.
    const uint32_t ip = addressOf(shownText(staticIpLine_));
    const uint32_t mask = addressOf(shownText(staticSubnetLine_));
    const uint32_t gateway = addressOf(shownText(staticGatewayLine_));
    if (isOnText(shownText(dhcpLine_)) || ((ip ^ gateway) & mask) == 0) {
        call(methodNetworkApplySettings, QString());
        hideMe();
    } else {
        subnetWarning_->setText(QStringLiteral("Not on the same subnet!"));
        subnetWarning_->showMe();
    }
    // The security settings are applied on every save, whatever the subnet check decided.
    call(methodSecurityApplySettings, QString());
}

// ---------------------------------------------------------------------------------------------

ScreenRs232::ScreenRs232(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    addPropertyEntry(QStringLiteral("Control"), &propSerialEnabled, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Baud Rate"), &propSerialBaudrate, Pool::chooseScreen, nullptr);
    addPropertyEntry(QStringLiteral("Protocol"), &propSerialProtocol, Pool::chooseScreen, nullptr);
    enableBack();
}

// ---------------------------------------------------------------------------------------------

ScreenTimeAndDate::ScreenTimeAndDate(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    // The time and date rows bind the same property. Their display labels differ only in the
    // boolean passed to the constructor.
    addPropertyEntry(QStringLiteral("Time"), &propCurrentTime, Pool::setTimeScreen,
                     new PropertyDisplayLabelTimeAndDate(this, true));
    addPropertyEntry(QStringLiteral("Date"), &propCurrentTime, Pool::setDateScreen,
                     new PropertyDisplayLabelTimeAndDate(this, false));
    enableBack();
}

// ---------------------------------------------------------------------------------------------

ScreenDeviceInfo::ScreenDeviceInfo(QWidget* parent, Qx3Manager* qx3, VariantManager* variant)
    : ScreenData(parent, qx3)
{
    // Beside its long caption the serial would run under the scroll bar.
    putValueBelowCaption(
        addPropertyEntry(QStringLiteral("Frame Serial Number"), &propSerialNumber, nullptr, nullptr));
    // The variant is forwarded as given, so a null one here reaches ScreenHardwareInfo unchanged.
    addEntry(QStringLiteral("Hardware Versions"), new ScreenHardwareInfo(parent, qx3, variant));
    addEntry(QStringLiteral("Firmware Versions"), new ScreenFirmwareInfo(parent, qx3));
    // Two pooled game screens get rows with empty captions.
    addEntry(QString(), Pool::game);
    addEntry(QString(), Pool::game2);
    enableBack();
}

// ---------------------------------------------------------------------------------------------

ScreenPowerSupplyState::ScreenPowerSupplyState(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    // These rows are built by hand instead of through addPropertyEntry. Each gets a centred
    // power-supply state label bound to its property, and enableItem is called for each with true,
    // where the other pages pass false.
    for (const auto& [caption, property] :
         {std::pair{QStringLiteral("PSU1"), &propPsu1}, std::pair{QStringLiteral("PSU2"), &propPsu2}}) {
        DataLine* row = addEntry(caption, nullptr);
        auto* label = new PropertyDisplayLabelPowerSupplyState(parent);
        label->setBoundProperty(property);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        row->addDisplayLabel(label);
        items().enableItem(row->group(), true);
    }
    enableBack();
}
