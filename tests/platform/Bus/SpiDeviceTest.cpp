/*
 * Checks that each SpiDevice operation becomes exactly one SpiBus::transfer call carrying the
 * expected records. RecordingSpiBus snapshots every record it is handed. shapeCases pairs a call
 * on SpiDevice with the records it must produce, and the parameterized fixture runs each entry on
 * a fresh bus, Buffers and configuration. It compares buffer pointers, lengths, word sizes, flags
 * and clocks one record at a time. The last test hands ready-made records to transferRecords and
 * checks that their own clocks and flags survive.
 */
#include "Bus/SpiDevice.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A record as the bus saw it, with the single word copied while the call was running.
struct SeenRecord {
    uint8_t* rx;
    const uint8_t* tx;
    uint32_t length;
    uint32_t clock;
    uint8_t bitsPerWord;
    uint8_t flags;
    // Zero unless the record had SingleWordTx and a tx pointer. In that case the word is read
    // through txBuffer during the call, so the test compares this copy and never dereferences tx
    // afterwards.
    uint16_t singleWord;
};

// Bus double that counts lock, unlock and transfer calls, remembers the configuration pointer of
// the last transfer and snapshots that transfer's records.
class RecordingSpiBus : public SpiBus {
public:
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }
    ErrorCode transfer(const SpiTransferRecord* records, uint32_t count,
                       const SpiChipSelectConfig* config) override
    {
        ++calls;
        lastConfig = config;
        // seen is cleared on each call, so after a test it holds only the last transfer's records;
        // calls tells whether there was more than one.
        seen.clear();
        for (uint32_t i = 0; i < count; ++i) {
            const SpiTransferRecord& r = records[i];
            uint16_t word = 0;
            if ((r.flags & SpiTransferRecord::SingleWordTx) != 0 && r.txBuffer != nullptr) {
                // Two bytes are copied when the word is wider than 8 bits, else one, and the other
                // byte of word stays zero.
                std::memcpy(&word, r.txBuffer, r.bitsPerWord > 8 ? 2 : 1);
            }
            seen.push_back({r.rxBuffer, r.txBuffer, r.length, r.clock, r.bitsPerWord, r.flags, word});
        }
        return result;
    }

    int locks = 0;
    int unlocks = 0;
    int calls = 0;
    const SpiChipSelectConfig* lastConfig = nullptr;
    std::vector<SeenRecord> seen;
    // A nonzero stacked code, 0x61 under the nibble stacking the ErrorCode tests show. Each test
    // expects the device to return exactly this, so a device that rewrote or dropped the bus's
    // code would fail.
    ErrorCode result = ErrorCode(6).push(1); // passed back unchanged
};

// Buffers every case refers to by name.
struct Buffers {
    uint8_t txA[4] = {1, 2, 3, 4};
    uint8_t txB[6] = {5, 6, 7, 8, 9, 10};
    uint8_t rx[8] = {};
};

// Which buffer a record's tx pointer must equal. Value only requires a non-null pointer and checks
// the copied single word instead, since that word is not in Buffers.
enum class Tx { None, A, B, Value };
enum class Rx { None, Buffer };

struct Expected {
    Tx tx;
    Rx rx;
    // The count given to the call, unchanged even for 16-bit words: read16(rx, 8) is expected to
    // produce length 8.
    uint32_t length;
    uint8_t bits;
    uint8_t flags;
    uint16_t value; // the single word, for Tx::Value
};

struct ShapeCase {
    const char* name;
    std::function<ErrorCode(SpiDevice&, Buffers&)> call;
    std::vector<Expected> records;
};

constexpr uint8_t Single = SpiTransferRecord::SingleWordTx;

// Two-part operations give two records in one call. The first is always an 8-bit write of the
// first buffer and the second carries the operation's word size, so writeRead16(txA, 2, rx, 4)
// yields {txA, length 2, 8 bits} then {rx, length 4, 16 bits}. Only the value writes set
// SingleWordTx.
const ShapeCase shapeCases[] = {
    {"transfer8",
     [](SpiDevice& d, Buffers& b) { return d.transfer8(b.txA, b.rx, 4); },
     {{Tx::A, Rx::Buffer, 4, 8, 0, 0}}},
    {"read8",
     [](SpiDevice& d, Buffers& b) { return d.read8(b.rx, 3); },
     {{Tx::None, Rx::Buffer, 3, 8, 0, 0}}},
    {"write8", [](SpiDevice& d, Buffers& b) { return d.write8(b.txA, 2); }, {{Tx::A, Rx::None, 2, 8, 0, 0}}},
    {"writeValue8",
     [](SpiDevice& d, Buffers&) { return d.writeValue8(0xA7, 1); },
     {{Tx::Value, Rx::None, 1, 8, Single, 0xA7}}},
    {"transfer16",
     [](SpiDevice& d, Buffers& b) { return d.transfer16(b.txA, b.rx, 4); },
     {{Tx::A, Rx::Buffer, 4, 16, 0, 0}}},
    {"read16",
     [](SpiDevice& d, Buffers& b) { return d.read16(b.rx, 8); },
     {{Tx::None, Rx::Buffer, 8, 16, 0, 0}}},
    {"write16",
     [](SpiDevice& d, Buffers& b) { return d.write16(b.txB, 6); },
     {{Tx::B, Rx::None, 6, 16, 0, 0}}},
    {"writeValue16",
     [](SpiDevice& d, Buffers&) { return d.writeValue16(0xBEEF, 2); },
     {{Tx::Value, Rx::None, 2, 16, Single, 0xBEEF}}},
    {"writeRead8",
     [](SpiDevice& d, Buffers& b) { return d.writeRead8(b.txA, 1, b.rx, 5); },
     {{Tx::A, Rx::None, 1, 8, 0, 0}, {Tx::None, Rx::Buffer, 5, 8, 0, 0}}},
    {"writeWrite8",
     [](SpiDevice& d, Buffers& b) { return d.writeWrite8(b.txA, 2, b.txB, 6); },
     {{Tx::A, Rx::None, 2, 8, 0, 0}, {Tx::B, Rx::None, 6, 8, 0, 0}}},
    {"writeWriteValue8",
     [](SpiDevice& d, Buffers& b) { return d.writeWriteValue8(b.txA, 3, 0x5C, 1); },
     {{Tx::A, Rx::None, 3, 8, 0, 0}, {Tx::Value, Rx::None, 1, 8, Single, 0x5C}}},
    {"writeRead16",
     [](SpiDevice& d, Buffers& b) { return d.writeRead16(b.txA, 2, b.rx, 4); },
     {{Tx::A, Rx::None, 2, 8, 0, 0}, {Tx::None, Rx::Buffer, 4, 16, 0, 0}}},
    {"writeWrite16",
     [](SpiDevice& d, Buffers& b) { return d.writeWrite16(b.txA, 1, b.txB, 4); },
     {{Tx::A, Rx::None, 1, 8, 0, 0}, {Tx::B, Rx::None, 4, 16, 0, 0}}},
    {"writeWriteValue16",
     [](SpiDevice& d, Buffers& b) { return d.writeWriteValue16(b.txA, 4, 0x1234, 2); },
     {{Tx::A, Rx::None, 4, 8, 0, 0}, {Tx::Value, Rx::None, 2, 16, Single, 0x1234}}},
};

class SpiDeviceShape : public ::testing::TestWithParam<ShapeCase> {
protected:
    RecordingSpiBus bus;
    const SpiChipSelectConfig config{nullptr, 2000000, 3};
    SpiDevice device{&bus, &config};
    Buffers buffers;
};

TEST_P(SpiDeviceShape, OneBusCallWithTheTableRecords)
{
    const ShapeCase& c = GetParam();
    EXPECT_EQ(c.call(device, buffers), bus.result) << "the bus's code comes back unchanged";
    EXPECT_EQ(bus.calls, 1);
    EXPECT_EQ(bus.lastConfig, &config);
    // ASSERT stops the test before the loop indexes seen past its end when the record count is
    // wrong.
    ASSERT_EQ(bus.seen.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
        const Expected& want = c.records[i];
        const SeenRecord& got = bus.seen[i];
        SCOPED_TRACE("record " + std::to_string(i));
        switch (want.tx) {
        case Tx::None:
            EXPECT_EQ(got.tx, nullptr);
            break;
        case Tx::A:
            EXPECT_EQ(got.tx, buffers.txA);
            break;
        case Tx::B:
            EXPECT_EQ(got.tx, buffers.txB);
            break;
        // A value write's pointer cannot be matched against any buffer here, so only non-null and
        // the copied word are checked.
        case Tx::Value:
            EXPECT_NE(got.tx, nullptr);
            EXPECT_EQ(got.singleWord, want.value);
            break;
        }
        EXPECT_EQ(got.rx, want.rx == Rx::Buffer ? buffers.rx : nullptr);
        EXPECT_EQ(got.length, want.length);
        EXPECT_EQ(got.bitsPerWord, want.bits);
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.clock, config.clock) << "every record carries the device's clock";
    }
    EXPECT_EQ(bus.locks, 0) << "the bus locks its own transfers";
}

// Each instance is named after its case's name field, so names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, SpiDeviceShape, ::testing::ValuesIn(shapeCases),
                         [](const ::testing::TestParamInfo<ShapeCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

TEST(SpiDevice, CallerRecordsPassUnchanged)
{
    RecordingSpiBus bus;
    const SpiChipSelectConfig config{nullptr, 1000000, 0};
    SpiDevice device(&bus, &config);
    uint8_t rx[2];
    const uint8_t tx[3] = {1, 2, 3};
    // The first record's clock 125000 differs from the configuration's 1000000, and the second's
    // is 0. The checks below can therefore tell a passed-through clock from one filled in by the
    // device.
    const SpiTransferRecord records[] = {
        {nullptr, tx, 3, 125000, 8, SpiTransferRecord::KeepChipSelect},
        {rx, nullptr, 2, 0, 16, 0},
    };
    EXPECT_EQ(device.transferRecords(records, 2), bus.result);
    ASSERT_EQ(bus.seen.size(), 2u);
    EXPECT_EQ(bus.seen[0].clock, 125000u) << "not replaced by the configuration's";
    EXPECT_EQ(bus.seen[0].flags, SpiTransferRecord::KeepChipSelect);
    EXPECT_EQ(bus.seen[1].clock, 0u);
    EXPECT_EQ(bus.seen[1].rx, rx);
    EXPECT_EQ(bus.seen[1].bitsPerWord, 16);
}

} // namespace
