// What waits of a client's output, and how much of it the client did not ask for: only that
// part shows a peer that does not read.
#include "protocols/dispatch/OutputBacklog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Piece {
    size_t bytes;
    bool requested;
};

struct UnrequestedRow {
    const char* name;
    std::vector<Piece> appended;
    std::vector<size_t> consumed; // written in these steps, in order
    size_t unrequested;           // still waiting afterwards
};

void PrintTo(const UnrequestedRow& row, std::ostream* out)
{
    *out << row.name;
}

class OutputBacklogUnrequested : public testing::TestWithParam<UnrequestedRow> {};

} // namespace

TEST_P(OutputBacklogUnrequested, CountsOnlyWhatWaitsOfOutputNobodyAskedFor)
{
    const UnrequestedRow& row = GetParam();
    OutputBacklog backlog;
    std::string expected;
    char mark = 'a';
    for (const Piece& piece : row.appended) {
        const std::string bytes(piece.bytes, mark++);
        backlog.append(bytes.data(), bytes.size(), piece.requested);
        expected += bytes;
    }
    for (size_t step : row.consumed) {
        backlog.consume(step);
        expected.erase(0, std::min(step, expected.size()));
    }
    EXPECT_EQ(backlog.unrequestedSize(), row.unrequested);
    EXPECT_EQ(std::string(backlog.data(), backlog.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Backlogs, OutputBacklogUnrequested,
    testing::Values(
        UnrequestedRow{"AnswersOnly", {{300000, true}, {500000, true}}, {}, 0},
        UnrequestedRow{"NotificationsOnly", {{100, false}, {200, false}}, {}, 300},
        UnrequestedRow{"NotificationBehindLargeAnswers", {{1200000, true}, {80, false}}, {}, 80},
        UnrequestedRow{"WrittenPartOfANotification", {{100, true}, {50, false}, {100, true}}, {120}, 30},
        UnrequestedRow{"WrittenPastNotifications", {{10, false}, {100, true}, {20, false}}, {115}, 15},
        UnrequestedRow{
            "WrittenInManySmallSteps", {{40, false}, {40, true}, {40, false}}, {7, 7, 7, 7, 7, 7, 50}, 28},
        UnrequestedRow{"AllWritten", {{40, false}, {40, true}, {40, false}}, {200}, 0},
        UnrequestedRow{
            "CompactedStorage", {{70000, true}, {70000, false}, {70000, true}}, {69000, 2000}, 69000}),
    [](const testing::TestParamInfo<UnrequestedRow>& row) { return std::string(row.param.name); });

TEST(OutputBacklog, ClearForgetsTheUnrequestedCountAndLaterAppendsCountAfresh)
{
    OutputBacklog backlog;
    backlog.append("notification", 12, false);
    backlog.append("answer", 6, true);
    backlog.consume(3);
    backlog.clear();
    EXPECT_TRUE(backlog.empty());
    EXPECT_EQ(backlog.unrequestedSize(), 0u);
    backlog.append("answer", 6, true);
    backlog.append("chg", 3, false);
    backlog.consume(7);
    EXPECT_EQ(backlog.unrequestedSize(), 2u);
    EXPECT_EQ(std::string(backlog.data(), backlog.size()), "hg");
}
