/*
 * Picks the test data directory from the environment or the build's default, returning it only
 * when it exists.
 */
#include "TestData.hpp"

#include <cstdlib>
#include <filesystem>

std::string testDataDirectory()
{
    const char* exported = std::getenv("ZR2S_TESTDATA");
    // An exported but empty ZR2S_TESTDATA counts as unset.
    const char* dir = exported != nullptr && exported[0] != '\0' ? exported : ZR2S_TESTDATA_DIR;
    return std::filesystem::is_directory(dir) ? std::string(dir) : std::string();
}
