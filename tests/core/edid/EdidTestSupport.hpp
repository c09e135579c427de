#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edid/CeaExtension.hpp"
#include "edid/EdidContainer.hpp"

// An EDID buffer of exactly 384 heap bytes, so AddressSanitizer catches any read past it.
class EdidBuffer {
public:
    EdidBuffer() : bytes_(new uint8_t[kEdidBufferSize]()) { edidInit(edid_, bytes_.get()); }
    // The first 384 bytes of the data; a shorter EDID leaves the rest zero.
    explicit EdidBuffer(const std::vector<uint8_t>& data);

    EdidHandle edid() const { return edid_; }
    uint8_t* bytes() const { return bytes_.get(); }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    uint8_t* block(unsigned index) const { return bytes_.get() + index * kEdidBlockSize; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    EdidHandle edid_;
};

// "65 03 0c 00" -> bytes.
std::vector<uint8_t> hexBytes(const std::string& text);

// 1920x1080 at 60 Hz, 148.5 MHz, digital separate sync, positive polarities.
void fillDtd1080p60(uint8_t* descriptor);

// A base block that passes the EDID 1.3 compliance rules: a detailed timing, range limits,
// a product name and a dummy descriptor; checksum fixed, no extension.
void buildCompliantBase13(EdidHandle edid);

// A CEA extension at block 1 (counted), revision 3, with the data blocks given as hex, closed
// and with one 1080p timing; checksums of the whole EDID fixed.
void addCeaExtension(EdidHandle edid, const std::vector<std::string>& dataBlocks);

// One EDID of the shared test data with the standard decoder's reading of it.
struct RealEdid {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reading;
};

// Every real EDID of the shared test data, by name; empty when the data is absent.
std::vector<RealEdid> loadRealEdids();

// The index of the built-in EDID of that name (1 to kFactoryEdidCount); 0, failing the test, if
// there is none.
uint32_t builtInIndex(const char* name);
