#include "TestData.hpp"

#include <cstdlib>
#include <filesystem>

std::string testDataDirectory()
{
    if (const char* dir = std::getenv("ZR2S_TESTDATA"); dir != nullptr && dir[0] != '\0') {
        if (std::filesystem::is_directory(dir)) {
            return dir;
        }
    }
    return std::string();
}
