#include <gtest/gtest.h>

#include <memory>

#include "RecordingLog.hpp"
#include "TempRoot.hpp"
#include "app/Application.hpp"
#include "app/CoreCompileTime.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "rooms/EdidNode.hpp"
#include "rooms/EdidNodeBuilder.hpp"
#include "rooms/EdidNodeBuilderDefault.hpp"

// The programs get theirs from a file stamped by every build.
const char* coreCompileTime()
{
    return "test";
}

namespace {

// The rooms take their EDID node builder from the factory that the EDID step publishes.
TEST(EdidStep, PublishesTheEdidNodeBuilderFactory)
{
    TempRoot root;
    root.makeParent("/root/zr2.db");
    RecordingLog frameLog;
    setFrameSelectionLog(&frameLog);
    (void)selectFrameDescriptor(0); // not in the table: the 8x8 frame
    EdidNode::setBuilderFactory(nullptr);

    Application application;
    ASSERT_EQ(application.initNodeStructure(), 0);
    ASSERT_EQ(application.initDatabase(), 0);
    ASSERT_EQ(EdidNode::getBuilderFactory(), nullptr);
    ASSERT_EQ(application.initEdidManagement(), 0);

    EdidNodeBuilderFactory* factory = EdidNode::getBuilderFactory();
    ASSERT_NE(factory, nullptr);
    const std::unique_ptr<EdidNodeBuilder> first = factory->createBuilder();
    const std::unique_ptr<EdidNodeBuilder> second = factory->createBuilder();
    EXPECT_NE(dynamic_cast<EdidNodeBuilderDefault*>(first.get()), nullptr);
    EXPECT_NE(first.get(), second.get()) << "every room owns a builder of its own";

    application.shutdown();
    setFrameSelectionLog(nullptr);
}

} // namespace
