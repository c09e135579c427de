#include "hardware/SocDetection.hpp"

#include <string>

#include "FileDescriptor/RegularFile.hpp"

bool isImx6Soc()
{
    // A name on one of its lines; an unreadable file names none.
    std::string text;
    return readRegularFile("/sys/bus/soc/devices/soc0/soc_id", text) == 0 &&
           text.find("i.MX6") != std::string::npos;
}
