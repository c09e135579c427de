/*
 * Exercises properties whose text form has structure: binary values shown as hexadecimal, lists of
 * delimited items with a per-item validator, formatted text with a length cap, regex matching, and
 * symlinks that mirror another property. Each fixture attaches a CountingListener in SetUp and
 * detaches it in TearDown, so listener.count is the number of change reports a sequence of sets
 * produced. textOf reads a value back in its protocol text form. The cases pin the buffer limits
 * of that form. A list whose text exceeds the protocol buffer is refused, while a list that fits
 * is cut to a smaller caller buffer. Binary text is refused whenever the caller's buffer cannot
 * hold it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PropertyTestSupport.hpp"
#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/SymlinkProperty.hpp"

namespace {

class PropertyBinaryTest : public ::testing::Test {
protected:
    void SetUp() override { edid.addListener(&listener); }
    void TearDown() override { edid.removeListener(&listener); }

    PropertyBinary edid{"Edid"};
    CountingListener listener;
};

TEST_F(PropertyBinaryTest, emptyValueIsStoredOnceThenCountsAsUnchanged)
{
    // The first setFromString stores an empty value and reports once. Repeating it, or passing
    // nullptr with zero bytes afterwards, compares equal and reports nothing.
    EXPECT_EQ(edid.setFromString("", 0), Qx3Error::success);
    EXPECT_EQ(edid.setFromString("", 0), Qx3Error::success);
    EXPECT_EQ(listener.count, 1);
    // A null pointer with no bytes is the same empty value.
    EXPECT_EQ(edid.setValue(nullptr, 0), Qx3Error::success);
    EXPECT_EQ(listener.count, 1);
}

TEST_F(PropertyBinaryTest, neverHeldEqualsOnlyANullEmptyValue)
{
    // On a property that never held a value, nullptr with zero bytes compares equal to the unset
    // state, so nothing is reported. nullptr with a nonzero length is refused as invalidValue.
    EXPECT_EQ(edid.setValue(nullptr, 0), Qx3Error::success);
    EXPECT_EQ(listener.count, 0);
    EXPECT_EQ(edid.setValue(nullptr, 3), Qx3Error::invalidValue);
}

TEST_F(PropertyBinaryTest, sameBytesAgainDoNotReport)
{
    const uint8_t bytes[] = {0x00, 0xFF, 0xFF, 0xFF};
    // Four bytes at two hex digits each give the eight-character text checked below. The identical
    // second set leaves count at 1.
    edid.setValue(bytes, sizeof bytes);
    edid.setValue(bytes, sizeof bytes);
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(textOf(edid), "00FFFFFF");

    uint8_t out[2] = {};
    uint32_t length = sizeof out;
    // getValue copies only as many bytes as length allows. With 2, the caller gets 0x00 and 0xFF
    // and length stays 2.
    edid.getValue(out, length);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(out[1], 0xFF);
}

TEST_F(PropertyBinaryTest, readsNoFurtherThanTheTerminatorWhateverLengthSays)
{
    // The settings store passes its buffer size, not the text's length.
    char stored[Property::textBufferSize] = "0A0B";
    // The length passed is the whole 2048-byte buffer while the text is four characters. Parsing
    // stops at the terminator, leaving the two bytes 0x0A and 0x0B.
    EXPECT_EQ(edid.setFromString(stored, sizeof stored), Qx3Error::success);
    EXPECT_EQ(textOf(edid), "0A0B");
}

TEST_F(PropertyBinaryTest, refusesMoreBytesThanTheTextFormCarries)
{
    // 4098 hex characters decode to 2049 bytes, more than the text form can carry, so the set is
    // refused and nothing is reported.
    const std::string text(2 * 2049, 'A');
    EXPECT_EQ(edid.setFromString(text.c_str(), static_cast<uint32_t>(text.size())), Qx3Error::internalError);
    EXPECT_EQ(listener.count, 0);
}

TEST_F(PropertyBinaryTest, refusesABufferTooSmallForTheHexTextWithoutWritingPastIt)
{
    // 1024 bytes need 2049 characters with the terminator: one more than the protocol buffer.
    const std::vector<uint8_t> big(1024, 0xAB);
    edid.setValue(big.data(), static_cast<uint32_t>(big.size()));
    // The 16 extra '#' bytes beyond the size passed act as guards: toString must leave them
    // untouched, and on refusal it leaves an empty string at index 0.
    std::vector<char> buffer(Property::textBufferSize + 16, '#');
    EXPECT_EQ(edid.toString(buffer.data(), Property::textBufferSize), Qx3Error::internalError);
    EXPECT_EQ(buffer[0], '\0');
    for (size_t i = Property::textBufferSize; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], '#') << i;
    }

    // 1023 bytes give 2046 hex characters plus the terminator, 2047 in all, which fits the
    // 2048-byte buffer.
    const std::vector<uint8_t> fits(1023, 0xAB);
    edid.setValue(fits.data(), static_cast<uint32_t>(fits.size()));
    EXPECT_EQ(edid.toString(buffer.data(), Property::textBufferSize), Qx3Error::success);
    EXPECT_EQ(std::strlen(buffer.data()), 2046u);

    char tiny[1];
    // A one-byte buffer cannot hold any digit besides the terminator, so the held value is
    // refused.
    EXPECT_EQ(edid.toString(tiny, sizeof tiny), Qx3Error::internalError);
}

class PropertyListTest : public ::testing::Test {
protected:
    void SetUp() override { list.addListener(&listener); }
    void TearDown() override { list.removeListener(&listener); }

    std::string text() { return textOf(list); }

    // Three items; setItemRefusesBadIndexAndLongText shows that each holds one character. The text
    // form ends every item with ';'.
    PropertyList list{"Assign", 3, 1};
    CountingListener listener;
};

TEST_F(PropertyListTest, resizableListTakesAnyItemCount)
{
    // Only a resizable list takes a count other than its fixed three. "a;b;" gives two items and
    // the empty text gives none, and each counts as a reported change.
    list.setResizable(true);
    EXPECT_EQ(list.setFromString("a;b;", 4), Qx3Error::success);
    EXPECT_EQ(list.getItemCount(), 2u);
    EXPECT_EQ(text(), "a;b;");
    EXPECT_EQ(list.setFromString("", 0), Qx3Error::success);
    EXPECT_EQ(list.getItemCount(), 0u);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(listener.count, 2);
}

TEST_F(PropertyListTest, itemsInsideOneUpdateReportOnceAtTheEnd)
{
    // Between beginUpdate and endUpdate, the item changes are reported once, at endUpdate. The
    // second round sets item 0 to the value it already has, so its endUpdate reports nothing.
    list.beginUpdate();
    EXPECT_EQ(list.setItem(0, "a"), 0);
    EXPECT_EQ(list.setItem(1, "b"), 0);
    EXPECT_EQ(list.setItem(2, "c"), 0);
    EXPECT_EQ(listener.count, 0);
    list.endUpdate();
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(text(), "a;b;c;");

    list.beginUpdate();
    list.setItem(0, "a");
    list.endUpdate();
    EXPECT_EQ(listener.count, 1);
}

TEST_F(PropertyListTest, setItemRefusesBadIndexAndLongText)
{
    // Index 3 is past the last of three items, and "ab" exceeds the one-character item. Both
    // answer -1 and report nothing, so count is 1 from the valid set alone.
    EXPECT_EQ(list.setItem(3, "a"), -1);
    EXPECT_EQ(list.setItem(0, "ab"), -1);
    EXPECT_EQ(list.setItem(0, "a"), 0);
    EXPECT_EQ(listener.count, 1);
}

TEST_F(PropertyListTest, getItemSizeIsTheBufferSize)
{
    list.setItem(1, "x");
    char buffer[4];
    std::memset(buffer, '#', sizeof buffer);
    // One byte for the character is not enough: the terminator needs the second.
    EXPECT_EQ(list.getItem(1, buffer, 1), -1);
    // The refused call must not have written into the buffer.
    EXPECT_EQ(buffer[0], '#');
    // With two bytes, the item and its terminator fit, and buffer[2] shows nothing beyond them was
    // written.
    EXPECT_EQ(list.getItem(1, buffer, 2), 0);
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(buffer[2], '#');
    EXPECT_EQ(list.getItem(3, buffer, 2), -1);
    EXPECT_EQ(list.getItem(0, nullptr, 2), -1);
}

TEST_F(PropertyListTest, validatorSeesEachItemWithItsSizeAndOffset)
{
    std::vector<std::pair<std::string, uint32_t>> seen;
    // The validator gets each item as a terminated string, its size counting the terminator, and
    // its offset in the whole text. Returning false for "x" refuses that item.
    list.setItemValidator([&seen](char* item, uint32_t size, uint32_t offset) {
        EXPECT_EQ(size, std::strlen(item) + 1);
        seen.emplace_back(item, offset);
        return std::strcmp(item, "x") != 0;
    });
    EXPECT_EQ(list.setFromString("a;;b;", 5), Qx3Error::success);
    // Offsets count from the start of "a;;b;": "a" is at 0, the empty item is at 2 after "a;", and
    // "b" is at 4.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{{"a", 0}, {"", 2}, {"b", 4}}));
    // One refused item refuses the whole set, and the list keeps its previous items.
    EXPECT_EQ(list.setFromString("a;x;b;", 6), Qx3Error::invalidValue);
    EXPECT_EQ(text(), "a;;b;");
}

TEST_F(PropertyListTest, textsBeyondTheProtocolBufferAreRefusedNotCut)
{
    // Ten items of 255 characters, each followed by ';', make 2560 characters, more than the
    // 2048-byte protocol buffer. toString therefore refuses with internalError rather than
    // cutting, and a null buffer gives invalidValue.
    PropertyList wide("Presets", 10, 255);
    const std::string item(255, 'p');
    for (uint32_t i = 0; i < 10; ++i) {
        ASSERT_EQ(wide.setItem(i, item.c_str()), 0);
    }
    char buffer[Property::textBufferSize];
    EXPECT_EQ(wide.toString(buffer, sizeof buffer), Qx3Error::internalError);
    EXPECT_EQ(wide.toString(nullptr, 10), Qx3Error::invalidValue);

    // Within the buffer, a smaller caller buffer gets the text cut.
    list.setFromString("a;b;c;", 6);
    char small[4];
    // "a;b;c;" fits the protocol buffer, so toString copies what the 4-byte buffer holds: three
    // characters and the terminator.
    EXPECT_EQ(list.toString(small, sizeof small), Qx3Error::success);
    EXPECT_STREQ(small, "a;b");
}

TEST(PropertyListThreads, listsParsedOnTwoThreadsAtOnceKeepTheirOwnItems)
{
    // A process-wide tokenizer position would mix the two texts.
    PropertyList first("First", 4, 3);
    PropertyList second("Second", 4, 3);
    std::atomic<bool> wrong{false};
    // Each thread alternates two texts 3000 times on its own list. It stops as soon as a parse
    // fails or the read-back differs from the text just set.
    auto parse = [&wrong](PropertyList& list, const char* a, const char* b) {
        for (int i = 0; i < 3000 && !wrong; ++i) {
            const char* text = (i % 2 == 0) ? a : b;
            if (list.setFromString(text, static_cast<uint32_t>(std::strlen(text))) != Qx3Error::success ||
                textOf(list) != text) {
                wrong = true;
            }
        }
    };
    std::thread one(parse, std::ref(first), "a1;a2;a3;a4;", "b1;b2;b3;b4;");
    std::thread two(parse, std::ref(second), "xxx;yyy;zzz;www;", "1;22;333;4;");
    one.join();
    two.join();
    EXPECT_FALSE(wrong);
}

TEST(PropertyFormattedTextTest, formattedValuesReportOnlyChangesAndAreCutToCapacity)
{
    NameText name("Name");
    CountingListener listener;
    name.addListener(&listener);
    // The same formatted text set twice reports once. The 100-character name below is cut to 63
    // characters.
    name.setFormatted("Input 1");
    name.setFormatted("Input 1");
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(textOf(name), "Input 1");

    const std::string longName(100, 'n');
    name.setFormatted(longName.c_str());
    EXPECT_EQ(textOf(name), longName.substr(0, 63));

    char scanned[80] = {};
    // scanFormatted answers 1 and copies out the stored name, already cut to 63 characters.
    EXPECT_EQ(name.scanFormatted(scanned), 1);
    EXPECT_EQ(std::string(scanned), longName.substr(0, 63));
    name.removeListener(&listener);
}

TEST(PropertyFormattedTextTest, regexFollowsThePatternAskedFor)
{
    NameText name("Name");
    EXPECT_TRUE(name.matchesRegex("abc", "^[a-z]+$"));
    EXPECT_FALSE(name.matchesRegex("abc", "^[0-9]+$"));
    EXPECT_TRUE(name.matchesRegex("123", "^[0-9]+$"));
    // A pattern that does not compile gives false. The last line repeats the first check to show
    // that a valid pattern still matches after that failure.
    EXPECT_FALSE(name.matchesRegex("abc", "(unclosed"));
    EXPECT_TRUE(name.matchesRegex("abc", "^[a-z]+$"));
}

TEST(SymlinkPropertyTest, showsTheTargetsFlagsAndForwardsChanges)
{
    auto target = std::make_shared<PropertyInteger>("Port", 7);
    target->setReadOnly(true);
    target->setDescription("[<port>] The port.");
    auto alias = std::make_shared<SymlinkProperty>("Alias", target);
    CountingListener listener;
    alias->addListener(&listener);

    // The alias reports its target's read-only flag, description and value, and a setValue on the
    // target reaches the alias's listeners.
    EXPECT_TRUE(alias->isReadOnly());
    EXPECT_STREQ(alias->getDescription(), "[<port>] The port.");
    EXPECT_EQ(textOf(*alias), "7");
    target->setValue(8);
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(textOf(*alias), "8");

    // Gone symlinks stop listening.
    alias->removeListener(&listener);
    alias.reset();
    // With the alias destroyed, the target's setValue must still work, and no report reaches the
    // former listener.
    target->setValue(9);
    EXPECT_EQ(listener.count, 1);
}

} // namespace
