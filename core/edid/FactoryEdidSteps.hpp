#pragma once

#include <cstdint>

#include "edid/CeaExtension.hpp"
#include "edid/DisplayId.hpp"
#include "edid/EdidContainer.hpp"
#include "edid/FactoryEdidSynthesis.hpp"

// The steps of the built-in EDID synthesis, each named after what it fills. Internal to the
// codec: callers use synthesizeFactoryEdid.

// Base block.
void setVendorProduct(EdidHandle edid, const char* manufacturer);
void setEdidVersion(EdidHandle edid, FactoryEdidCaps caps);
void setBasicDisplayParams(EdidHandle edid, FactoryEdidCaps caps);
void setChromaticity(EdidHandle edid);
void setEstablishedTimings(EdidHandle edid, FactoryEdidCaps caps, bool add640x480);
void setStandardTimings(EdidHandle edid, FactoryEdidCaps caps);
// Descriptor slot n from a base-table timing; false when the base table lacks it.
bool setBaseDtd(EdidHandle edid, unsigned slot, uint32_t timingIndex);
void setDummyDescriptor(EdidHandle edid, unsigned slot);
void setRangeLimitsDescriptor(EdidHandle edid, unsigned slot, const FactoryTimingEntry* timings,
                              FactoryEdidCaps caps);
void rangeLimitsCvt(EdidHandle edid, unsigned slot, uint32_t timingIndex, unsigned capMhz);
void rangeLimitsFromTiming(EdidHandle edid, unsigned slot, const FactoryTimingEntry* timings);
void setMonitorNameDescriptor(EdidHandle edid, unsigned slot, const FactoryEdidParams& params,
                              FactoryEdidCaps caps, const char* name, int32_t number);

// CEA-861 extension block, one step per data block.
void buildFactoryCeaBlock(CeaHandle cea, const FactoryTimingEntry* timings, FactoryEdidCaps caps);
void addCeaVideoBlock(CeaHandle cea, const FactoryTimingEntry* timings, FactoryEdidCaps caps);
void addCeaAudioBlock(CeaHandle cea, FactoryEdidCaps caps);
void addCeaSpeakerBlock(CeaHandle cea, FactoryEdidCaps caps);
void addCeaHdmiVsdb(CeaHandle cea, const FactoryTimingEntry* timings, FactoryEdidCaps caps);
void addCeaHfVsdb(CeaHandle cea, FactoryEdidCaps caps);
void addCeaY420VideoBlock(CeaHandle cea, const FactoryTimingEntry* timings);
void addCeaY420CapabilityMap(CeaHandle cea, const FactoryTimingEntry* timings);
void addCeaVideoPreferenceBlock(CeaHandle cea, const FactoryTimingEntry* timings);
void addCeaHdrBlocks(CeaHandle cea);
void addCeaExtraDtds(CeaHandle cea, const FactoryTimingEntry* timings);

// DisplayID block.
void buildFactoryDisplayId(uint8_t* block, const FactoryTimingEntry* timings, const char* manufacturer);
ErrorCode addDisplayIdProductBlock(DisplayIdHandle& displayId, const char* manufacturer);
ErrorCode addDisplayIdTimingBlock(DisplayIdHandle& displayId, const FactoryTimingEntry* timings);

// Shared by the steps: the list ends at the end marker.
inline bool timingListEnded(const FactoryTimingEntry* entry)
{
    return entry->timingIndex == kFactoryTimingEnd;
}
