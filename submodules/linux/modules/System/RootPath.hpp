#pragma once

#include <string>

// Every absolute path the programs open goes through here. With ZR2S_ROOT set (the simulated
// chassis, the tests) an absolute path is taken below that directory; otherwise, and for
// relative paths, the path is returned as it is.
std::string resolvePath(const char* path);

// The directory in ZR2S_ROOT, or the empty text when it is not set.
std::string rootDirectory();
