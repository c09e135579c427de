/*
 * Defines the menu's daemon properties as global Qx3Property objects, along with the method-path
 * strings and a few fixed path pieces. The globals start out default-constructed.
 * initPropertyCatalogue gives each one its path and, for enumerated properties, raw values with
 * display labels or bare choices, so it has to run before anything reads them. catalogueEntries
 * pairs every global with its own variable name in one static array built on the first call.
 * Several globals name the same daemon property but carry different value sets.
 */
#include "core/PropertyCatalogue.hpp"

// Each property below gets its path only in initPropertyCatalogue and appears once in
// catalogueEntries under its variable name. Adding a property means adding the global, its entry,
// its setup and one to the array size.
Qx3Property propNetworkDhcpEnabled;
// The Static* properties and the plain IpAddress, NetworkMask and GatewayAddress are separate
// property names on the same /MANAGEMENT/NETWORK node.
Qx3Property propNetworkStaticIpAddress;
Qx3Property propNetworkStaticNetworkMask;
Qx3Property propNetworkStaticGatewayAddress;
Qx3Property propNetworkIpAddress;
Qx3Property propNetworkNetworkMask;
Qx3Property propNetworkGatewayAddress;
Qx3Property propNetworkMacAddress;
Qx3Property propNetworkLinkStatus;
Qx3Property propSecurityMode;
Qx3Property propSerialEnabled;
Qx3Property propSerialBaudrate;
Qx3Property propSerialProtocol;
Qx3Property propCurrentTime;
Qx3Property propLcdBrightness;
Qx3Property propLcdMessage;
Qx3Property propBuzzerEnabled;
Qx3Property propSerialNumber;
Qx3Property propPartNumber;
Qx3Property propUidHwVersion;
Qx3Property propUidAddonHwVersion0;
Qx3Property propUidAddonHwVersion1;
// FirmwareVersion is separate from the ten numbered AdditionalFirmwareVersion properties, which
// run from 1 to 10 with no 0.
Qx3Property propUidFirmwareVersion;
Qx3Property propUidAdditionalFirmwareVersion1;
Qx3Property propUidAdditionalFirmwareVersion2;
Qx3Property propUidAdditionalFirmwareVersion3;
Qx3Property propUidAdditionalFirmwareVersion4;
Qx3Property propUidAdditionalFirmwareVersion5;
Qx3Property propUidAdditionalFirmwareVersion6;
Qx3Property propUidAdditionalFirmwareVersion7;
Qx3Property propUidAdditionalFirmwareVersion8;
Qx3Property propUidAdditionalFirmwareVersion9;
Qx3Property propUidAdditionalFirmwareVersion10;
Qx3Property propPsu1;
Qx3Property propPsu2;
// From here to the analog audio balance, every path is given in the two-part form with
// /MEDIA/PORTS/VIDEO as its first part.
Qx3Property propPortAll;
Qx3Property propPortStatusAll;
Qx3Property propPortEmbeddedAudioAll;
Qx3Property propPortEmbeddedAudioSignalPresent;
Qx3Property propPortEmbeddedAudioType;
Qx3Property propOutConversionSplit;
Qx3Property propOutConversion422;
Qx3Property propOutForcedSignalType;
Qx3Property propInHdcpVersion;
Qx3Property propInHdcpVersionNo14;
Qx3Property propInEnableHpd;
Qx3Property propInEnableHpdAutoOff;
Qx3Property propInEnableHpdOnOff;
Qx3Property propInDpMaxLaneCount;
Qx3Property propInDpMaxLinkRate;
Qx3Property propPortEnablePower;
Qx3Property propInTpgMode;
Qx3Property propInConversion;
Qx3Property propAnalogAudioMode;
Qx3Property propInEmbeddedAudioMode;
Qx3Property propAnalogAudioGain;
Qx3Property propOutForcedScrambling;
Qx3Property propOutForcedTmdsClockRate;
Qx3Property propOutHdcpMode;
Qx3Property propOutEmbeddedAudioModeHdmi;
Qx3Property propOutEmbeddedAudioModeDp;
Qx3Property propAnalogAudioMute;
Qx3Property propAnalogAudioVolumePercent;
Qx3Property propAnalogAudioVolumedB;
Qx3Property propAnalogAudioBalance;
Qx3Property propUptime;
// Of the EDID entries, the slot has only a first path part, and the three detail properties have
// only a second part.
Qx3Property propEdidSlot;
Qx3Property propEdidPreferredResolution;
Qx3Property propEdidMonitorName;
Qx3Property propEdidAudioInfo;
// The board temperature and the twelve voltages (indexes 0 to 11) use the two-part form under
// /SYS. The three HSMB temperatures after them use full single-part paths.
Qx3Property propBoardTemperature0;
Qx3Property propBoardVoltage0_5V0;
Qx3Property propBoardVoltage1_5V0;
Qx3Property propBoardVoltage2_3V3;
Qx3Property propBoardVoltage3_1V3;
Qx3Property propBoardVoltage4_1V0;
Qx3Property propBoardVoltage5_3V3;
Qx3Property propBoardVoltage6_1V2;
Qx3Property propBoardVoltage7_1V1;
Qx3Property propBoardVoltage8_1V5;
Qx3Property propBoardVoltage9_2V5;
Qx3Property propBoardVoltage10_3V3;
Qx3Property propBoardVoltage11_3V3;
Qx3Property propHsmbTemperature0;
Qx3Property propHsmbTemperature1;
Qx3Property propHsmbTemperature2;
Qx3Property propXpSourcePortStatus;
Qx3Property propXpDestinationPortStatus;
Qx3Property propXpDestinationConnectionStatus;
Qx3Property propLcdControlLock;
Qx3Property propLcdAutoTake;
Qx3Property propPowerOperation;
Qx3Property propBootloaderStatus;
Qx3Property propBootloaderProgress;

// Method paths put a colon before the method name where property paths put a dot. All are complete
// paths except the two preset ones that hold %1.
const QString methodNetworkApplySettings = QStringLiteral("/MANAGEMENT/NETWORK:applySettings");
const QString methodFactoryDefaults = QStringLiteral("/SYS:factoryDefaults");
const QString methodStandby = QStringLiteral("/MANAGEMENT/POWER:standby");
const QString methodEdidSwitch = QStringLiteral("/EDID:switch");
const QString methodEdidSwitchAll = QStringLiteral("/EDID:switchAll");
const QString methodEdidCopy = QStringLiteral("/EDID:copy");
const QString methodXpConnect = QStringLiteral("/MEDIA/XP/VIDEO:connect");
const QString methodXpLockDestination = QStringLiteral("/MEDIA/XP/VIDEO:lockDestination");
const QString methodXpUnlockDestination = QStringLiteral("/MEDIA/XP/VIDEO:unlockDestination");
const QString methodWakeUp = QStringLiteral("/MANAGEMENT/POWER:wakeUp");
// This is the same string that PresetManager::createPresetByButtonNum builds from rootPath; that
// method composes its own copy rather than reading this constant.
const QString methodCreateButtonAssignedPreset = QStringLiteral("/MEDIA/PRESET:createButtonAssignedPreset");
// PresetManager::createPresetByName likewise builds this path from rootPath plus ":create" instead
// of using this constant.
const QString methodCreatePreset = QStringLiteral("/MEDIA/PRESET:create");
// %1 is filled with QString::arg, so methodLoadPreset.arg("Show") gives "/MEDIA/PRESET/Show:load".
// This has no "()", unlike the string PresetManager::loadPresetByName sends.
const QString methodLoadPreset = QStringLiteral("/MEDIA/PRESET/%1:load");
// Filled the same way, so arg("Show") gives "/MEDIA/PRESET/Show:save".
const QString methodSavePreset = QStringLiteral("/MEDIA/PRESET/%1:save");
const QString methodSecurityApplySettings = QStringLiteral("/MANAGEMENT/NETWORK/SECURITY:applySettings");

// Holds exactly four entries: index 0 is /PORT1 and index 3 is /PORT4. operator[] on std::array
// does no bounds check, so any index derived from a port count has to stay within 0 to 3.
const std::array<QString, 4> boardPortIds = {QStringLiteral("/PORT1"), QStringLiteral("/PORT2"),
                                             QStringLiteral("/PORT3"), QStringLiteral("/PORT4")};
// Each of the four EDID prefixes is a slash followed by one capital letter.
const QString edidFactoryPrefix = QStringLiteral("/F");
const QString edidDynamicPrefix = QStringLiteral("/D");
const QString edidUserPrefix = QStringLiteral("/U");
const QString edidEmulatedPrefix = QStringLiteral("/E");

// Built once on the first call, since a function-local static is initialized only once even if
// several threads make the first call together. The same object is returned by reference for the
// rest of the program. The size has to match the initializer count: too few initializers still
// compile but leave the trailing entries value-initialized, while too many fail to compile.
const std::array<CatalogueEntry, 94>& catalogueEntries()
{
    // Each pair is the variable's name as a string literal plus that variable's address, listed in
    // declaration order. Nothing in the code checks that a literal matches the variable beside it.
    static const std::array<CatalogueEntry, 94> entries = {{
        {"propNetworkDhcpEnabled", &propNetworkDhcpEnabled},
        {"propNetworkStaticIpAddress", &propNetworkStaticIpAddress},
        {"propNetworkStaticNetworkMask", &propNetworkStaticNetworkMask},
        {"propNetworkStaticGatewayAddress", &propNetworkStaticGatewayAddress},
        {"propNetworkIpAddress", &propNetworkIpAddress},
        {"propNetworkNetworkMask", &propNetworkNetworkMask},
        {"propNetworkGatewayAddress", &propNetworkGatewayAddress},
        {"propNetworkMacAddress", &propNetworkMacAddress},
        {"propNetworkLinkStatus", &propNetworkLinkStatus},
        {"propSecurityMode", &propSecurityMode},
        {"propSerialEnabled", &propSerialEnabled},
        {"propSerialBaudrate", &propSerialBaudrate},
        {"propSerialProtocol", &propSerialProtocol},
        {"propCurrentTime", &propCurrentTime},
        {"propLcdBrightness", &propLcdBrightness},
        {"propLcdMessage", &propLcdMessage},
        {"propBuzzerEnabled", &propBuzzerEnabled},
        {"propSerialNumber", &propSerialNumber},
        {"propPartNumber", &propPartNumber},
        {"propUidHwVersion", &propUidHwVersion},
        {"propUidAddonHwVersion0", &propUidAddonHwVersion0},
        {"propUidAddonHwVersion1", &propUidAddonHwVersion1},
        {"propUidFirmwareVersion", &propUidFirmwareVersion},
        {"propUidAdditionalFirmwareVersion1", &propUidAdditionalFirmwareVersion1},
        {"propUidAdditionalFirmwareVersion2", &propUidAdditionalFirmwareVersion2},
        {"propUidAdditionalFirmwareVersion3", &propUidAdditionalFirmwareVersion3},
        {"propUidAdditionalFirmwareVersion4", &propUidAdditionalFirmwareVersion4},
        {"propUidAdditionalFirmwareVersion5", &propUidAdditionalFirmwareVersion5},
        {"propUidAdditionalFirmwareVersion6", &propUidAdditionalFirmwareVersion6},
        {"propUidAdditionalFirmwareVersion7", &propUidAdditionalFirmwareVersion7},
        {"propUidAdditionalFirmwareVersion8", &propUidAdditionalFirmwareVersion8},
        {"propUidAdditionalFirmwareVersion9", &propUidAdditionalFirmwareVersion9},
        {"propUidAdditionalFirmwareVersion10", &propUidAdditionalFirmwareVersion10},
        {"propPsu1", &propPsu1},
        {"propPsu2", &propPsu2},
        {"propPortAll", &propPortAll},
        {"propPortStatusAll", &propPortStatusAll},
        {"propPortEmbeddedAudioAll", &propPortEmbeddedAudioAll},
        {"propPortEmbeddedAudioSignalPresent", &propPortEmbeddedAudioSignalPresent},
        {"propPortEmbeddedAudioType", &propPortEmbeddedAudioType},
        {"propOutConversionSplit", &propOutConversionSplit},
        {"propOutConversion422", &propOutConversion422},
        {"propOutForcedSignalType", &propOutForcedSignalType},
        {"propInHdcpVersion", &propInHdcpVersion},
        {"propInHdcpVersionNo14", &propInHdcpVersionNo14},
        {"propInEnableHpd", &propInEnableHpd},
        {"propInEnableHpdAutoOff", &propInEnableHpdAutoOff},
        {"propInEnableHpdOnOff", &propInEnableHpdOnOff},
        {"propInDpMaxLaneCount", &propInDpMaxLaneCount},
        {"propInDpMaxLinkRate", &propInDpMaxLinkRate},
        {"propPortEnablePower", &propPortEnablePower},
        {"propInTpgMode", &propInTpgMode},
        {"propInConversion", &propInConversion},
        {"propAnalogAudioMode", &propAnalogAudioMode},
        {"propInEmbeddedAudioMode", &propInEmbeddedAudioMode},
        {"propAnalogAudioGain", &propAnalogAudioGain},
        {"propOutForcedScrambling", &propOutForcedScrambling},
        {"propOutForcedTmdsClockRate", &propOutForcedTmdsClockRate},
        {"propOutHdcpMode", &propOutHdcpMode},
        {"propOutEmbeddedAudioModeHdmi", &propOutEmbeddedAudioModeHdmi},
        {"propOutEmbeddedAudioModeDp", &propOutEmbeddedAudioModeDp},
        {"propAnalogAudioMute", &propAnalogAudioMute},
        {"propAnalogAudioVolumePercent", &propAnalogAudioVolumePercent},
        {"propAnalogAudioVolumedB", &propAnalogAudioVolumedB},
        {"propAnalogAudioBalance", &propAnalogAudioBalance},
        {"propUptime", &propUptime},
        {"propEdidSlot", &propEdidSlot},
        {"propEdidPreferredResolution", &propEdidPreferredResolution},
        {"propEdidMonitorName", &propEdidMonitorName},
        {"propEdidAudioInfo", &propEdidAudioInfo},
        {"propBoardTemperature0", &propBoardTemperature0},
        {"propBoardVoltage0_5V0", &propBoardVoltage0_5V0},
        {"propBoardVoltage1_5V0", &propBoardVoltage1_5V0},
        {"propBoardVoltage2_3V3", &propBoardVoltage2_3V3},
        {"propBoardVoltage3_1V3", &propBoardVoltage3_1V3},
        {"propBoardVoltage4_1V0", &propBoardVoltage4_1V0},
        {"propBoardVoltage5_3V3", &propBoardVoltage5_3V3},
        {"propBoardVoltage6_1V2", &propBoardVoltage6_1V2},
        {"propBoardVoltage7_1V1", &propBoardVoltage7_1V1},
        {"propBoardVoltage8_1V5", &propBoardVoltage8_1V5},
        {"propBoardVoltage9_2V5", &propBoardVoltage9_2V5},
        {"propBoardVoltage10_3V3", &propBoardVoltage10_3V3},
        {"propBoardVoltage11_3V3", &propBoardVoltage11_3V3},
        {"propHsmbTemperature0", &propHsmbTemperature0},
        {"propHsmbTemperature1", &propHsmbTemperature1},
        {"propHsmbTemperature2", &propHsmbTemperature2},
        {"propXpSourcePortStatus", &propXpSourcePortStatus},
        {"propXpDestinationPortStatus", &propXpDestinationPortStatus},
        {"propXpDestinationConnectionStatus", &propXpDestinationConnectionStatus},
        {"propLcdControlLock", &propLcdControlLock},
        {"propLcdAutoTake", &propLcdAutoTake},
        {"propPowerOperation", &propPowerOperation},
        {"propBootloaderStatus", &propBootloaderStatus},
        {"propBootloaderProgress", &propBootloaderProgress},
    }};
    // Every call returns the same array object.
    return entries;
}

// Every one of the 94 catalogue properties gets a path here, and some also get labels, choices or
// a method path. The properties are plain globals, so anything reading them, including lookups
// through catalogueEntries, depends on this having run first.
void initPropertyCatalogue()
{
    // A single-argument path puts the node before the last dot and the property name after it;
    // here the node is /MANAGEMENT/NETWORK and the property is DhcpEnabled. addValueText pairs a
    // raw daemon value with the label shown for it.
    propNetworkDhcpEnabled.setPath(QStringLiteral("/MANAGEMENT/NETWORK.DhcpEnabled"));
    propNetworkDhcpEnabled.addValueText(QStringLiteral("true"), QStringLiteral("Enabled"));
    propNetworkDhcpEnabled.addValueText(QStringLiteral("false"), QStringLiteral("Disabled"));
    // The static address properties get only a path, with no value set, because their values are
    // free text.
    propNetworkStaticIpAddress.setPath(QStringLiteral("/MANAGEMENT/NETWORK.StaticIpAddress"));
    propNetworkStaticNetworkMask.setPath(QStringLiteral("/MANAGEMENT/NETWORK.StaticNetworkMask"));
    propNetworkStaticGatewayAddress.setPath(QStringLiteral("/MANAGEMENT/NETWORK.StaticGatewayAddress"));
    propNetworkIpAddress.setPath(QStringLiteral("/MANAGEMENT/NETWORK.IpAddress"));
    propNetworkNetworkMask.setPath(QStringLiteral("/MANAGEMENT/NETWORK.NetworkMask"));
    propNetworkGatewayAddress.setPath(QStringLiteral("/MANAGEMENT/NETWORK.GatewayAddress"));
    propNetworkMacAddress.setPath(QStringLiteral("/MANAGEMENT/NETWORK.MacAddress"));
    propNetworkLinkStatus.setPath(QStringLiteral("/MANAGEMENT/NETWORK.LinkStatus"));
    // SecureMode sits one node deeper, on /MANAGEMENT/NETWORK/SECURITY, the node that
    // methodSecurityApplySettings also addresses.
    propSecurityMode.setPath(QStringLiteral("/MANAGEMENT/NETWORK/SECURITY.SecureMode"));
    propSecurityMode.addValueText(QStringLiteral("true"), QStringLiteral("Enabled"));
    propSecurityMode.addValueText(QStringLiteral("false"), QStringLiteral("Disabled"));
    propSerialEnabled.setPath(QStringLiteral("/MANAGEMENT/SERIAL.Enabled"));
    propSerialEnabled.addValueText(QStringLiteral("true"), QStringLiteral("Enabled"));
    propSerialEnabled.addValueText(QStringLiteral("false"), QStringLiteral("Disabled"));
    propSerialBaudrate.setPath(QStringLiteral("/MANAGEMENT/SERIAL.Baudrate"));
    // addChoice takes only the raw value, with no separate label. There are five baud rates here,
    // in ascending order.
    propSerialBaudrate.addChoice(QStringLiteral("9600"));
    propSerialBaudrate.addChoice(QStringLiteral("19200"));
    propSerialBaudrate.addChoice(QStringLiteral("38400"));
    propSerialBaudrate.addChoice(QStringLiteral("57600"));
    propSerialBaudrate.addChoice(QStringLiteral("115200"));
    propSerialProtocol.setPath(QStringLiteral("/MANAGEMENT/SERIAL.Protocol"));
    // Protocol choices are the daemon's raw strings, listed as given.
    propSerialProtocol.addChoice(QStringLiteral("QX2"));
    propSerialProtocol.addChoice(QStringLiteral("P#2"));
    propSerialProtocol.addChoice(QStringLiteral("QX3"));
    // CurrentTime and LCD Brightness are the only single-part properties that also get a method
    // path. The analog audio volume and balance get theirs in two-part form.
    propCurrentTime.setPath(QStringLiteral("/MANAGEMENT/DATETIME.CurrentTime"));
    // Reading uses the .CurrentTime property, while setting goes through the setTime method on the
    // same node.
    propCurrentTime.setMethodPath(QStringLiteral("/MANAGEMENT/DATETIME:setTime"));
    propLcdBrightness.setPath(QStringLiteral("/SYS/CECU/LCD.Brightness"));
    // Brightness is likewise read through the property and changed through the changeBrightness
    // method.
    propLcdBrightness.setMethodPath(QStringLiteral("/SYS/CECU/LCD:changeBrightness"));
    propLcdMessage.setPath(QStringLiteral("/SYS/CECU/LCD.Message"));
    propBuzzerEnabled.setPath(QStringLiteral("/SYS/CECU/BUZZER.Enabled"));
    // Boolean labels vary from property to property. The buzzer uses On and Off, while the network
    // and serial flags use Enabled and Disabled.
    propBuzzerEnabled.addValueText(QStringLiteral("true"), QStringLiteral("On"));
    propBuzzerEnabled.addValueText(QStringLiteral("false"), QStringLiteral("Off"));
    // These two sit on the root node, so the path starts with "/.".
    propSerialNumber.setPath(QStringLiteral("/.SerialNumber"));
    propPartNumber.setPath(QStringLiteral("/.PartNumber"));
    propUidHwVersion.setPath(QStringLiteral("/MANAGEMENT/UID.HwVersion"));
    propUidAddonHwVersion0.setPath(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion0"));
    propUidAddonHwVersion1.setPath(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion1"));
    propUidFirmwareVersion.setPath(QStringLiteral("/MANAGEMENT/UID.FirmwareVersion"));
    // Each numbered additional firmware version is its own property with no value set.
    propUidAdditionalFirmwareVersion1.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion1"));
    propUidAdditionalFirmwareVersion2.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion2"));
    propUidAdditionalFirmwareVersion3.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion3"));
    propUidAdditionalFirmwareVersion4.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion4"));
    propUidAdditionalFirmwareVersion5.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion5"));
    propUidAdditionalFirmwareVersion6.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion6"));
    propUidAdditionalFirmwareVersion7.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion7"));
    propUidAdditionalFirmwareVersion8.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion8"));
    propUidAdditionalFirmwareVersion9.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion9"));
    propUidAdditionalFirmwareVersion10.setPath(QStringLiteral("/MANAGEMENT/UID.AdditionalFirmwareVersion10"));
    propPsu1.setPath(QStringLiteral("/MANAGEMENT/POWER.Psu1"));
    propPsu2.setPath(QStringLiteral("/MANAGEMENT/POWER.Psu2"));
    // This two-part path has /MEDIA/PORTS/VIDEO as the first part and ".*" as the second. The next
    // two also end in ".*", the same suffix PresetManager::variantIdentified appends to its root
    // for its first get.
    propPortAll.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral(".*"));
    propPortStatusAll.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/STATUS.*"));
    propPortEmbeddedAudioAll.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                     QStringLiteral("/EMBEDDEDAUDIO.*"));
    propPortEmbeddedAudioSignalPresent.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                               QStringLiteral("/EMBEDDEDAUDIO.SignalPresent"));
    propPortEmbeddedAudioType.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                      QStringLiteral("/EMBEDDEDAUDIO.AudioType"));
    // Three globals name /SETTINGS.Conversion under this subtree: this one, propOutConversion422
    // and propInConversion. They differ only in their value sets, and this one allows OFF, 420,
    // LEFT and RIGHT.
    propOutConversionSplit.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                   QStringLiteral("/SETTINGS.Conversion"));
    propOutConversionSplit.addValueText(QStringLiteral("OFF"), QStringLiteral("Passthrough"));
    propOutConversionSplit.addValueText(QStringLiteral("420"), QStringLiteral("4:4:4 to 4:2:0"));
    propOutConversionSplit.addValueText(QStringLiteral("LEFT"), QStringLiteral("Left part"));
    propOutConversionSplit.addValueText(QStringLiteral("RIGHT"), QStringLiteral("Right part"));
    // This one offers only OFF and 422, with the same Passthrough label for OFF as the split
    // variant.
    propOutConversion422.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                 QStringLiteral("/SETTINGS.Conversion"));
    propOutConversion422.addValueText(QStringLiteral("OFF"), QStringLiteral("Passthrough"));
    propOutConversion422.addValueText(QStringLiteral("422"), QStringLiteral("4:4:4 to 4:2:2"));
    propOutForcedSignalType.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                    QStringLiteral("/SETTINGS.ForcedSignalType"));
    // One labelled value, AUTO, is followed by two bare choices on the same property.
    propOutForcedSignalType.addValueText(QStringLiteral("AUTO"), QStringLiteral("Auto"));
    propOutForcedSignalType.addChoice(QStringLiteral("HDMI"));
    propOutForcedSignalType.addChoice(QStringLiteral("DVI"));
    // Raw values run from 0 to 3, each with its own label.
    propInHdcpVersion.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/SETTINGS.HdcpVersion"));
    propInHdcpVersion.addValueText(QStringLiteral("0"), QStringLiteral("Disable"));
    propInHdcpVersion.addValueText(QStringLiteral("1"), QStringLiteral("HDCP 1.4 only"));
    propInHdcpVersion.addValueText(QStringLiteral("2"), QStringLiteral("HDCP 2.3 or HDCP 1.4"));
    propInHdcpVersion.addValueText(QStringLiteral("3"), QStringLiteral("High Value mode"));
    // This is the same daemon property as propInHdcpVersion, but without raw value 1.
    propInHdcpVersionNo14.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                  QStringLiteral("/SETTINGS.HdcpVersion"));
    propInHdcpVersionNo14.addValueText(QStringLiteral("0"), QStringLiteral("Disable"));
    propInHdcpVersionNo14.addValueText(QStringLiteral("2"), QStringLiteral("HDCP 2.3 or HDCP 1.4"));
    propInHdcpVersionNo14.addValueText(QStringLiteral("3"), QStringLiteral("High Value mode"));
    // Three globals share EnableHPD. This one has AUTO, ON and OFF; the AutoOff variant leaves out
    // ON, and the OnOff variant leaves out AUTO.
    propInEnableHpd.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/SETTINGS.EnableHPD"));
    propInEnableHpd.addValueText(QStringLiteral("AUTO"), QStringLiteral("Auto"));
    propInEnableHpd.addValueText(QStringLiteral("ON"), QStringLiteral("Forced On"));
    propInEnableHpd.addValueText(QStringLiteral("OFF"), QStringLiteral("Forced Off"));
    propInEnableHpdAutoOff.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                   QStringLiteral("/SETTINGS.EnableHPD"));
    propInEnableHpdAutoOff.addValueText(QStringLiteral("AUTO"), QStringLiteral("Auto"));
    propInEnableHpdAutoOff.addValueText(QStringLiteral("OFF"), QStringLiteral("Forced Off"));
    propInEnableHpdOnOff.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/SETTINGS.EnableHPD"));
    propInEnableHpdOnOff.addValueText(QStringLiteral("ON"), QStringLiteral("Forced On"));
    propInEnableHpdOnOff.addValueText(QStringLiteral("OFF"), QStringLiteral("Forced Off"));
    propInDpMaxLaneCount.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                 QStringLiteral("/SETTINGS.DpMaxLaneCount"));
    // The lane-count choices are 1, 2 and 4; 3 is not offered.
    propInDpMaxLaneCount.addChoice(QStringLiteral("1"));
    propInDpMaxLaneCount.addChoice(QStringLiteral("2"));
    propInDpMaxLaneCount.addChoice(QStringLiteral("4"));
    propInDpMaxLinkRate.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                QStringLiteral("/SETTINGS.DpMaxLinkRate"));
    // The link-rate choices are raw strings listed as given, with no labels.
    propInDpMaxLinkRate.addChoice(QStringLiteral("RBR"));
    propInDpMaxLinkRate.addChoice(QStringLiteral("HBR"));
    propInDpMaxLinkRate.addChoice(QStringLiteral("HBR2"));
    propPortEnablePower.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                QStringLiteral("/SETTINGS.EnablePower"));
    // EnablePower maps "true" and "false" to Enable and Disable.
    propPortEnablePower.addValueText(QStringLiteral("true"), QStringLiteral("Enable"));
    propPortEnablePower.addValueText(QStringLiteral("false"), QStringLiteral("Disable"));
    propInTpgMode.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/SETTINGS.TpgMode"));
    // TpgMode uses the numeric strings 0 and 1 rather than true and false, so its labels are keyed
    // on those strings.
    propInTpgMode.addValueText(QStringLiteral("0"), QStringLiteral("Off"));
    propInTpgMode.addValueText(QStringLiteral("1"), QStringLiteral("On"));
    // This is the third user of /SETTINGS.Conversion. Its labels for 422 and 420 differ from those
    // of the output variants, and it offers both in one set.
    propInConversion.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/SETTINGS.Conversion"));
    propInConversion.addValueText(QStringLiteral("OFF"), QStringLiteral("Off"));
    propInConversion.addValueText(QStringLiteral("422"), QStringLiteral("RGB to YUV422"));
    propInConversion.addValueText(QStringLiteral("420"), QStringLiteral("RGB to YUV420"));
    // ANALOGAUDIO.AudioMode is a separate property from the EMBEDDEDAUDIO.AudioMode used by the
    // next global and the two output globals.
    propAnalogAudioMode.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                QStringLiteral("/ANALOGAUDIO.AudioMode"));
    propAnalogAudioMode.addValueText(QStringLiteral("OFF"), QStringLiteral("Disable"));
    propAnalogAudioMode.addValueText(QStringLiteral("HDMI"), QStringLiteral("Video"));
    propAnalogAudioMode.addValueText(QStringLiteral("ANALOG"), QStringLiteral("Analog input"));
    propInEmbeddedAudioMode.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                    QStringLiteral("/EMBEDDEDAUDIO.AudioMode"));
    // The input embedded mode offers only OFF and HDMI.
    propInEmbeddedAudioMode.addValueText(QStringLiteral("OFF"), QStringLiteral("Disable"));
    propInEmbeddedAudioMode.addValueText(QStringLiteral("HDMI"), QStringLiteral("Video"));
    // Gain gets only a path, with no value set.
    propAnalogAudioGain.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/ANALOGAUDIO.Gain"));
    propOutForcedScrambling.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                    QStringLiteral("/SETTINGS.ForcedScrambling"));
    // ForcedScrambling maps AUTO, ON and OFF to Auto, Forced On and Forced Off.
    propOutForcedScrambling.addValueText(QStringLiteral("AUTO"), QStringLiteral("Auto"));
    propOutForcedScrambling.addValueText(QStringLiteral("ON"), QStringLiteral("Forced On"));
    propOutForcedScrambling.addValueText(QStringLiteral("OFF"), QStringLiteral("Forced Off"));
    propOutForcedTmdsClockRate.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                       QStringLiteral("/SETTINGS.ForcedHdmi2TmdsClockRate"));
    // Here the labels do not follow the raw words: raw OFF is shown as "Forced 1/10" and raw ON as
    // "Forced 1/40".
    propOutForcedTmdsClockRate.addValueText(QStringLiteral("AUTO"), QStringLiteral("Auto"));
    propOutForcedTmdsClockRate.addValueText(QStringLiteral("OFF"), QStringLiteral("Forced 1/10"));
    propOutForcedTmdsClockRate.addValueText(QStringLiteral("ON"), QStringLiteral("Forced 1/40"));
    propOutHdcpMode.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/SETTINGS.HdcpMode"));
    // Only AUTO and ALWAYS are mapped for HdcpMode.
    propOutHdcpMode.addValueText(QStringLiteral("AUTO"), QStringLiteral("Depends on input"));
    propOutHdcpMode.addValueText(QStringLiteral("ALWAYS"), QStringLiteral("Max. possible"));
    propOutEmbeddedAudioModeHdmi.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                         QStringLiteral("/EMBEDDEDAUDIO.AudioMode"));
    // The Hdmi and Dp variants share the raw values OFF, HDMI, ANALOG and HDMI+ANALOG on one
    // property, and only their labels differ. For example, raw HDMI shows as "HDMI Only" here and
    // as "DP Only" in the Dp variant.
    propOutEmbeddedAudioModeHdmi.addValueText(QStringLiteral("OFF"), QStringLiteral("Off"));
    propOutEmbeddedAudioModeHdmi.addValueText(QStringLiteral("HDMI"), QStringLiteral("HDMI Only"));
    propOutEmbeddedAudioModeHdmi.addValueText(QStringLiteral("ANALOG"), QStringLiteral("Analog Only"));
    propOutEmbeddedAudioModeHdmi.addValueText(QStringLiteral("HDMI+ANALOG"),
                                              QStringLiteral("HDMI and Analog"));
    propOutEmbeddedAudioModeDp.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                       QStringLiteral("/EMBEDDEDAUDIO.AudioMode"));
    propOutEmbeddedAudioModeDp.addValueText(QStringLiteral("OFF"), QStringLiteral("Off"));
    propOutEmbeddedAudioModeDp.addValueText(QStringLiteral("HDMI"), QStringLiteral("DP Only"));
    propOutEmbeddedAudioModeDp.addValueText(QStringLiteral("ANALOG"), QStringLiteral("Analog Only"));
    propOutEmbeddedAudioModeDp.addValueText(QStringLiteral("HDMI+ANALOG"), QStringLiteral("DP and Analog"));
    // Mute lists false before true, the reverse of the other boolean properties.
    propAnalogAudioMute.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"), QStringLiteral("/ANALOGAUDIO.Mute"));
    propAnalogAudioMute.addValueText(QStringLiteral("false"), QStringLiteral("Unmuted"));
    propAnalogAudioMute.addValueText(QStringLiteral("true"), QStringLiteral("Muted"));
    propAnalogAudioVolumePercent.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                         QStringLiteral("/ANALOGAUDIO.VolumePercent"));
    // Each of the three analog audio controls pairs a read path with a step method. The method
    // paths use the same two-part form with a colon before the method name.
    propAnalogAudioVolumePercent.setMethodPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                               QStringLiteral("/ANALOGAUDIO:stepVolumePercent"));
    propAnalogAudioVolumedB.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                    QStringLiteral("/ANALOGAUDIO.VolumedB"));
    propAnalogAudioVolumedB.setMethodPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                          QStringLiteral("/ANALOGAUDIO:stepVolumedB"));
    propAnalogAudioBalance.setPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                   QStringLiteral("/ANALOGAUDIO.Balance"));
    propAnalogAudioBalance.setMethodPath(QStringLiteral("/MEDIA/PORTS/VIDEO"),
                                         QStringLiteral("/ANALOGAUDIO:stepBalance"));
    // Uptime sits on the same DATETIME node as CurrentTime but gets no method path.
    propUptime.setPath(QStringLiteral("/MANAGEMENT/DATETIME.Uptime"));
    // The slot has a first part with an empty second part. The three EDID detail properties after
    // it have an empty first part and a second part that starts with a dot.
    propEdidSlot.setPath(QStringLiteral("/EDID"), QString());
    propEdidPreferredResolution.setPath(QString(), QStringLiteral(".PreferredResolution"));
    propEdidMonitorName.setPath(QString(), QStringLiteral(".MonitorName"));
    propEdidAudioInfo.setPath(QString(), QStringLiteral(".AudioInfo"));
    // Each of these two-part paths has /SYS as its first part and /HEALTH.<name> as its second,
    // where the property name matches the suffix of the variable name.
    propBoardTemperature0.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Temperature0"));
    propBoardVoltage0_5V0.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage0_5V0"));
    propBoardVoltage1_5V0.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage1_5V0"));
    propBoardVoltage2_3V3.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage2_3V3"));
    propBoardVoltage3_1V3.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage3_1V3"));
    propBoardVoltage4_1V0.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage4_1V0"));
    propBoardVoltage5_3V3.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage5_3V3"));
    propBoardVoltage6_1V2.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage6_1V2"));
    propBoardVoltage7_1V1.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage7_1V1"));
    propBoardVoltage8_1V5.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage8_1V5"));
    propBoardVoltage9_2V5.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage9_2V5"));
    propBoardVoltage10_3V3.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage10_3V3"));
    propBoardVoltage11_3V3.setPath(QStringLiteral("/SYS"), QStringLiteral("/HEALTH.Voltage11_3V3"));
    // The HSMB temperatures use full single-part paths, unlike the board health entries above.
    propHsmbTemperature0.setPath(QStringLiteral("/SYS/HSMB/HEALTH.Temperature0"));
    propHsmbTemperature1.setPath(QStringLiteral("/SYS/HSMB/HEALTH.Temperature1"));
    propHsmbTemperature2.setPath(QStringLiteral("/SYS/HSMB/HEALTH.Temperature2"));
    // The three XP status properties sit on /MEDIA/XP/VIDEO, the node that methodXpConnect and the
    // two lock methods address.
    propXpSourcePortStatus.setPath(QStringLiteral("/MEDIA/XP/VIDEO.SourcePortStatus"));
    propXpDestinationPortStatus.setPath(QStringLiteral("/MEDIA/XP/VIDEO.DestinationPortStatus"));
    propXpDestinationConnectionStatus.setPath(QStringLiteral("/MEDIA/XP/VIDEO.DestinationConnectionStatus"));
    // ControlLock and AutoTake share the LCD node with Brightness and Message, and neither gets a
    // value set.
    propLcdControlLock.setPath(QStringLiteral("/SYS/CECU/LCD.ControlLock"));
    propLcdAutoTake.setPath(QStringLiteral("/SYS/CECU/LCD.AutoTake"));
    // Power Operation gets no method path. The standby and wakeUp method strings above address the
    // same POWER node.
    propPowerOperation.setPath(QStringLiteral("/MANAGEMENT/POWER.Operation"));
    // The two bootloader properties close the setup with single-part paths and no value sets.
    propBootloaderStatus.setPath(QStringLiteral("/MANAGEMENT/BOOTLOADER.Status"));
    propBootloaderProgress.setPath(QStringLiteral("/MANAGEMENT/BOOTLOADER.Progress"));
}
