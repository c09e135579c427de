#pragma once

// The SIS-compatible executor's answers that change nothing, on an 8x8 frame; shared by the
// executor's own tests and the end-to-end ones.

struct SisExchange {
    const char* request;
    const char* answer;
};

inline constexpr SisExchange kSisQueries[] = {
    {"I", "V8X8 A8X8\r\n"},
    {"i", "V8X8 A8X8\r\n"},
    {"N", "N60-325-05\r\n"},
    {"Q", "VER 2.0\r\n"},
    {"{P_?}", "(CURRENT PROTOCOL = #2)\r\n"},
    {"{P_2}", "(PROTOCOL #2 SELECTED!)\r\n"},
    {"vm", "\r\n"},
    {"1*1b", "\r\n"},
    {"3*2B", "\r\n"},
    {"V0!", "E12\r\n"},
    {"9*1!", "E01\r\n"},
    {"1*9!", "E12\r\n"},
    {"V3%", "OUT03 IN00 VID\r\n"},
    {"VM", "0 0 0 0 0 0 0 0 MUT\r\n"},
};
