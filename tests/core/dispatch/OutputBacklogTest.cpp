// What waits of a client's output, and how much of it the client did not ask for: only that
// part shows a peer that does not read.
#include "protocols/dispatch/OutputBacklog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Piece {
    size_t bytes;
    bool requested;
    size_t padding = 0;
};

// The pieces appended, each of its own letter (padding as zero bytes): what the backlog should
// hold once they are all there.
std::string appendAll(OutputBacklog& backlog, const std::vector<Piece>& pieces)
{
    std::string expected;
    char mark = 'a';
    for (const Piece& piece : pieces) {
        const std::string bytes(piece.bytes, mark++);
        backlog.append(bytes.data(), bytes.size(), piece.requested, piece.padding);
        expected += bytes + std::string(piece.padding, '\0');
    }
    return expected;
}

void consumeAll(OutputBacklog& backlog, const std::vector<size_t>& steps, std::string& expected)
{
    for (size_t step : steps) {
        backlog.consume(step);
        expected.erase(0, std::min(step, expected.size()));
    }
}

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
    std::string expected = appendAll(backlog, row.appended);
    consumeAll(backlog, row.consumed, expected);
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
            "CompactedStorage", {{70000, true}, {70000, false}, {70000, true}}, {69000, 2000}, 69000},
        UnrequestedRow{"PaddedNotification", {{10, false, 54}, {64, true}}, {32}, 32},
        UnrequestedRow{"AdjacentNotificationsPartlyWritten", {{50, false}, {50, false}}, {70}, 30}),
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

namespace {

struct DropRow {
    const char* name;
    std::vector<Piece> appended;
    std::vector<size_t> consumed; // written before the drop, in these steps
    std::vector<int> kept;        // the pieces still waiting afterwards, whole or in part
    size_t dropped;
};

void PrintTo(const DropRow& row, std::ostream* out)
{
    *out << row.name;
}

class OutputBacklogDrop : public testing::TestWithParam<DropRow> {};

} // namespace

// Only what nobody asked for goes, and never the rest of a piece the peer has begun to take
// (it would take what follows for part of it); the answers stay in order, and the count of
// what is left nobody asked for goes on from there.
TEST_P(OutputBacklogDrop, TakesOnlyWholeUnrequestedPieces)
{
    const DropRow& row = GetParam();
    OutputBacklog backlog;
    std::string waiting = appendAll(backlog, row.appended);
    consumeAll(backlog, row.consumed, waiting);
    std::string expected;
    size_t keptUnrequested = 0;
    size_t at = 0; // the stream position of the first byte not written
    for (size_t step : row.consumed) {
        at += step;
    }
    size_t start = 0; // of each piece in turn
    for (size_t i = 0; i < row.appended.size(); ++i) {
        const Piece& piece = row.appended[i];
        const size_t end = start + piece.bytes + piece.padding;
        if (end > at && std::find(row.kept.begin(), row.kept.end(), static_cast<int>(i)) != row.kept.end()) {
            const size_t from = std::max(start, at) - start;
            const std::string whole =
                std::string(piece.bytes, static_cast<char>('a' + i)) + std::string(piece.padding, '\0');
            expected += whole.substr(from);
            keptUnrequested += piece.requested ? 0 : whole.size() - from;
        }
        start = end;
    }

    EXPECT_EQ(backlog.dropUnrequested(), row.dropped);
    EXPECT_EQ(std::string(backlog.data(), backlog.size()), expected);
    EXPECT_EQ(backlog.unrequestedSize(), keptUnrequested);
    EXPECT_EQ(backlog.dropUnrequested(), 0u) << "nothing more to drop";

    backlog.append("chg", 3, false);
    backlog.consume(backlog.size() - 1);
    EXPECT_EQ(backlog.unrequestedSize(), 1u) << "counted on after the drop";
    EXPECT_EQ(std::string(backlog.data(), backlog.size()), "g");
}

INSTANTIATE_TEST_SUITE_P(
    Backlogs, OutputBacklogDrop,
    testing::Values(
        DropRow{"NothingUnrequested", {{100, true}, {50, true}}, {10}, {0, 1}, 0},
        DropRow{"NotificationsBetweenAnswers",
                {{100, true}, {50, false}, {100, true}, {30, false}, {20, true}},
                {},
                {0, 2, 4},
                80},
        DropRow{"AnswerPartlyWritten", {{100, true}, {50, false}, {10, true}}, {30}, {0, 2}, 50},
        DropRow{"NotificationAtTheHeadNotBegun", {{100, true}, {50, false}, {20, false}}, {100}, {}, 70},
        DropRow{
            "NotificationPartlyWrittenStaysWhole", {{50, false}, {100, true}, {60, false}}, {20}, {0, 1}, 60},
        DropRow{"NextToAPartlyWrittenOne", {{50, false}, {50, false}, {10, true}}, {49}, {0, 2}, 50},
        DropRow{"PaddedReportsStayWhole",
                {{10, false, 54}, {70, true, 58}, {5, false, 59}, {64, false}},
                {32},
                {0, 1},
                128},
        DropRow{"PastCompaction",
                {{70000, true}, {70000, false}, {70000, true}, {70000, false}},
                {69000, 2000},
                {0, 1, 2},
                70000}),
    [](const testing::TestParamInfo<DropRow>& row) { return std::string(row.param.name); });
