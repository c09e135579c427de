// The configuration files of wpa_supplicant and nslcd are the system's: an administrator, an
// update or a broken disk may leave any bytes in them. The first input byte picks the routine
// and its separators, the rest is the file; keys are those the nodes use, among them keys
// whose words begin other keys' words.
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "network/ConfigFileRoutines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t choice = data[0];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string separators = (choice & 0x8) != 0 ? " \t" : " \t=";
    const std::string mark = (choice & 0x10) != 0 ? "" : "#";
    std::istringstream in(file);
    std::ostringstream out;
    switch (choice % 8) {
    case 0: {
        std::string identity;
        std::string password;
        std::string base;
        std::string basePasswd;
        readConfigValues(
            in,
            {{"identity", &identity}, {"password", &password}, {"base", &base}, {"base passwd", &basePasswd}},
            separators, mark);
        break;
    }
    case 1:
        replaceConfigValues(in, out, {{"identity", "\"user\""}, {"password", "\"p w\""}, {"", "x"}},
                            separators, mark);
        break;
    case 2:
        replaceOrAppendConfigValues(in, out, {{"uri", "ldap://a"}, {"map passwd uid", "x"}}, separators,
                                    mark);
        break;
    case 3:
        uncommentConfigKeys(in, out, {"binddn", "bindpw", "base passwd"}, separators, mark);
        break;
    case 4:
        commentConfigKeys(in, out, {"ssl", "tls_reqcert", ""}, separators, mark);
        break;
    case 5:
        toggleConfigComments(in, out, {"binddn"}, {"binddn", "ssl"}, separators, mark);
        break;
    default: {
        size_t position = choice;
        size_t length = 0;
        nextConfigToken(file, separators, position, length);
        matchConfigKey(file, "map passwd uid", separators);
        break;
    }
    }
    return 0;
}
