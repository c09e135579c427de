/*
 * Tests PortAssignmentMatrix as an adjacency list over plain Node pointers. The fixture adds d1,
 * d2 and d3 as vertices through addPort, and s, t and u serve only as edge sources. An edge runs
 * from a source to a vertex. The matrix keeps, per vertex, its sources in connection order; per
 * source, the vertices it reaches and a reference count; and a total edge count. The tests check
 * that all of these follow additions and removals, including removal of a whole vertex.
 */
#include <gtest/gtest.h>

#include <vector>

#include "crosspoint/PortAssignmentMatrix.hpp"

namespace {

// Only the id is used, by the iteration test to encode what it visited.
struct Node {
    int id;
};

using Nodes = std::vector<Node*>;

class AdjacencyListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (Node* d : {&d1, &d2, &d3}) {
            ASSERT_TRUE(matrix.addPort(d));
        }
    }

    // s, t and u are never added as vertices; they appear only as edge sources.
    Node s{0}, t{1}, u{2};
    Node d1{11}, d2{12}, d3{13};
    PortAssignmentMatrix<Node> matrix{PortDirection::Output, 4};
};

TEST_F(AdjacencyListTest, VertexIsAddedOnce)
{
    // d1 is already a vertex from SetUp, so adding it again is refused and the size stays 3; at
    // past the end answers nullptr, also on an empty matrix.
    EXPECT_FALSE(matrix.addVertex(&d1));
    EXPECT_EQ(3, matrix.size());
    EXPECT_EQ(&d1, matrix.at(0));
    EXPECT_EQ(&d3, matrix.at(2));
    EXPECT_EQ(nullptr, matrix.at(3));
    PortAssignmentMatrix<Node> empty(PortDirection::Input, 0);
    EXPECT_EQ(nullptr, empty.at(0));
}

TEST_F(AdjacencyListTest, EdgesNeedAVertexAndAreNotDuplicated)
{
    Node stranger{99};
    // Refused because stranger is not a vertex; a second s->d1 is refused too, and hasEdge holds
    // only in the direction added.
    EXPECT_FALSE(matrix.addEdge(&s, &stranger));
    EXPECT_TRUE(matrix.addEdge(&s, &d1));
    EXPECT_FALSE(matrix.addEdge(&s, &d1));
    EXPECT_TRUE(matrix.hasEdge(&s, &d1));
    EXPECT_FALSE(matrix.hasEdge(&d1, &s));
    EXPECT_EQ(1u, matrix.getEdgeCount());
    EXPECT_FALSE(matrix.removeEdge(&s, &d2));
    EXPECT_FALSE(matrix.removeEdge(&s, &stranger));
}

TEST_F(AdjacencyListTest, ReverseVectorAndCountsFollowRemovals)
{
    ASSERT_TRUE(matrix.addEdge(&s, &d1));
    ASSERT_TRUE(matrix.addEdge(&s, &d2));
    ASSERT_TRUE(matrix.removeEdge(&s, &d1));
    // After s->d1 is removed, the reverse list of s holds only d2 and its reference count drops to
    // 1.
    EXPECT_EQ(Nodes{&d2}, matrix.getVerticesOf(&s));
    EXPECT_EQ(1, matrix.getReferenceCount(&s));
    EXPECT_EQ(1u, matrix.getEdgeCount());

    ASSERT_TRUE(matrix.removeEdge(&s, &d2));
    EXPECT_EQ(0, matrix.getReferenceCount(&s));
    EXPECT_EQ(Nodes{}, matrix.getVerticesOf(&s));
    EXPECT_EQ(0u, matrix.getEdgeCount());

    // Once s has no edges left, a new edge still fills its reverse list.
    ASSERT_TRUE(matrix.addEdge(&s, &d3));
    EXPECT_EQ(Nodes{&d3}, matrix.getVerticesOf(&s));
    EXPECT_EQ(0, matrix.getReferenceCount(&t));
}

TEST_F(AdjacencyListTest, SourcesKeepConnectionOrder)
{
    for (Node* source : {&s, &t, &u}) {
        ASSERT_TRUE(matrix.addEdge(source, &d2));
    }
    // Sources are listed in the order connected and keep that order after one is removed; s, not a
    // vertex, has no sources.
    EXPECT_EQ((Nodes{&s, &t, &u}), matrix.getAdjacent(&d2));
    ASSERT_TRUE(matrix.removeEdge(&s, &d2));
    EXPECT_EQ((Nodes{&t, &u}), matrix.getAdjacent(&d2));
    EXPECT_EQ(2, matrix.getAdjacentCount(&d2));
    EXPECT_EQ(Nodes{}, matrix.getAdjacent(&s));
    EXPECT_EQ(0, matrix.getAdjacentCount(&s));
}

TEST_F(AdjacencyListTest, IterationVisitsVerticesInAddingOrder)
{
    ASSERT_TRUE(matrix.addEdge(&t, &d3));
    std::vector<int> seen;
    for (const auto& entry : matrix) {
        // Each entry encodes as id*10 plus its number of sources: d1 (11) gives 110, d2 (12) gives
        // 120, and d3 (13) with t gives 131, in adding order.
        seen.push_back(entry.vertex->id * 10 + static_cast<int>(entry.adjacent.size()));
    }
    EXPECT_EQ((std::vector<int>{110, 120, 131}), seen);
}

TEST_F(AdjacencyListTest, RemovedVertexTakesItsEdgesAlong)
{
    ASSERT_TRUE(matrix.addEdge(&s, &d1));
    ASSERT_TRUE(matrix.addEdge(&s, &d2));
    ASSERT_TRUE(matrix.addEdge(&t, &d2));
    // Index 3 is past the three vertices; removing index 1 drops d2 along with s->d2 and t->d2.
    EXPECT_FALSE(matrix.removeAt(3));
    ASSERT_TRUE(matrix.removeAt(1));
    EXPECT_EQ(2, matrix.size());
    EXPECT_EQ(&d3, matrix.at(1)); // the later vertices move up
    EXPECT_EQ(Nodes{&d1}, matrix.getVerticesOf(&s));
    EXPECT_EQ(1, matrix.getReferenceCount(&s));
    EXPECT_EQ(0, matrix.getReferenceCount(&t));
    EXPECT_EQ(1u, matrix.getEdgeCount());
    EXPECT_FALSE(matrix.hasEdge(&t, &d2));
    // d2 is gone, so removing it again and connecting to it are both refused.
    EXPECT_FALSE(matrix.removeVertex(&d2));
    EXPECT_FALSE(matrix.addEdge(&t, &d2));
}

} // namespace
