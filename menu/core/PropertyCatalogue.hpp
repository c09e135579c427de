#pragma once

#include <QString>
#include <array>

#include "core/Qx3Property.hpp"

// The front panel's fixed vocabulary: one global property per daemon property a page shows or
// edits or a manager follows, the method paths pages and managers call, and the path pieces
// pages put between a two-piece path. Entries that share their pieces are alternative
// vocabularies of one property; the one filled last holds the registry key until a page sets
// a port id.

// Fills every entry, in catalogue order. Once, before any page, manager or connection exists.
void initPropertyCatalogue();

extern Qx3Property propNetworkDhcpEnabled;
extern Qx3Property propNetworkStaticIpAddress;
extern Qx3Property propNetworkStaticNetworkMask;
extern Qx3Property propNetworkStaticGatewayAddress;
extern Qx3Property propNetworkIpAddress;
extern Qx3Property propNetworkNetworkMask;
extern Qx3Property propNetworkGatewayAddress;
extern Qx3Property propNetworkMacAddress;
extern Qx3Property propNetworkLinkStatus;
extern Qx3Property propSecurityMode;
extern Qx3Property propSerialEnabled;
extern Qx3Property propSerialBaudrate;
extern Qx3Property propSerialProtocol;
extern Qx3Property propCurrentTime;
extern Qx3Property propLcdBrightness;
extern Qx3Property propLcdMessage;
extern Qx3Property propBuzzerEnabled;
extern Qx3Property propSerialNumber;
extern Qx3Property propPartNumber;
extern Qx3Property propUidHwVersion;
extern Qx3Property propUidAddonHwVersion0;
extern Qx3Property propUidAddonHwVersion1;
extern Qx3Property propUidFirmwareVersion;
extern Qx3Property propUidAdditionalFirmwareVersion1;
extern Qx3Property propUidAdditionalFirmwareVersion2;
extern Qx3Property propUidAdditionalFirmwareVersion3;
extern Qx3Property propUidAdditionalFirmwareVersion4;
extern Qx3Property propUidAdditionalFirmwareVersion5;
extern Qx3Property propUidAdditionalFirmwareVersion6;
extern Qx3Property propUidAdditionalFirmwareVersion7;
extern Qx3Property propUidAdditionalFirmwareVersion8;
extern Qx3Property propUidAdditionalFirmwareVersion9;
extern Qx3Property propUidAdditionalFirmwareVersion10;
extern Qx3Property propPsu1;
extern Qx3Property propPsu2;
extern Qx3Property propPortAll;
extern Qx3Property propPortStatusAll;
extern Qx3Property propPortEmbeddedAudioAll;
extern Qx3Property propPortEmbeddedAudioSignalPresent;
extern Qx3Property propPortEmbeddedAudioType;
extern Qx3Property propOutConversionSplit;
extern Qx3Property propOutConversion422;
extern Qx3Property propOutForcedSignalType;
extern Qx3Property propInHdcpVersion;
extern Qx3Property propInHdcpVersionNo14;
extern Qx3Property propInEnableHpd;
extern Qx3Property propInEnableHpdAutoOff;
extern Qx3Property propInEnableHpdOnOff;
extern Qx3Property propInDpMaxLaneCount;
extern Qx3Property propInDpMaxLinkRate;
extern Qx3Property propPortEnablePower;
extern Qx3Property propInTpgMode;
extern Qx3Property propInConversion;
extern Qx3Property propAnalogAudioMode;
extern Qx3Property propInEmbeddedAudioMode;
extern Qx3Property propAnalogAudioGain;
extern Qx3Property propOutForcedScrambling;
extern Qx3Property propOutForcedTmdsClockRate;
extern Qx3Property propOutHdcpMode;
extern Qx3Property propOutEmbeddedAudioModeHdmi;
extern Qx3Property propOutEmbeddedAudioModeDp;
extern Qx3Property propAnalogAudioMute;
extern Qx3Property propAnalogAudioVolumePercent;
extern Qx3Property propAnalogAudioVolumedB;
extern Qx3Property propAnalogAudioBalance;
extern Qx3Property propUptime;
extern Qx3Property propEdidSlot;
extern Qx3Property propEdidPreferredResolution;
extern Qx3Property propEdidMonitorName;
extern Qx3Property propEdidAudioInfo;
extern Qx3Property propBoardTemperature0;
extern Qx3Property propBoardVoltage0_5V0;
extern Qx3Property propBoardVoltage1_5V0;
extern Qx3Property propBoardVoltage2_3V3;
extern Qx3Property propBoardVoltage3_1V3;
extern Qx3Property propBoardVoltage4_1V0;
extern Qx3Property propBoardVoltage5_3V3;
extern Qx3Property propBoardVoltage6_1V2;
extern Qx3Property propBoardVoltage7_1V1;
extern Qx3Property propBoardVoltage8_1V5;
extern Qx3Property propBoardVoltage9_2V5;
extern Qx3Property propBoardVoltage10_3V3;
extern Qx3Property propBoardVoltage11_3V3;
extern Qx3Property propHsmbTemperature0;
extern Qx3Property propHsmbTemperature1;
extern Qx3Property propHsmbTemperature2;
extern Qx3Property propXpSourcePortStatus;
extern Qx3Property propXpDestinationPortStatus;
extern Qx3Property propXpDestinationConnectionStatus;
extern Qx3Property propLcdControlLock;
extern Qx3Property propLcdAutoTake;
extern Qx3Property propPowerOperation;
extern Qx3Property propBootloaderStatus;
extern Qx3Property propBootloaderProgress;

extern const QString methodNetworkApplySettings;
extern const QString methodFactoryDefaults;
extern const QString methodStandby;
extern const QString methodEdidSwitch;
extern const QString methodEdidSwitchAll;
extern const QString methodEdidCopy;
extern const QString methodXpConnect;
extern const QString methodXpLockDestination;
extern const QString methodXpUnlockDestination;
extern const QString methodWakeUp;
extern const QString methodCreateButtonAssignedPreset;
extern const QString methodCreatePreset;
extern const QString methodLoadPreset;
extern const QString methodSavePreset;
extern const QString methodSecurityApplySettings;

// Appended to a board id to form the port id of a board port.
extern const std::array<QString, 4> boardPortIds;
// EDID slot kinds, joined to propEdidSlot.
extern const QString edidFactoryPrefix;
extern const QString edidDynamicPrefix;
extern const QString edidUserPrefix;
extern const QString edidEmulatedPrefix;

// Every catalogue entry in catalogue order, with its name (for tests and tools).
struct CatalogueEntry {
    const char* name;
    Qx3Property* property;
};
const std::array<CatalogueEntry, 94>& catalogueEntries();
