/*
 * Tests VariantManager, which asks for the part number and add-on hardware version entries 2 to 22
 * after the connection comes up. It takes the answers through onValue or onChange, then picks the
 * frame descriptor by part number, sorts board versions into input and output slots and emits
 * variantIdentified. Version texts of the form V<number>_ become packed record words that
 * FrameDescriptor reads. A lost connection clears the identification.
 */
#include "core/VariantManager.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "MenuTestSupport.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

struct Variant : testing::Test {
    void SetUp() override { ASSERT_TRUE(peer.connect()); }
    // Part number, then entries 2 to 22 with these texts (entry n gets text(n)).
    void report(const QString& partNumber, const std::function<QString(int)>& text)
    {
        // Part number first, then the entries in order.
        variant.onValue("/.PartNumber", partNumber);
        for (int entry = 2; entry <= 22; ++entry) {
            variant.onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry), text(entry));
        }
    }
    ConnectedClient peer;
    VariantManager variant{peer.client.get()};
};

QString partNumberOfRow(unsigned row)
{
    return QString::number(frameDescriptorOfRow(row)->partNumber.value());
}

TEST_F(Variant, VersionTexts)
{
    struct Case {
        const char* text;
        int version;
    };
    // Only V, decimal digits, then an underscore give a version. Lower-case v, no digits, no
    // underscore or a number too large all give 0.
    const Case cases[] = {{"V21_ABC1", 21}, {"V12_3", 12},        {"21", 0}, {"V_1", 0},
                          {"v12_1", 0},     {"V99999999999_", 0}, {"V1", 0}, {"", 0}};
    for (const Case& testCase : cases) {
        EXPECT_EQ(VariantManager::versionOfText(testCase.text), testCase.version) << testCase.text;
    }
    const uint32_t record = VariantManager::versionRecordOf(21);
    // For 21 the word has the top bit set, 2 shifted to bit 23 and 1 shifted to bit 19.
    EXPECT_EQ(record, 0x80000000u | 2u << 23 | 1u << 19);
}

TEST_F(Variant, IdentifiesTheFrameAndSortsTheBoardsIntoSlots)
{
    QSignalSpy identified(&variant, &VariantManager::variantIdentified);
    variant.connectionStateChanged(true);
    // The board of entry n reports V(n mod 10 + 10)_1: versions 12 .. 19, 10, 11, 12 ...
    const auto text = [](int entry) { return QStringLiteral("V%1_1").arg(entry % 10 + 10); };
    variant.onValue("/.PartNumber", partNumberOfRow(6));
    // 22 GET lines: 0000 for the part number, then 0001 to 0021 for entries 2 to 22.
    EXPECT_EQ(peer.receivedLines(22).size(), 22);
    EXPECT_EQ(peer.server.received[0], "0000#GET /.PartNumber");
    EXPECT_EQ(peer.server.received[1], "0001#GET /MANAGEMENT/UID.AddonHwVersion2");
    EXPECT_EQ(peer.server.received[21], "0021#GET /MANAGEMENT/UID.AddonHwVersion22");
    for (int entry = 2; entry <= 21; ++entry) {
        variant.onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry), text(entry));
    }
    // Entry 1 is outside 2 to 22, so it does not complete the set.
    variant.onValue("/MANAGEMENT/UID.AddonHwVersion1", "V99_1");
    EXPECT_EQ(identified.size(), 0) << "entry 22 is still awaited";
    // A change for entry 22 completes the set, though "garbage" holds no version.
    variant.onChange("/MANAGEMENT/UID.AddonHwVersion22", "garbage");
    ASSERT_EQ(identified.size(), 1);
    EXPECT_EQ(variant.variant(), frameDescriptorOfRow(6));
    // The expected slots come from the same descriptor fed with the record words of the texts.
    FrameDescriptor::CardVersionWords words{};
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] =
            VariantManager::versionRecordOf(VariantManager::versionOfText(text(static_cast<int>(i) + 2)));
    }
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> outputs;
    ASSERT_FALSE(frameDescriptorOfRow(6)->appendCardTypes(words, inputs, outputs).failed());
    ASSERT_EQ(variant.inputBoards(), inputs);
    ASSERT_EQ(variant.outputBoards(), outputs);
    EXPECT_EQ(variant.boardVersion(1, 0), 12);
    EXPECT_EQ(variant.boardVersion(1, 2), 16);
    EXPECT_EQ(variant.boardVersion(2, 0), 14);
    // An index past the end of the inputs, or a negative one, gives 0.
    EXPECT_EQ(variant.boardVersion(1, static_cast<int>(inputs.size())), 0) << "a slot the frame lacks";
    EXPECT_EQ(variant.boardVersion(2, -1), 0);
    // Identified: further values change nothing until the next connection.
    variant.onValue("/.PartNumber", partNumberOfRow(1));
    EXPECT_EQ(variant.variant(), frameDescriptorOfRow(6));

    // Losing the connection clears the identification, and the next connection identifies anew.
    variant.connectionStateChanged(false);
    EXPECT_FALSE(variant.identified());
    variant.connectionStateChanged(true);
    report(partNumberOfRow(1), text);
    EXPECT_EQ(identified.size(), 2);
    EXPECT_EQ(variant.variant(), frameDescriptorOfRow(1));
}

TEST_F(Variant, AnUnknownPartNumberGivesUpWithoutTheSignal)
{
    MessageLog log;
    QSignalSpy identified(&variant, &VariantManager::variantIdentified);
    // Each part number is unknown or unparseable: each report logs the give-up once and leaves the
    // variant null.
    for (const char* partNumber : {"12345678", "abc", "99999999999", ""}) {
        variant.connectionStateChanged(false);
        report(partNumber, [](int) { return QStringLiteral("V10_1"); });
        EXPECT_EQ(variant.variant(), nullptr) << partNumber;
    }
    EXPECT_EQ(identified.size(), 0);
    EXPECT_EQ(log.count("Some weird variant was detected. Giving up."), 4);
    // Every later value repeats the check.
    variant.onValue("/MANAGEMENT/UID.AddonHwVersion3", "V10_1");
    EXPECT_EQ(log.count("Some weird variant was detected. Giving up."), 5);
}

} // namespace
