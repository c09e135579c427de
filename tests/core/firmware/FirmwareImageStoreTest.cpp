/*
 * Checks loading of single firmware images and the shared image store. A loaded image keeps its
 * bytes, its size and a 20-byte digest entry. The store hands out images by id or by path and
 * reloads on request. The store is a singleton, so each test clears it before and after running;
 * files are written under a temporary root.
 */
#include "hardware/FirmwareImageStore.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TempRoot.hpp"

namespace {

// Expected digest entry of the three-byte file "abc", in the word order the entry stores.
constexpr uint8_t abcDigest[20] = {0x36, 0x3E, 0x99, 0xA9, 0x6A, 0x81, 0x06, 0x47, 0x71, 0x25,
                                   0x3E, 0xBA, 0x6C, 0xC2, 0x50, 0x78, 0x9D, 0xD8, 0xD0, 0x9C};

class FirmwareImageStoreTest : public ::testing::Test {
protected:
    void SetUp() override { FirmwareImageStore::getInstance().clear(); }
    void TearDown() override { FirmwareImageStore::getInstance().clear(); }

    TempRoot root;
};

} // namespace

TEST_F(FirmwareImageStoreTest, DigestIsStoredWordByWordLittleEndian)
{
    root.writeFile("/img/abc.bin", "abc");
    FirmwareImage image;
    ASSERT_FALSE(image.load("/img/abc.bin").failed());
    EXPECT_EQ(image.getSize(), 3u);
    EXPECT_TRUE(image.getEntry().hasValidFlag());
    EXPECT_EQ(0, std::memcmp(image.getEntry().digest, abcDigest, 20));
    EXPECT_TRUE(image.hasDigest(abcDigest));
    // Every single flipped bit is told apart, including in the last word.
    for (size_t bit : {0u, 7u, 80u, 159u}) {
        uint8_t other[20];
        std::memcpy(other, abcDigest, 20);
        other[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(image.hasDigest(other)) << bit;
    }
}

TEST_F(FirmwareImageStoreTest, LoadCodesAndLargeFilesInPieces)
{
    root.writeFile("/img/empty.bin", "");
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        // Bytes follow i*31+7 truncated to char, so neighbouring offsets differ and a misplaced
        // piece would fail the compare.
        big[i] = static_cast<char>(i * 31 + 7);
    }
    root.writeFile("/img/big.bin", big);
    FirmwareImage image;
    // A missing file gives code 1 and an empty one code 4.
    EXPECT_EQ(image.load("/img/missing.bin").getValue(), 1u);
    EXPECT_EQ(image.load("/img/empty.bin").getValue(), 4u);
    ASSERT_FALSE(image.load("/img/big.bin").failed());
    ASSERT_EQ(image.getSize(), big.size());
    EXPECT_EQ(0, std::memcmp(image.getData(), big.data(), big.size()));
    FirmwareImageEntry expected;
    expected.setDigestOf(reinterpret_cast<const uint8_t*>(big.data()), big.size());
    EXPECT_TRUE(image.hasDigest(expected.digest));
}

TEST_F(FirmwareImageStoreTest, AFailedLoadIsNeverServedAndIsTriedAgain)
{
    FirmwareImageStore& store = FirmwareImageStore::getInstance();
    // Both calls return null with no file present, so a failed load is not kept; id 6 also gives
    // null.
    EXPECT_EQ(store.getImage(FirmwareImageId::Stm32), nullptr);
    EXPECT_EQ(store.getImage(FirmwareImageId::Stm32), nullptr);
    EXPECT_EQ(store.getImage(6u), nullptr);

    root.writeFile("/usr/share/firmware/main/stm32_fw.bin", "abc");
    FirmwareImage* image = store.getImage(FirmwareImageId::Stm32);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->hasDigest(abcDigest));
    // Numeric id 0 reaches the same image as Stm32.
    EXPECT_EQ(store.getImage(0u), image);

    // A reload that fails answers null; the image handed out earlier stays intact.
    root.writeFile("/usr/share/firmware/main/stm32_fw.bin", "");
    // Passing true reloads from the path. The empty file fails and returns null, while the image
    // handed out earlier keeps its digest.
    EXPECT_EQ(store.getImage("/usr/share/firmware/main/stm32_fw.bin", true), nullptr);
    EXPECT_TRUE(image->hasDigest(abcDigest));
    root.writeFile("/usr/share/firmware/main/stm32_fw.bin", "abcd");
    FirmwareImage* reloaded = store.getImage("/usr/share/firmware/main/stm32_fw.bin", true);
    ASSERT_NE(reloaded, nullptr);
    // The successful reload yields a size-4 image while the earlier pointer still reports 3.
    EXPECT_EQ(reloaded->getSize(), 4u);
    EXPECT_EQ(image->getSize(), 3u);
}
