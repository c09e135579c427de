/*
 * Checks that the default builder factory hands out a fresh default builder on each call. It also
 * checks that a builder fills its parts only when the room has a room node and an EDID management
 * has been published through RoomConfig. A second test checks the process-wide factory setter.
 */
#include <gtest/gtest.h>

#include <memory>

#include "RoomsFixture.hpp"
#include "rooms/EdidNode.hpp"
#include "rooms/EdidNodeBuilderDefault.hpp"
#include "rooms/EdidNodeBuilderFactoryDefault.hpp"
#include "rooms/RoomConfig.hpp"

namespace {

class EdidNodeBuilderTest : public RoomsFixture {
protected:
    void TearDown() override
    {
        // The published management is process-wide, so it is cleared here so that a later test
        // does not see this test's pointer.
        RoomConfig::setEdidManagement(nullptr);
        RoomsFixture::TearDown();
    }

    // Only its address is used: the builder hands the pointer on.
    char managementStandIn_ = 0;
    EdidManagement* management() { return reinterpret_cast<EdidManagement*>(&managementStandIn_); }
};

} // namespace

TEST_F(EdidNodeBuilderTest, BuildsOnlyFromARoomNodeAndThePublishedManagement)
{
    createLayers({LayerType_video});
    RoomNameNode* media = start();
    ASSERT_NE(media, nullptr);
    RoomConfig nodeless;
    // Configured as a router room but never started, so no room node exists for it.
    nodeless.initRouterRoom("OTHER");

    struct Case {
        const char* name;
        const RoomConfig* room;
        bool published;
        bool built;
    };
    const Case cases[] = {
        {"room node, no management", media->getRoomConfig(), false, false},
        {"management, no room node", &nodeless, true, false},
        {"neither", &nodeless, false, false},
        {"both", media->getRoomConfig(), true, true},
    };
    EdidNodeBuilderFactoryDefault factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomConfig::setEdidManagement(c.published ? management() : nullptr);
        std::unique_ptr<EdidNodeBuilder> builder = factory.createBuilder();
        ASSERT_NE(dynamic_cast<EdidNodeBuilderDefault*>(builder.get()), nullptr);
        EdidNodeParts parts;
        EXPECT_EQ(builder->build(*c.room, parts), c.built);
        // A failed build leaves both parts null; a successful one carries the published pointer
        // and the started room node.
        EXPECT_EQ(parts.management, c.built ? management() : nullptr);
        EXPECT_EQ(parts.room, c.built ? media : nullptr);
    }
    // Every caller owns a builder of its own.
    EXPECT_NE(factory.createBuilder().get(), nullptr);
    const auto first = factory.createBuilder();
    const auto second = factory.createBuilder();
    EXPECT_NE(first.get(), second.get());
}

TEST(EdidNode, TheFactoryIsPublishedProcessWide)
{
    EdidNodeBuilderFactoryDefault factory;
    EdidNodeBuilderFactory* const before = EdidNode::getBuilderFactory();
    EdidNode::setBuilderFactory(&factory);
    EXPECT_EQ(EdidNode::getBuilderFactory(), &factory);
    // The previous factory is put back so that other tests keep theirs.
    EdidNode::setBuilderFactory(before);
}
