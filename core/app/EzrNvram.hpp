#pragma once

#include <cstdint>

class Log;

// The system-on-chip register word that keeps its value across a reboot, read and written
// through /dev/mem. Its bits belong to its users (settings restore, system update hand-over).
// The boot's SoC detection calls setSocType before any other use; until then the address is
// the non-i.MX6 one. Every access maps the register page anew.
class EzrNvram {
public:
    static constexpr uint32_t imx6Address = 0x020CC068;
    static constexpr uint32_t otherSocAddress = 0x400A7068;
    static constexpr uint32_t readFailed = 0xFFFFFFFF;

    EzrNvram() = delete;

    static void setSocType(bool isImx6);
    static uint32_t getAddress();

    // The word, or 0xFFFFFFFF when /dev/mem cannot be opened, mapped or released (logged);
    // a word that holds 0xFFFFFFFF looks the same.
    static uint32_t read();
    // Stores the word and reads it back: 0 when the read-back matches, else -1 (logged).
    static int write(uint32_t value);

    // Where failures are logged; null (the default) is the core log.
    static void setLog(Log* log);
};
