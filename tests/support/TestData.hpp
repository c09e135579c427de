#pragma once

#include <string>

// The shared test data directory (real EDIDs and the like), read in place from ZR2S_TESTDATA,
// which the build points at ../shared/testdata beside the checkout. Empty when it is absent;
// tests then GTEST_SKIP() with a clear message.
std::string testDataDirectory();
