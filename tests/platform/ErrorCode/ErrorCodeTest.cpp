/*
 * Pins down ErrorCode's packing. A code is capped at 15 and kept in four bits, and push shifts the
 * stored value left by one nibble and puts the new capped code in the low nibble. The value holds
 * eight nibbles, so the oldest falls off the top, and any nonzero value counts as failed. push
 * returns the code, so calls can be chained and compared.
 */
#include "ErrorCode/ErrorCode.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ErrorCode, DefaultAndSuccessAreZeroAndNotFailed)
{
    EXPECT_EQ(ErrorCode().getValue(), 0u);
    EXPECT_FALSE(ErrorCode().failed());
    EXPECT_EQ(ErrorCode::success.getValue(), 0u);
    EXPECT_FALSE(ErrorCode::success.failed());
    EXPECT_FALSE(ErrorCode(0).failed());
}

TEST(ErrorCode, ConstructionCapsTheCodeAt15)
{
    struct Case {
        uint32_t code;
        uint32_t stored;
    };
    for (const Case& c :
         {Case{1, 1}, Case{14, 14}, Case{15, 15}, Case{16, 15}, Case{20, 15}, Case{0xFFFFFFFFu, 15}}) {
        ErrorCode e(c.code);
        EXPECT_EQ(e.getValue(), c.stored) << "code " << c.code;
        EXPECT_TRUE(e.failed()) << "code " << c.code;
    }
}

TEST(ErrorCode, PushStacksTheNewCodeInTheLowNibble)
{
    ErrorCode e(1);
    e.push(3);
    EXPECT_EQ(e.getValue(), 0x13u);
    EXPECT_EQ(e.getLastCode(), 3u);
    EXPECT_TRUE(e.failed());

    e.push(40); // capped like the constructor
    // 0x13 shifted by a nibble is 0x130, and 40 capped to 15 fills the low nibble: 0x13F.
    EXPECT_EQ(e.getValue(), 0x13Fu);
    EXPECT_EQ(e.getLastCode(), 15u);
}

TEST(ErrorCode, PushOntoSuccessFails)
{
    ErrorCode e;
    e.push(2);
    EXPECT_TRUE(e.failed());
    EXPECT_EQ(e.getValue(), 2u);
}

TEST(ErrorCode, OldestCodeFallsOffAfterEightPushes)
{
    ErrorCode e;
    for (int i = 0; i < 8; ++i) {
        e.push(1);
    }
    EXPECT_EQ(e.getValue(), 0x11111111u);

    ErrorCode f(2); // the bottom code, pushed out by eight more
    for (int i = 0; i < 7; ++i) {
        f.push(1);
    }
    EXPECT_EQ(f.getValue(), 0x21111111u);
    // The eighth push shifts the 2 out of the top nibble, leaving eight ones.
    f.push(1);
    EXPECT_EQ(f.getValue(), 0x11111111u);
    EXPECT_EQ(f.getLastCode(), 1u);
}

TEST(ErrorCode, ForwardingKeepsTheWholeStack)
{
    auto lower = [] { return ErrorCode(1).push(2); };
    ErrorCode forwarded = lower();
    EXPECT_EQ(forwarded, ErrorCode(1).push(2));
    EXPECT_EQ(forwarded.getValue(), 0x12u);
}

} // namespace
