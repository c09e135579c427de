#pragma once

#include <cstdint>

// The AVI InfoFrame as the boards deliver it, in the aviIf field of the video status and in
// the input's port configuration: the three header bytes (type 0x82, version, length), then
// data byte n at index n + 2; the boards drop the checksum (the status reports it in
// aviIfError). Everything that reads an AVI InfoFrame reads it through this view, which never
// reads beyond the bytes it was given: a field a short frame does not carry reads as absent.
class AviInfoFrame {
public:
    static constexpr uint8_t typeCode = 0x82;
    static constexpr int absent = -1;

    // Not copied: the bytes must outlive the view. data may be null when size is 0.
    AviInfoFrame(const uint8_t* data, uint32_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

    uint32_t size() const { return size_; }
    bool isAvi() const { return size_ > 0 && data_[0] == typeCode; }
    // The header's length byte, or absent.
    int length() const { return byteAt(2); }
    // Data byte n (1-based), or absent.
    int dataByte(uint32_t n) const { return byteAt(n + 2); }
    // Y2 Y1 Y0 of data byte 1, or absent.
    int colorSpaceCode() const { return field(1, 5, 7); }
    // Q1 Q0 of data byte 3, or absent.
    int quantizationRange() const { return field(3, 2, 3); }
    // Data byte 4, or absent.
    int vic() const { return dataByte(4); }

    // The video status ColorSpace number of a colour space code: 0 RGB, 1 YUV 4:2:2, 2 YUV
    // 4:4:4, 3 YUV 4:2:0; 15 (no colour space) for the reserved codes and for absent.
    static uint32_t colorSpaceOf(int code);
    // The video status ColorRange number of a quantization range: 1 Limited, 2 Full, else 15.
    static uint32_t colorRangeOf(int quantization);

private:
    int byteAt(uint32_t index) const { return index < size_ ? data_[index] : absent; }
    int field(uint32_t n, unsigned low, unsigned high) const
    {
        const int value = dataByte(n);
        return value == absent ? absent : (value >> low) & ((1 << (high - low + 1)) - 1);
    }

    const uint8_t* data_;
    uint32_t size_;
};
