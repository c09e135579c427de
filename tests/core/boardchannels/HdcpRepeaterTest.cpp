/*
 * Tests HdcpRepeaterLogic, which merges per-output HDCP repeater reports into one message for an
 * input, and HdcpRepeaterNode, which shows one report as properties. Reports are built from the
 * Report struct by messageOf and wrapped in a PbHdcpRepeater view. The logic stores each report by
 * output slot and calls its callback when a stored KSV list changes. fillRepeaterMessage then
 * produces the merged KSV list, depth and flags on request. ksv(n) makes distinct 5-byte ids, so
 * the tests compare only their first bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChannelFixtures.hpp"
#include "PbHdcpRepeater/HdcpRepeaterMessage.pb.h"
#include "boardlink/HdcpRepeaterLogic.hpp"
#include "boardlink/HdcpRepeaterNode.hpp"
#include "nodes/Property.hpp"

namespace {

// Five consecutive byte values from n, wrapping past 0xFF, so n alone identifies the id.
Ksv ksv(uint8_t n)
{
    return {n, static_cast<uint8_t>(n + 1), static_cast<uint8_t>(n + 2), static_cast<uint8_t>(n + 3),
            static_cast<uint8_t>(n + 4)};
}

// -1 marks a field as absent, so messageOf sets only the fields a case names; flags take 0 or 1.
struct Report {
    std::vector<uint8_t> ksvs;
    int depth = -1; // -1: absent
    int maxDevsExceeded = -1;
    int hdcp1 = -1;
    int hdcp20 = -1;
};

HdcpRepeaterMessage messageOf(const Report& report)
{
    HdcpRepeaterMessage message;
    PbHdcpRepeater view(&message);
    for (uint8_t n : report.ksvs) {
        view.addReceiverId(ksv(n));
    }
    if (report.depth >= 0) {
        view.setDepth(static_cast<uint32_t>(report.depth));
    }
    if (report.maxDevsExceeded >= 0) {
        view.setMaxDevsExceeded(report.maxDevsExceeded != 0);
    }
    if (report.hdcp1 >= 0) {
        view.setHdcp1DeviceDownstream(report.hdcp1 != 0);
    }
    if (report.hdcp20 >= 0) {
        view.setHdcp20RepeaterDownstream(report.hdcp20 != 0);
    }
    return message;
}

class CountingCallback : public HdcpRepeaterLogic::Callback {
public:
    void onRepeaterChanged() override { ++changes; }
    int changes = 0;
};

class RepeaterLogic : public ::testing::Test {
protected:
    void report(uint32_t slot, const Report& r)
    {
        HdcpRepeaterMessage message = messageOf(r);
        logic.updateOutput(slot, PbHdcpRepeater(&message));
    }
    HdcpRepeaterMessage view(bool hdcpVersionIs3 = false)
    {
        HdcpRepeaterMessage message;
        PbHdcpRepeater filled(&message);
        logic.fillRepeaterMessage(filled, hdcpVersionIs3);
        return message;
    }
    static std::vector<uint8_t> firstBytes(const HdcpRepeaterMessage& message)
    {
        std::vector<uint8_t> bytes;
        for (const std::string& id : message.receiveridlist()) {
            bytes.push_back(static_cast<uint8_t>(id[0]));
        }
        return bytes;
    }

    CountingCallback callback;
    // The callback counts onRepeaterChanged calls; slot 99 lies out of range in a test below.
    HdcpRepeaterLogic logic{&callback, 8};
};

TEST_F(RepeaterLogic, TwoOutputsMergeInOrderWithTheDeepestDepthPlusOne)
{
    // Lists merge in slot order with duplicates dropped, so 0x20 appears once. Depth is the
    // deepest report, 2, plus one, giving 3. Each new list counts as one change.
    report(0, {{0x10, 0x20}, 1});
    report(1, {{0x20, 0x30}, 2});
    const HdcpRepeaterMessage merged = view();
    EXPECT_EQ(firstBytes(merged), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    EXPECT_EQ(merged.depth(), 3u);
    EXPECT_FALSE(merged.maxdevsexceeded());
    EXPECT_EQ(callback.changes, 2);
}

TEST_F(RepeaterLogic, RepeatedOrDepthOnlyReportsChangeNothing)
{
    // A change counts only when the stored KSV list differs. The depth-only report keeps the
    // stored depth at 1, so the merged depth is 1+1 = 2.
    report(0, {{0x10}, 1});
    report(0, {{0x10}, 1});
    EXPECT_EQ(callback.changes, 1);
    report(0, {{0x10}, 3}); // a new depth alone is ignored
    EXPECT_EQ(callback.changes, 1);
    EXPECT_EQ(view().depth(), 2u);
    report(0, {{0x40, 0x10}, 1}); // another list marks again
    EXPECT_EQ(callback.changes, 2);
}

TEST_F(RepeaterLogic, AReportOf35IsKeptAs31AndCountsAsChangedEveryTime)
{
    // The 35 ids are cut to 31. Since the incoming 35 never equals the stored 31, every repeat
    // counts as a change, and maxDevsExceeded stays false.
    Report big;
    for (uint8_t n = 0; n < 35; ++n) {
        big.ksvs.push_back(static_cast<uint8_t>(n * 5));
    }
    big.depth = 1;
    report(0, big);
    report(0, big);
    report(0, big);
    EXPECT_EQ(callback.changes, 3) << "35 stored as 31 never matches the stored count";
    const HdcpRepeaterMessage merged = view();
    EXPECT_EQ(merged.receiveridlist_size(), 31);
    EXPECT_FALSE(merged.maxdevsexceeded());
}

TEST_F(RepeaterLogic, OverflowAndDeepTreesSendNoKsvs)
{
    struct Case {
        const char* what;
        std::vector<Report> reports; // slot by slot
        bool maxDevsExceeded;
        uint32_t depth;
    };
    // Multiples of 7 and those plus 3 never coincide below 140, giving 40 distinct ids, more than
    // 31.
    std::vector<uint8_t> many;
    for (uint8_t n = 0; n < 20; ++n) {
        many.push_back(static_cast<uint8_t>(n * 7));
    }
    std::vector<uint8_t> others;
    for (uint8_t n = 0; n < 20; ++n) {
        others.push_back(static_cast<uint8_t>(n * 7 + 3));
    }
    // Every row ends with an empty KSV list. An output flagged as exceeded forces the flag and
    // depth 0. Forty ids over two outputs set the flag but keep depth 1+1 = 2. Depth 4 plus one
    // gives 5, which sends no KSVs and leaves the flag false.
    const std::vector<Case> cases = {
        {"an output over its limit", {{{0x10}, 1, 1}}, true, 0},
        {"more than 31 over all outputs", {{many, 1}, {others, 1}}, true, 2},
        {"a tree deeper than 4", {{{0x10}, 4}}, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh logic without a callback for each row, so rows share no stored reports.
        HdcpRepeaterLogic fresh(nullptr, 8);
        for (size_t slot = 0; slot < c.reports.size(); ++slot) {
            HdcpRepeaterMessage message = messageOf(c.reports[slot]);
            fresh.updateOutput(static_cast<uint32_t>(slot), PbHdcpRepeater(&message));
        }
        HdcpRepeaterMessage merged;
        PbHdcpRepeater filled(&merged);
        fresh.fillRepeaterMessage(filled, false);
        EXPECT_EQ(merged.maxdevsexceeded(), c.maxDevsExceeded);
        EXPECT_EQ(merged.receiveridlist_size(), 0);
        EXPECT_EQ(merged.depth(), c.depth);
    }
}

TEST_F(RepeaterLogic, Hdcp1DevicesAreHiddenFromInputsAskingForVersion3)
{
    // Asking for version 3 clears the HDCP 1 flag but keeps the hdcp20 repeater flag.
    report(0, {{0x10}, 1, -1, 1, 1});
    EXPECT_TRUE(view(false).hdcp1devicedownstream());
    EXPECT_FALSE(view(true).hdcp1devicedownstream());
    EXPECT_TRUE(view(true).hdcp20repeaterdownstream());
}

// Only 5-byte ids are kept, so the 0x10 id alone survives. The slot 99 report is ignored, leaving
// one change.
TEST_F(RepeaterLogic, KsvsOfAnotherLengthAndSlotsOutOfRangeAreSkipped)
{
    HdcpRepeaterMessage message;
    message.add_receiveridlist(std::string("\x01\x02\x03", 3));
    message.add_receiveridlist(std::string("\x10\x11\x12\x13\x14", 5));
    message.add_receiveridlist(std::string("\x01\x02\x03\x04\x05\x06", 6));
    message.set_depth(1);
    logic.updateOutput(0, PbHdcpRepeater(&message));
    logic.updateOutput(99, PbHdcpRepeater(&message));
    EXPECT_EQ(firstBytes(view()), (std::vector<uint8_t>{0x10}));
    EXPECT_EQ(callback.changes, 1);
}

TEST(HdcpRepeaterNodeTest, ShowsTheReportAndMinusOneWhenExceeded)
{
    HdcpRepeaterNode node;
    HdcpRepeaterMessage message = messageOf({{0x10, 0x20}, 2, -1, 1, -1});
    node.update(PbHdcpRepeater(&message));
    // Ksvs lists 31 entries, each ten hex digits or empty and each ending in ';', so two ids leave
    // 29 empty entries.
    char text[512] = {};
    node.findProperty("Ksvs")->toString(text, sizeof text);
    EXPECT_EQ(std::string(text), "1011121314;2021222324;" + std::string(29, ';'));
    node.findProperty("KsvCount")->toString(text, sizeof text);
    EXPECT_STREQ(text, "2");
    node.findProperty("Hdcp1DeviceDownstream")->toString(text, sizeof text);
    EXPECT_STREQ(text, "true");

    // An exceeded report shows KsvCount as -1. With no depth in it, Depth still reads 2, and
    // writing Depth returns 7 instead of 0.
    HdcpRepeaterMessage exceeded = messageOf({{0x10}, -1, 1});
    node.update(PbHdcpRepeater(&exceeded));
    node.findProperty("KsvCount")->toString(text, sizeof text);
    EXPECT_STREQ(text, "-1");
    node.findProperty("Depth")->toString(text, sizeof text);
    EXPECT_STREQ(text, "2");
    EXPECT_EQ(node.setProperty("Depth", text, 2, 0), 7u);
}

} // namespace
