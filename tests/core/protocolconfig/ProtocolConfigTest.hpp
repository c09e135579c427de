#pragma once

#include <string>

// Empty when the test process runs in a network namespace of its own; else why not.
const std::string& privateNetworkError();
