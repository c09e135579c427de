#pragma once

#include <string>

// The shared test data directory (real EDIDs and the like), read in place: ZR2S_TESTDATA when
// it is exported, else ../shared/testdata beside the checkout as the build found it. Empty when
// that is not a directory; tests then GTEST_SKIP() with a clear message.
std::string testDataDirectory();
