#pragma once

#include "edid/CeaAudioBlocks.hpp"
#include "edid/CeaExtension.hpp"
#include "edid/CeaVideoBlocks.hpp"
#include "edid/HdmiVsdb.hpp"
#include "edid/HfVsdb.hpp"

// Typed lookups of data blocks in a CEA-861 extension, and the compliance check of a whole
// extension. A lookup that finds nothing answers the empty view.

CeaAudioBlockView ceaFindAudioBlock(CeaHandle cea, unsigned n);
CeaVideoBlockView ceaFindVideoBlock(CeaHandle cea, unsigned n);
CeaSpeakerBlockView ceaFindSpeakerBlock(CeaHandle cea, unsigned n);
// The n-th vendor-specific block that carries the HDMI identifier.
HdmiVsdbView ceaFindHdmiVsdb(CeaHandle cea, unsigned n);
// The first vendor-specific block that is an HDMI Forum block.
HfVsdbView ceaFindHfVsdb(CeaHandle cea);
bool ceaIsCompliant(CeaHandle cea);
