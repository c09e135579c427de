#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DecoderRun {
    int status = -1; // exit status, -1 when the decoder did not run to its end
    std::string output;
};

// Debian's edid-decode, the independent reference the codec's output is checked against: empty
// when it is installed, else why the test skips.
std::string decoderMissing();
// Runs the decoder with the arguments (no shell); standard output and error together.
DecoderRun runDecoder(const std::vector<std::string>& arguments);
// Writes the bytes to a new file; false on any failure.
bool writeFileBytes(const std::string& path, const uint8_t* bytes, size_t size);
