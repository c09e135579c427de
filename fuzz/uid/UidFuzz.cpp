// The identity record comes off an EEPROM that production tools, older firmware or a failing
// chip may have filled with anything, and the extended table's setters take text from a
// production client. The first 1024 bytes of the input are the record (a shorter input is
// padded as an erased EEPROM would be); the rest is one text.
//
// Every record getter and every row of the node is read into heap memory exactly as large as
// the value's longest form, so that AddressSanitizer sees a write of one byte past it; the
// version parsers and every extended-table setter then take the text, and the node is read
// again over what they stored.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Lock/Lock.hpp"
#include "hardware/McuUidNode.hpp"
#include "hardware/MemoryMappedRandomAccessStorage.hpp"
#include "hardware/UidRecord.hpp"

namespace {

using namespace UidRecordLayout;
using D = McuPropertyDescriptor;

// Heap memory of exactly size bytes, filled with a marker.
std::unique_ptr<uint8_t[]> exact(size_t size)
{
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size]);
    std::memset(memory.get(), 0xA5, size);
    return memory;
}

char* asText(const std::unique_ptr<uint8_t[]>& memory)
{
    return reinterpret_cast<char*>(memory.get());
}

void assertTerminated(const std::unique_ptr<uint8_t[]>& memory, size_t size)
{
    assert(strnlen(asText(memory), size) < size);
}

template <typename Getter> void readText(Getter getter, size_t size, bool terminated)
{
    auto memory = exact(size);
    getter(asText(memory), static_cast<uint32_t>(size));
    if (terminated) {
        assertTerminated(memory, size);
    }
}

// The text of a hardware version word: inside its buffer, its length returned; once more cut
// to a smaller buffer.
void formatHw(const uint8_t word[4], size_t cut)
{
    auto text = exact(UidRecord::hwVersionTextSize);
    const int length = UidRecord::formatHwVersion(asText(text), UidRecord::hwVersionTextSize, word);
    assert(length >= 0 && static_cast<size_t>(length) == std::strlen(asText(text)));
    if (cut > 0) {
        auto small = exact(cut);
        UidRecord::formatHwVersion(asText(small), cut, word);
        assertTerminated(small, cut);
    }
}

// The same for a firmware entry; a non-empty text reads back as the entry (byte 7, which the
// text does not carry, aside).
void formatFirmware(const uint8_t entry[8], size_t cut)
{
    auto text = exact(UidRecord::firmwareVersionTextSize);
    const int length =
        UidRecord::formatFirmwareVersion(asText(text), UidRecord::firmwareVersionTextSize, entry);
    assert(length >= 0 && static_cast<size_t>(length) == std::strlen(asText(text)));
    if (length > 0) {
        uint8_t back[8];
        assert(!UidRecord::parseFirmwareVersion(asText(text), back).failed());
        assert(std::memcmp(back, entry, 7) == 0 && back[7] == 0);
    }
    if (cut > 0) {
        auto small = exact(cut);
        UidRecord::formatFirmwareVersion(asText(small), cut, entry);
        assertTerminated(small, cut);
    }
}

void readRecord(UidRecord& record, size_t cut)
{
    record.hasMagic();
    uint8_t version = 0;
    record.getUidVersion(version);
    readText([&](char* b, uint32_t s) { record.getProductName(b, s); }, nameSize, true);
    readText([&](char* b, uint32_t s) { record.getDeviceLabel(b, s); }, nameSize, true);
    readText([&](char* b, uint32_t s) { record.getProductSerialNumber(b, s); }, serialNumberSize, true);
    readText([&](char* b, uint32_t s) { record.getAccessorySerialNumber(b, s); }, serialNumberSize, true);
    readText([&](char* b, uint32_t s) { record.getProductPartNumber(b, s); }, partNumberSize + 1, true);
    readText([&](char* b, uint32_t s) { record.getAccessoryPartNumber(b, s); }, partNumberSize + 1, true);
    readText([&](char* b, uint32_t s) { record.getAccessoryPartNumber(b, s); }, partNumberSize, false);
    readText([&](char* b, uint32_t s) { record.getDateOfAssembly(b, s); }, assemblyFieldSize, false);
    readText([&](char* b, uint32_t s) { record.getLocationOfAssembly(b, s); }, assemblyFieldSize, false);
    readText([&](char* b, uint32_t s) { record.getDateOfTest(b, s); }, assemblyFieldSize, false);
    readText([&](char* b, uint32_t s) { record.getLocationOfTest(b, s); }, assemblyFieldSize, false);
    record.getProductPartNumberValue();
    record.getAccessoryPartNumberValue();

    auto word = exact(hwVersionSize);
    auto entry = exact(firmwareVersionSize);
    if (!record.getHwVersion(word.get()).failed()) {
        UidRecord::hwVersionMajor(word.get());
        UidRecord::hwVersionMinor(word.get());
        formatHw(word.get(), cut);
    }
    // One past the last index too: refused without touching the memory.
    for (uint8_t i = 0; i <= addonHwVersionCount; ++i) {
        if (!record.getAddonHwVersion(word.get(), i).failed()) {
            formatHw(word.get(), cut);
        }
    }
    for (uint8_t i = 0; i <= firmwareVersionCount; ++i) {
        if (!record.getAdditionalFirmwareVersion(entry.get(), i).failed()) {
            formatFirmware(entry.get(), cut);
        }
    }

    uint32_t flags = 0;
    record.getSystemInformationField(flags);
    bool flag = false;
    record.getSifDemoSample(flag);
    record.getSifEngineeringSample(flag);
    record.getSifRestoreIp(flag);
    record.getSifFactoryDefault(flag);
    record.getSifBootCompleted(flag);
    record.getSifDeepErase(flag);
    auto block = exact(networkBlockSize);
    record.getNetworkBlock(block.get());
    auto mac = exact(macAddressSize);
    record.getMacAddress(mac.get());
    auto ip = exact(ipAddressSize);
    record.getIpAddress(ip.get());
    record.getRestoreIpAddress(0);
    record.restoreIpPrefixLength();
}

// Every row at the size the node names for it, and texts once more cut to a smaller size.
void readNode(Mcu::UidNode& node, size_t cut)
{
    for (uint16_t i = 0; i < node.descriptorCount(); ++i) {
        const D* row = node.descriptorAt(i);
        const uint32_t size = Mcu::UidNode::valueSize(row);
        assert(size > 0);
        auto value = exact(size);
        assert(node.get(row->name, value.get(), size) == 0);
        if (row->type == D::typeText) {
            assertTerminated(value, size);
            if (cut > 0 && cut < size) {
                auto small = exact(cut);
                assert(node.get(row->name, small.get(), static_cast<uint32_t>(cut)) == 0);
                assertTerminated(small, cut);
            }
        } else if (row->type == D::typeBinary) {
            const uint32_t length = value[0] | (value[1] << 8);
            assert(length == 0 || length == 4);
        } else {
            assert(value[0] <= 1);
        }
    }
}

// Every writable row of the extended table takes the text (the binary row its bytes).
void writeNode(Mcu::UidNode& node, const std::string& text)
{
    for (uint16_t i = 0; i < node.descriptorCount(); ++i) {
        const D* row = node.descriptorAt(i);
        if (row->access != D::accessReadWrite) {
            continue;
        }
        const size_t size = row->type == D::typeText ? text.size() + 1 : text.size();
        auto value = exact(size == 0 ? 1 : size);
        std::memcpy(value.get(), text.data(), text.size());
        if (row->type == D::typeText) {
            value[text.size()] = 0;
        }
        const int32_t result = node.set(row->name, value.get(), static_cast<uint32_t>(size));
        assert(result == 0 || result == 4);
        (void)result;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(recordSize, 0xFF);
    const size_t recordPart = size < recordSize ? size : recordSize;
    std::memcpy(image.data(), data, recordPart);
    const std::string text(reinterpret_cast<const char*>(data) + recordPart, size - recordPart);
    // A smaller buffer for the cut texts, from the text's first byte.
    const size_t cut = text.empty() ? 0 : static_cast<uint8_t>(text[0]) % 48;

    MemoryMappedRandomAccessStorage storage(image.data(), recordSize);
    RecursiveMutex lock;
    UidRecord record(&storage, &lock);
    readRecord(record, cut);
    Mcu::UidNode standard(&record, false);
    readNode(standard, cut);

    // The parsers on the text, each read into exact memory; what they accept formats again.
    const std::string terminated = text.c_str();
    auto word = exact(hwVersionSize);
    auto entry = exact(firmwareVersionSize);
    if (!UidRecord::parseHwVersion(terminated.c_str(), word.get()).failed()) {
        formatHw(word.get(), cut);
    }
    if (!UidRecord::parseFirmwareVersion(terminated.c_str(), entry.get()).failed()) {
        formatFirmware(entry.get(), cut);
    }

    Mcu::UidNode extended(&record, true);
    writeNode(extended, text);
    readNode(extended, cut);
    readRecord(record, cut);
    return 0;
}
