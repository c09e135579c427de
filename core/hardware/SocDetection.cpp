#include "hardware/SocDetection.hpp"

#include <fstream>
#include <string>

#include "System/RootPath.hpp"

bool isImx6Soc()
{
    std::ifstream file(resolvePath("/sys/bus/soc/devices/soc0/soc_id"));
    std::string line;
    while (std::getline(file, line)) {
        if (line.find("i.MX6") != std::string::npos) {
            return true;
        }
    }
    return false;
}
