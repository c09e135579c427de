#pragma once

#include <cstdint>

#include "FileDescriptor/FileDescriptor.hpp"

// Line settings as small indexes, as the SERIAL node stores them.
struct SerialPortSettings {
    int32_t baudRate; // 0-12: B0, B200, B300, B600, B1200, B1800, B2400, B4800, B9600,
                      //       B19200, B38400, B57600, B115200
    int32_t dataBits; // 0-3: 5, 6, 7 or 8 bits
    int32_t parity;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int32_t stopBits; // 0 one stop bit, 2 two stop bits
};

// A terminal device in raw mode: no line editing, echo, signals or character translation,
// no flow control; a read blocks until at least one byte has arrived.
class SerialPort : public FileDescriptorReadWrite {
public:
    SerialPort() = default;

    // Opens read-write, blocking, close-on-exec and without becoming the controlling
    // terminal, then configures. 0, or -1 with nothing left open.
    int open(const char* path, const SerialPortSettings& settings);
    // 0, or -1 when a setting is out of range (the port keeps its previous settings) or the
    // driver did not take all of them.
    int configure(const SerialPortSettings& settings);
    // Discards unread input and unsent output; the tcflush result.
    int flush();
};
