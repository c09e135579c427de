/*
 * Holds the built-in EDID table and its lookups. Each row pairs a table name, a capability word
 * built by capsWord, and a timing list closed by kEnd, and the row position is the built-in index
 * with row 0 as the empty entry. Each accessor checks the index against kFactoryEdidCount and past
 * the end answers an empty name, caps 0 or the empty list. factoryEdidNumber turns an index into
 * the factory number used in generated names by a fixed offset per range, and signalTypeName
 * supplies the signal part of those names. Lists are shared between rows, so editing a list
 * changes every row that points at it.
 */
#include "edid/FactoryEdidTable.hpp"

namespace {

// One table row. The synthesis reads all three fields together, through the accessors below.
struct FactoryEdidRow {
    // Written as the product name descriptor unless setMonitorNameDescriptor replaces it with a
    // generated name.
    const char* name;
    FactoryEdidCaps caps;
    // Order matters: the first usable timing becomes descriptor slot 0 and the first DisplayID
    // timing, and range limits start from the first entry.
    const FactoryTimingEntry* timings;
};

// Loops stop on the index alone, so the kind paired with the end marker is never read.
constexpr FactoryTimingEntry kEnd = {kFactoryTimingEnd, TimingNormal};

// Timing lists, named after their timing indexes (c: also 4:2:0, o: 4:2:0 only).
constexpr FactoryTimingEntry kList119[] = {{119, TimingNormal}, kEnd};
// Every one-entry list yields one base DTD, so synthesizeEdid fills slot 1 with a dummy descriptor
// and takes range limits from this same timing.
constexpr FactoryTimingEntry kList121[] = {{121, TimingNormal}, kEnd};
// Shared by built-in indexes 3 and 51.
constexpr FactoryTimingEntry kList123[] = {{123, TimingNormal}, kEnd};
// Shared by indexes 4, 54 and 88, one row per signal type.
constexpr FactoryTimingEntry kList126[] = {{126, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList129[] = {{129, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList130[] = {{130, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList131[] = {{131, TimingNormal}, kEnd};
// Shared by indexes 9, 63 and 89.
constexpr FactoryTimingEntry kList132[] = {{132, TimingNormal}, kEnd};
// Shared by indexes 10, 64 and 90.
constexpr FactoryTimingEntry kList136[] = {{136, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList137[] = {{137, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList138[] = {{138, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList140[] = {{140, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList141[] = {{141, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList142[] = {{142, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList143[] = {{143, TimingNormal}, kEnd};
// Shared by indexes 16, 40 and 71.
constexpr FactoryTimingEntry kList42[] = {{42, TimingNormal}, kEnd};
// Shared by indexes 17, 42, 72 and 87, the last of which also sets Caps3d.
constexpr FactoryTimingEntry kList19[] = {{19, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList150[] = {{150, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList151[] = {{151, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList144[] = {{144, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList145[] = {{145, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList147[] = {{147, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList146[] = {{146, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList156[] = {{156, TimingNormal}, kEnd};
// Used only by index 25. The timings 19 and 145 take the two DTD slots, and 137 reaches the base
// block only if one of them does not fit. CVT range limits take their aspect and refresh from 19.
constexpr FactoryTimingEntry kList19_145_137[] = {
    {19, TimingNormal}, {145, TimingNormal}, {137, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList6[] = {{6, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList25[] = {{25, TimingNormal}, kEnd};
// Timing index 0 is an ordinary timing, since only kFactoryTimingEnd ends a list. The lists ending
// in {0, TimingNormal} therefore include it.
constexpr FactoryTimingEntry kList0[] = {{0, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList1[] = {{1, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList21[] = {{21, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList22[] = {{22, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList3[] = {{3, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList23[] = {{23, TimingNormal}, kEnd};
// Shared by indexes 34 and 69.
constexpr FactoryTimingEntry kList50[] = {{50, TimingNormal}, kEnd};
// Shared by indexes 35 and 70.
constexpr FactoryTimingEntry kList167[] = {{167, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList4[] = {{4, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList43[] = {{43, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList44[] = {{44, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList45[] = {{45, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList166[] = {{166, TimingNormal}, kEnd};
// Shared by indexes 43, 44 and 45. The timings 19 and 42 fill both DTD slots, so 3 only gets a
// base DTD if one of them does not fit.
constexpr FactoryTimingEntry kList19_42_3[] = {
    {19, TimingNormal}, {42, TimingNormal}, {3, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList168[] = {{168, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList169[] = {{169, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList120[] = {{120, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList122[] = {{122, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList124[] = {{124, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList125[] = {{125, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList127[] = {{127, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList133[] = {{133, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList134[] = {{134, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList135[] = {{135, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList139[] = {{139, TimingNormal}, kEnd};
// Used only by index 77. The timings 146 and 145 fill the DTD slots, and CVT limits derive from
// 146.
constexpr FactoryTimingEntry kList146_145_137[] = {
    {146, TimingNormal}, {145, TimingNormal}, {137, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList155[] = {{155, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList170[] = {{170, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList154[] = {{154, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList153[] = {{153, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList163[] = {{163, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList164[] = {{164, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList152[] = {{152, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList165[] = {{165, TimingNormal}, kEnd};
// In each two-entry list, the first timing goes to slot 0 and 119 to slot 1, so slot 1 holds a
// real timing rather than a dummy.
constexpr FactoryTimingEntry kList171_119[] = {{171, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList152_119[] = {{152, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList165_119[] = {{165, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList104_119[] = {{104, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList105_119[] = {{105, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList106_119[] = {{106, TimingNormal}, {119, TimingNormal}, kEnd};
// Shared by indexes 101 and 102. The timings 106 and 19 fill the DTD slots, and 42 gets none
// unless one of them does not fit.
constexpr FactoryTimingEntry kList106_19_42[] = {
    {106, TimingNormal}, {19, TimingNormal}, {42, TimingNormal}, kEnd};
// Shared by indexes 103 and 129. 108 is skipped for the base DTDs, so 119 lands in slot 0 and slot
// 1 becomes a dummy. The range limits still start from 108 as the first entry, though only on the
// single-timing path if its clock is nonzero.
constexpr FactoryTimingEntry kList108o_119[] = {{108, Timing420Only}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList172_119[] = {{172, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList173_119[] = {{173, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList174_119[] = {{174, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList175_119[] = {{175, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList176_119[] = {{176, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList177_119[] = {{177, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList151_119[] = {{151, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList101_119[] = {{101, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList178_119[] = {{178, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList179_119[] = {{179, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList110_119[] = {{110, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList111_119[] = {{111, TimingNormal}, {119, TimingNormal}, kEnd};
// Used only by index 116, and traced like kList108o_119: 119 in slot 0 and a dummy in slot 1.
constexpr FactoryTimingEntry kList113o_119[] = {{113, Timing420Only}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList180_119[] = {{180, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList109_119[] = {{109, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList181_119[] = {{181, TimingNormal}, {119, TimingNormal}, kEnd};
// The kind belongs to the list entry rather than the timing. 108 is TimingNormal here,
// TimingAlso420 in kList108c_107c_119 and Timing420Only in kList108o_119.
constexpr FactoryTimingEntry kList108_119[] = {{108, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList107_119[] = {{107, TimingNormal}, {119, TimingNormal}, kEnd};
// Shared by indexes 122, 123, 139 and 140. TimingAlso420 entries are not excluded from the base
// DTDs, so 108 and 107 fill both slots and 119 gets none unless one does not fit.
constexpr FactoryTimingEntry kList108c_107c_119[] = {
    {108, TimingAlso420}, {107, TimingAlso420}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList113_119[] = {{113, TimingNormal}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList112_119[] = {{112, TimingNormal}, {119, TimingNormal}, kEnd};
// Shared by indexes 126 and 127, and traced like kList108c_107c_119 with 113 and 112 in the two
// slots.
constexpr FactoryTimingEntry kList113c_112c_119[] = {
    {113, TimingAlso420}, {112, TimingAlso420}, {119, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList182_119[] = {{182, TimingNormal}, {119, TimingNormal}, kEnd};
// Shared by indexes 130 and 131. 183 takes slot 0 and 119 takes slot 1.
constexpr FactoryTimingEntry kList183c_119[] = {{183, TimingAlso420}, {119, TimingNormal}, kEnd};
// Used only by index 132. 107 is skipped, 119 takes slot 0, and slot 1 becomes a dummy.
constexpr FactoryTimingEntry kList107o_119[] = {{107, Timing420Only}, {119, TimingNormal}, kEnd};
// Used only by index 133, one of the rows with CapsDisplayId. The DisplayID timing block marks the
// first appended timing as preferred, so a timing with clock 0 is skipped without using up that
// mark.
constexpr FactoryTimingEntry kList184_0[] = {{184, TimingNormal}, {0, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList185_0[] = {{185, TimingNormal}, {0, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList186_0[] = {{186, TimingNormal}, {0, TimingNormal}, kEnd};
constexpr FactoryTimingEntry kList187_0[] = {{187, TimingNormal}, {0, TimingNormal}, kEnd};
// Shared by indexes 137 and 138. The list has four entries but only two DTD slots, so the loop
// stops after 19 and 42 and the timings 80 and 0 get no base DTD.
constexpr FactoryTimingEntry kList19_42_80_0[] = {
    {19, TimingNormal}, {42, TimingNormal}, {80, TimingNormal}, {0, TimingNormal}, kEnd};
// Shared by indexes 141 and 142. The timings 188 and 101 fill the slots, and 0 gets none.
constexpr FactoryTimingEntry kList188_101_0[] = {
    {188, TimingNormal}, {101, TimingNormal}, {0, TimingNormal}, kEnd};
// Shared by indexes 143 and 144. 189 is skipped for the DTDs, so 101 takes slot 0 and 0 takes slot
// 1, while the range limits start from 189.
constexpr FactoryTimingEntry kList189o_101_0[] = {
    {189, Timing420Only}, {101, TimingNormal}, {0, TimingNormal}, kEnd};
// Shared by indexes 145 and 146. The timings 118 and 101 fill the slots.
constexpr FactoryTimingEntry kList118_101_0[] = {
    {118, TimingNormal}, {101, TimingNormal}, {0, TimingNormal}, kEnd};
// Used by row 0 and returned for any index past the table. synthesizeEdid answers 0 for it without
// touching the buffer.
constexpr FactoryTimingEntry kEmptyList[] = {kEnd};

// By built-in index; row 0 is the empty entry.
constexpr FactoryEdidRow kRows[kFactoryEdidCount + 1] = {
    {"", 0, kEmptyList},
    {"D640x480p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList119},                         // 1 F1
    {"D848x480p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList121},                         // 2 F2
    {"D800x600p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList123},                         // 3 F3
    {"D1024x768p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList126},                        // 4 F4
    {"D1280x768p50", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList129},                        // 5 F5
    {"D1280x768p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList130},                        // 6 F6
    {"D1280x768p75", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList131},                        // 7 F7
    {"D1360x768p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList132},                        // 8 F8
    {"D1280x1024p50", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList136},                       // 9 F9
    {"D1280x1024p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList137},                       // 10 F10
    {"D1280x1024p75", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList138},                       // 11 F11
    {"D1400x1050p50", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList140},                       // 12 F12
    {"D1400x1050p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList141},                       // 13 F13
    {"D1400x1050p75", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList142},                       // 14 F14
    {"D1680x1050p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList143},                       // 15 F15
    {"D1920x1080p50", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList42},                        // 16 F16
    {"D1920x1080p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList19},                        // 17 F17
    {"D2048x1080p50", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList150},                       // 18 F18
    {"D2048x1080p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList151},                       // 19 F19
    {"D1600x1200p50", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList144},                       // 20 F20
    {"D1600x1200p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList145},                       // 21 F21
    {"D1920x1200p50", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList147},                       // 22 F22
    {"D1920x1200p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList146},                       // 23 F23
    {"D2048x1200p60", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList156},                       // 24 F24
    {"Univ_DVI", capsWord(EdidSignalDvi, 1, EdidAudioNone, 0), kList19_145_137},                     // 25 F29
    {"H720x480i59", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422), kList6}, // 26 F30
    {"H720x576i50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList25},                                                                                       // 27 F31
    {"H640x480p59", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422), kList0}, // 28 F32
    {"H720x480p59", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422), kList1}, // 29 F33
    {"H720x576p50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList21}, // 30 F34
    {"H1280x720p50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList22}, // 31 F35
    {"H1280x720p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList3}, // 32 F36
    {"H1920x1080i50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList23}, // 33 F37
    {"H1920x1080i50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList50}, // 34 F38
    {"H1920x1080i59", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList167}, // 35 F39
    {"H1920x1080i60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList4}, // 36 F40
    {"H1920x1080p24", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList43}, // 37 F41
    {"H1920x1080p25", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList44}, // 38 F42
    {"H1920x1080p30", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList45}, // 39 F43
    {"H1920x1080p50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList42}, // 40 F44
    {"H1920x1080p59", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList166}, // 41 F45
    {"H1920x1080p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList19}, // 42 F46
    {"Univ_HDMI_PCM", capsWord(EdidSignalHdmi, 1, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList19_42_3}, // 43 F47
    {"Univ_HDMI_ALL", capsWord(EdidSignalHdmi, 1, EdidAudioAll, CapsYcbcr444 | CapsYcbcr422),
     kList19_42_3}, // 44 F48
    {"Univ_HDMI_DC",
     capsWord(EdidSignalHdmi, 1, EdidAudioAll,
              CapsYcbcr444 | CapsYcbcr422 | CapsDeepColor30 | CapsDeepColor36 | CapsDeepColorY444),
     kList19_42_3},                                                                  // 45 F49
    {"A720x480i59", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList168},         // 46 F50
    {"A720x576i50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList169},         // 47 F51
    {"A640x480p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList119},         // 48 F52
    {"A640x480p75", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList120},         // 49 F53
    {"A800x600p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList122},         // 50 F54
    {"A800x600p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList123},         // 51 F55
    {"A800x600p75", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList124},         // 52 F56
    {"A1024x768p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList125},        // 53 F57
    {"A1024x768p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList126},        // 54 F58
    {"A1024x768p75", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList127},        // 55 F59
    {"A1280x768p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList129},        // 56 F60
    {"A1280x768p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList130},        // 57 F61
    {"A1280x768p75", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList131},        // 58 F62
    {"A1360x768p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList132},        // 59 F63
    {"A1364x768p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList133},        // 60 F64
    {"A1364x768p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList134},        // 61 F65
    {"A1364x768p75", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList135},        // 62 F66
    {"A1280x1024p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList136},       // 63 F67
    {"A1280x1024p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList137},       // 64 F68
    {"A1366x1024p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList139},       // 65 F69
    {"A1400x1050p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList140},       // 66 F70
    {"A1400x1050p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList141},       // 67 F71
    {"A1400x1050p75", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList142},       // 68 F72
    {"A1920x1080i50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList50},        // 69 F73
    {"A1920x1080i59", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList167},       // 70 F74
    {"A1920x1080p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList42},        // 71 F75
    {"A1920x1080p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList19},        // 72 F76
    {"A1600x1200p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList144},       // 73 F77
    {"A1600x1200p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList145},       // 74 F78
    {"A1920x1200p60", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList146},       // 75 F79
    {"A1920x1200p50", capsWord(EdidSignalVga, 0, EdidAudioNone, 0), kList147},       // 76 F80
    {"Univ_Analog", capsWord(EdidSignalVga, 1, EdidAudioNone, 0), kList146_145_137}, // 77 F89
    {"D1920x2160p60", capsWord(EdidSignalDvidl, 0, EdidAudioNone, 0), kList155},     // 78 F90
    {"D1024x2400p60", capsWord(EdidSignalDvidl, 0, EdidAudioNone, 0), kList170},     // 79 F91
    {"D1920x2400p60", capsWord(EdidSignalDvidl, 0, EdidAudioNone, 0), kList154},     // 80 F92
    {"D2048x2400p60", capsWord(EdidSignalDvidl, 0, EdidAudioNone, 0), kList153},     // 81 F93
    {"D2048x1536p60", capsWord(EdidSignalDvidl, 0, EdidAudioNone, 0), kList163},     // 82 F94
    {"D2048x1536p75", capsWord(EdidSignalDvidl, 0, EdidAudioNone, 0), kList164},     // 83 F95
    {"D2560x1600p60", capsWord(EdidSignalDvidl, 0, EdidAudioNone, 0), kList152},     // 84 F96
    {"D3840x2400p24", capsWord(EdidSignalDvidl, 0, EdidAudioNone, 0), kList165},     // 85 F97
    {"H720p60_3D", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, Caps3d | CapsYcbcr444 | CapsYcbcr422),
     kList3}, // 86 F98
    {"H1080p60_3D", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, Caps3d | CapsYcbcr444 | CapsYcbcr422),
     kList19}, // 87 F99
    {"H1024x768p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList126}, // 88 F100
    {"H1280x1024p50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList136}, // 89 F101
    {"H1280x1024p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList137}, // 90 F102
    {"H1280x1024p75", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList138}, // 91 F103
    {"H1600x1200p50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList144}, // 92 F104
    {"H1600x1200p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList145}, // 93 F105
    {"H1920x1200p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList146}, // 94 F106
    {"H2560x1440p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList171_119}, // 95 F107
    {"H2560x1600p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList152_119}, // 96 F108
    {"H3840x2400p24", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList165_119}, // 97 F109
    {"H3840x2160p24", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList104_119}, // 98 F110
    {"H3840x2160p25", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList105_119}, // 99 F111
    {"H3840x2160p30", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList106_119}, // 100 F112
    {"Univ_4k_PCM", capsWord(EdidSignalHdmi, 2, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList106_19_42}, // 101 F118
    {"Univ_4k_ALL", capsWord(EdidSignalHdmi, 2, EdidAudioAll, CapsYcbcr444 | CapsYcbcr422),
     kList106_19_42}, // 102 F119
    {"H_UHDp60_420", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList108o_119}, // 103 F120
    {"H1440x1080p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList172_119}, // 104 F121
    {"H2560x2048p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList173_119}, // 105 F122
    {"H1280x800p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList174_119}, // 106 F123
    {"H1440x900p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList175_119}, // 107 F124
    {"H1366x768p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList176_119}, // 108 F125
    {"H1600x900p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList177_119}, // 109 F126
    {"H2048x1080p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList151_119}, // 110 F127
    {"H2560x1080p60", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList101_119}, // 111 F128
    {"H3440x1440p25", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList178_119}, // 112 F129
    {"H3440x1440p30", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList179_119}, // 113 F130
    {"H4096x2160p25", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList110_119}, // 114 F131
    {"H4096x2160p30", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList111_119}, // 115 F132
    {"4Kp60_420", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList113o_119}, // 116 F133
    {"H3440x1440p24", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList180_119}, // 117 F134
    {"H4096x2160p24", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList109_119}, // 118 F135
    {"H3840x2400p30", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList181_119}, // 119 F136
    {"HUHDp60_444", capsWord(EdidSignalHdmi2, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList108_119}, // 120 F137
    {"HUHDp50_444", capsWord(EdidSignalHdmi2, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList107_119}, // 121 F138
    {"H2_UHD_PCM", capsWord(EdidSignalHdmi2, 4, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList108c_107c_119}, // 122 F139
    {"H2_UHD_ALL", capsWord(EdidSignalHdmi2, 4, EdidAudioAll, CapsYcbcr444 | CapsYcbcr422),
     kList108c_107c_119}, // 123 F140
    {"H4Kp60_444", capsWord(EdidSignalHdmi2, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList113_119}, // 124 F141
    {"H4Kp50_444", capsWord(EdidSignalHdmi2, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList112_119}, // 125 F142
    {"H2_4K_PCM", capsWord(EdidSignalHdmi2, 3, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList113c_112c_119}, // 126 F143
    {"H2_4K_ALL", capsWord(EdidSignalHdmi2, 3, EdidAudioAll, CapsYcbcr444 | CapsYcbcr422),
     kList113c_112c_119}, // 127 F144
    {"H2560x2048p50", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList182_119}, // 128 F145
    {"H2_UHD_HDR",
     capsWord(EdidSignalHdmi2, 0, EdidAudioPcm,
              CapsDeepColor30 | CapsDeepColor36 | CapsDeepColorY444 | CapsHdr),
     kList108o_119}, // 129 F146
    {"H2_UHD_RB_PCM", capsWord(EdidSignalHdmi2, 4, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList183c_119}, // 130 F147
    {"H2_UHD_RB_ALL", capsWord(EdidSignalHdmi2, 4, EdidAudioAll, CapsYcbcr444 | CapsYcbcr422),
     kList183c_119}, // 131 F148
    {"H_UHDp50_420", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList107o_119}, // 132 F149
    {"H5120x1440p30", capsWord(EdidSignalHdmi2, 0, EdidAudioAll, CapsHdr | CapsDisplayId),
     kList184_0}, // 133 F150
    {"H5120x2160p30", capsWord(EdidSignalHdmi2, 0, EdidAudioAll, CapsHdr | CapsDisplayId),
     kList185_0}, // 134 F151
    {"H5120x2880p30", capsWord(EdidSignalHdmi2, 0, EdidAudioAll, CapsHdr | CapsDisplayId),
     kList186_0}, // 135 F152
    {"H7680x1080p60", capsWord(EdidSignalHdmi2, 0, EdidAudioAll, CapsHdr | CapsDisplayId),
     kList187_0}, // 136 F153
    {"Test4DtdHdmi", capsWord(EdidSignalHdmi, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422),
     kList19_42_80_0},                                                              // 137 F-
    {"Test4DtdDvi", capsWord(EdidSignalDvi, 0, EdidAudioNone, 0), kList19_42_80_0}, // 138 F-
    {"H2_4K_HDR_PCM",
     capsWord(EdidSignalHdmi2, 4, EdidAudioPcm,
              CapsYcbcr444 | CapsYcbcr422 | CapsDeepColor30 | CapsDeepColor36 | CapsDeepColorY444 | CapsHdr),
     kList108c_107c_119}, // 139 F154
    {"H2_4K_HDR_ALL",
     capsWord(EdidSignalHdmi2, 4, EdidAudioAll,
              CapsYcbcr444 | CapsYcbcr422 | CapsDeepColor30 | CapsDeepColor36 | CapsDeepColorY444 | CapsHdr),
     kList108c_107c_119}, // 140 F155
    {"5K_VIC123_PCM",
     capsWord(EdidSignalHdmi2, 0, EdidAudioPcm,
              CapsYcbcr444 | CapsYcbcr422 | CapsDeepColor30 | CapsDeepColor36 | CapsDeepColorY444 | CapsHdr),
     kList188_101_0}, // 141 F156
    {"5K_VIC123_ALL",
     capsWord(EdidSignalHdmi2, 0, EdidAudioAll,
              CapsYcbcr444 | CapsYcbcr422 | CapsDeepColor30 | CapsDeepColor36 | CapsDeepColorY444 | CapsHdr),
     kList188_101_0}, // 142 F157
    {"5K_VIC126_PCM",
     capsWord(EdidSignalHdmi2, 0, EdidAudioPcm,
              CapsDeepColor30 | CapsDeepColor36 | CapsDeepColorY444 | CapsHdr),
     kList189o_101_0}, // 143 F158
    {"5K_VIC126_ALL",
     capsWord(EdidSignalHdmi2, 0, EdidAudioAll,
              CapsDeepColor30 | CapsDeepColor36 | CapsDeepColorY444 | CapsHdr),
     kList189o_101_0}, // 144 F159
    {"4K_VIC107_PCM", capsWord(EdidSignalHdmi2, 0, EdidAudioPcm, CapsYcbcr444 | CapsYcbcr422 | CapsHdr),
     kList118_101_0}, // 145 F160
    {"4K_VIC107_ALL", capsWord(EdidSignalHdmi2, 0, EdidAudioAll, CapsYcbcr444 | CapsYcbcr422 | CapsHdr),
     kList118_101_0}, // 146 F161
};

} // namespace

// Supplies the signal part of generated product names. For example, EdidSignalDvidl with number 90
// gives QXRDVIDL_F90, and any unlisted type gives UNKN.
const char* signalTypeName(unsigned signalType)
{
    switch (signalType) {
    case EdidSignalVga:
        return "VGA";
    case EdidSignalDvi:
        return "DVI";
    case EdidSignalDvidl:
        return "DVIDL";
    case EdidSignalHdmi:
        return "HDMI";
    case EdidSignalDp:
        return "DP";
    case EdidSignalHdmi2:
        return "HDMI2";
    default:
        return "UNKN";
    }
}

const char* factoryEdidName(uint32_t index)
{
    // Both row 0 and any index past the table give an empty name.
    return index <= kFactoryEdidCount ? kRows[index].name : "";
}

FactoryEdidCaps factoryEdidCaps(uint32_t index)
{
    // Past the table, the answer is 0, the same capability word as row 0.
    return index <= kFactoryEdidCount ? kRows[index].caps : 0;
}

const FactoryTimingEntry* factoryEdidTimings(uint32_t index)
{
    // Never null for any index: past the table, the answer is the shared empty list, so callers
    // can walk it to its end marker.
    return index <= kFactoryEdidCount ? kRows[index].timings : kEmptyList;
}

// Worked values: index 24 gives 24 and 25 gives 29, 76 gives 80 and 77 gives 89, 100 gives 112 and
// 101 gives 118, 136 gives 153, and 139 gives 154.
int32_t factoryEdidNumber(uint32_t index)
{
    // Numbers 25-28, 81-88 and 113-117 belong to no entry; the two test entries 137 and 138
    // have no number.
    if (index <= 24) {
        return static_cast<int32_t>(index);
    }
    if (index <= 76) {
        return static_cast<int32_t>(index + 4);
    }
    if (index <= 100) {
        return static_cast<int32_t>(index + 12);
    }
    if (index <= 136) {
        return static_cast<int32_t>(index + 17);
    }
    if (index <= 138) {
        // The two test entries get -1, as does any index past the table further down.
        return -1;
    }
    // Indexes from 139 up to kFactoryEdidCount add 15, so 146 gives 161.
    if (index <= kFactoryEdidCount) {
        return static_cast<int32_t>(index + 15);
    }
    return -1;
}
