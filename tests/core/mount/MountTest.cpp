/*
 * Tests a MountedNode whose channel is answered in-process by a second QX3 engine over /DEV. Each
 * local request on /M is forwarded through the channel, run on the served tree, and its answer
 * mapped back under /M. The tests check listings, writes, method calls and manuals, escaping
 * across both hops, remote error codes, change reports for opened nodes, proxy node identity and
 * lifetime, and the answers once the mount is gone or nothing answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MountFixture.hpp"
#include "protocols/mount/MountedMethod.hpp"

namespace {

class MountInProcessTest : public MountFixture {
protected:
    void SetUp() override
    {
        MountFixture::SetUp();
        // Every channel request is answered synchronously, so each local() call returns with the
        // remote result already applied.
        serveInProcess();
    }

    int32_t levelValue()
    {
        int32_t value = -1;
        level->getValue(value);
        return value;
    }
};

TEST_F(MountInProcessTest, ListingsShowTheRemoteTreeUnderTheMountPath)
{
    EXPECT_EQ(local("GET /M/A"), "n- /M/A/B\r\n");
    EXPECT_EQ(local("GETALL /M/A"), "n- /M/A/B\r\n"
                                    "pw /M/A.Level=3\r\n"
                                    "pw /M/A.Name=hello\r\n"
                                    "pr /M/A.Serial=42\r\n"
                                    "m- /M/A:add\r\n");
    EXPECT_EQ(local("GET /M/A.*"), "pw /M/A.Level=3\r\n"
                                   "pw /M/A.Name=hello\r\n"
                                   "pr /M/A.Serial=42\r\n"
                                   "m- /M/A:add\r\n");
    // A request prefixed with an identifier and # is answered inside braces tagged with the same
    // identifier.
    EXPECT_EQ(local("0A0B#GET /M/A.Level"), "{0A0B\r\npw /M/A.Level=3\r\n}\r\n");
    // The mount itself lists the served root /DEV's children as its own.
    EXPECT_EQ(local("GET /M"), "n- /M/A\r\n");
}

TEST_F(MountInProcessTest, SetAndCallReachTheRemoteTree)
{
    EXPECT_EQ(local("SET /M/A.Level=7"), "pw /M/A.Level=7\r\n");
    EXPECT_EQ(levelValue(), 7);
    EXPECT_EQ(local("CALL /M/A:add(2,40)"), "mO /M/A:add=42\r\n");
    EXPECT_EQ(local("MAN /M/A.Level"), "pm /M/A.Level [0-10] Output level.\r\n");
    EXPECT_EQ(local("MAN /M/A:add"), "mm /M/A:add [<a>,<b>] Adds two numbers.\r\n");
}

TEST_F(MountInProcessTest, ValuesWithProtocolCharactersSurviveBothHops)
{
    // The local engine unescapes the request; the mount must escape the value again, or its
    // LF would end the remote request early and run the rest as a second one.
    EXPECT_EQ(local("SET /M/A.Name=a\\#b\\nSET /DEV/A.Level=9"),
              "pw /M/A.Name=a\\#b\\nSET /DEV/A.Level=9\r\n");
    char value[64] = {};
    name->toString(value, sizeof value);
    EXPECT_STREQ(value, "a#b\nSET /DEV/A.Level=9");
    // Level still holds 3, so the embedded SET did not run as a second remote request.
    EXPECT_EQ(levelValue(), 3);
    EXPECT_EQ(local("GET /M/A.Name"), "pw /M/A.Name=a\\#b\\nSET /DEV/A.Level=9\r\n");
}

TEST_F(MountInProcessTest, RemoteErrorsComeBackWithTheirCodes)
{
    EXPECT_EQ(local("SET /M/A.Serial=1"), "pE /M/A.Serial %E007: Access denied\r\n");
    EXPECT_EQ(local("CALL /M/A:add(1)"), "mE /M/A:add %E005: Illegal parameter count\r\n");
    EXPECT_EQ(local("GET /M/NOWHERE"), "nE /M/NOWHERE %E002: Not exists\r\n");
    EXPECT_EQ(local("CALL /M/A:nothing()"), "mE /M/A:nothing %E002: Not exists\r\n");
}

TEST_F(MountInProcessTest, RemoteChangesOfAnOpenedNodeBecomeLocalChanges)
{
    EXPECT_EQ(local("OPEN /M/A"), "o- /M/A\r\n");
    EXPECT_EQ(remoteA->getSubscriberCount(), 1u);
    level->setValue(9);
    // The change on /DEV goes to the channel, since its path starts with the served prefix. The
    // mount reports it as a /M change, which LineGenerator records as a local line.
    EXPECT_EQ(lines.localLines(), (std::vector<std::string>{"CHG /M/A.Level=9"}));
    EXPECT_EQ(local("GET /M/A.Level"), "pw /M/A.Level=9\r\n");

    // A SET through the mount comes back as a change, like on any opened node.
    local("SET /M/A.Name=x(y)");
    ASSERT_EQ(lines.localLines().size(), 2u);
    // The parentheses are escaped again in the notification line.
    EXPECT_EQ(lines.localLines()[1], "CHG /M/A.Name=x\\(y\\)");

    EXPECT_EQ(local("CLOSE /M/A"), "c- /M/A\r\n");
    EXPECT_EQ(remoteA->getSubscriberCount(), 0u);
    const size_t before = lines.localLines().size();
    level->setValue(1);
    // After CLOSE the served node has no subscriber, so no change line appears, while GET still
    // reads the current remote value.
    EXPECT_EQ(lines.localLines().size(), before);
    EXPECT_EQ(local("GET /M/A.Level"), "pw /M/A.Level=1\r\n");
}

TEST_F(MountInProcessTest, ProxiesAreSharedWhileAliveAndMadeAgainAfterwards)
{
    NodePath first("/M/A");
    NodePath second("/M/A");
    auto a1 = NodeStructure::getInstance().getNode(first);
    auto a2 = NodeStructure::getInstance().getNode(second);
    ASSERT_TRUE(a1);
    // While any holder keeps it alive, the same path resolves to the same proxy object, and its
    // properties are likewise shared.
    EXPECT_EQ(a1, a2);
    EXPECT_STREQ(a1->getPath().toPathString().c_str(), "/M/A");
    auto p1 = a1->getProperty("Level");
    EXPECT_EQ(p1, a1->getProperty("Level"));
    a1.reset();
    a2.reset();
    p1.reset();
    NodePath again("/M/A");
    // With every holder released, the path still resolves to a proxy with the same mount path.
    auto a3 = NodeStructure::getInstance().getNode(again);
    ASSERT_TRUE(a3);
    EXPECT_STREQ(a3->getPath().toPathString().c_str(), "/M/A");
}

TEST_F(MountInProcessTest, RemoteNodeNamedLikeTheMountIsNoRemoteRoot)
{
    NodePath inner("/M/M");
    auto node =
        std::dynamic_pointer_cast<MountedNode::MountedSubNode>(NodeStructure::getInstance().getNode(inner));
    ASSERT_TRUE(node);
    // The remote child named M maps to the device path /M, while the mount node itself maps to the
    // remote root.
    EXPECT_STREQ(node->getRemotePath().toPathString().c_str(), "/M");
    NodePath top("/M");
    auto rootProxy =
        std::dynamic_pointer_cast<MountedNode::MountedSubNode>(NodeStructure::getInstance().getNode(top));
    ASSERT_TRUE(rootProxy);
    EXPECT_TRUE(rootProxy->getRemotePath().isRoot());
}

TEST_F(MountInProcessTest, MountedMethodCallsTheRemoteMethod)
{
    NodePath path("/M/A");
    auto a = NodeStructure::getInstance().getNode(path);
    ASSERT_TRUE(a);
    MountedMethod method(a.get(), "add");
    EXPECT_STREQ(method.getName(), "MOUNTED_METHOD");
    EXPECT_EQ(method.getParameterCount(), 1u);
    // The description is the one served by the remote method.
    EXPECT_STREQ(method.getDescription(), "[<a>,<b>] Adds two numbers.");
    ArgumentList arguments;
    arguments.append("20");
    arguments.append("22");
    char result[16] = {};
    // Returns 0 on success and writes the remote result: 20 + 22 = 42.
    EXPECT_EQ(method.execute(arguments, result, sizeof result), 0u);
    EXPECT_STREQ(result, "42");
}

TEST_F(MountInProcessTest, ProxyOfAVanishedMountAnswersNotExists)
{
    NodePath path("/M/A");
    auto a =
        std::dynamic_pointer_cast<MountedNode::MountedSubNode>(NodeStructure::getInstance().getNode(path));
    ASSERT_TRUE(a);
    // The mount is unlinked, detached from the channel and released while proxy a is still held.
    root->removeChild(mount);
    channel.setMount(nullptr);
    mount.reset();
    char value[16] = "x";
    // Returns 2 and empties the buffer; 2 matches the code shown as %E002: Not exists.
    EXPECT_EQ(a->getRemotePropertyValue("Level", value, sizeof value), 2u);
    EXPECT_STREQ(value, "");
    NameList names;
    EXPECT_EQ(a->listChildren(names, false), 2u);
    EXPECT_EQ(a->getParent(), nullptr);
}

TEST_F(MountInProcessTest, ProxyHeldByACallerServesTheReportedValue)
{
    NodePath nodePath("/M/A");
    auto a = NodeStructure::getInstance().getNode(nodePath);
    ASSERT_TRUE(a);
    auto proxy = a->getProperty("Level");
    String path("/A");
    String property("Level");
    String value("5");
    // The change is rejected with 4 and accepted with 1.
    EXPECT_FALSE(mount->applyRemoteChange(4, path, property, value));
    EXPECT_TRUE(mount->applyRemoteChange(1, path, property, value));
    const uint32_t sent = channel.commandsSent();
    char text[16] = {};
    EXPECT_EQ(proxy->toString(text, sizeof text), 0u);
    EXPECT_STREQ(text, "5");
    // The read is served from the reported value 5 without sending any command.
    EXPECT_EQ(channel.commandsSent(), sent);
    // Losing the last subscriber drops the reported value: reads ask the device again.
    proxy->onUnsubscribed();
    EXPECT_EQ(proxy->toString(text, sizeof text), 0u);
    // With the reported value dropped, the read goes to the device, which still holds 3.
    EXPECT_STREQ(text, "3");
}

TEST_F(MountInProcessTest, UnansweredCommandTimesOut)
{
    // The wire swallows every request, so no answer ever arrives.
    channel.setWire([](const String&) {});
    NodePath path("/M/A");
    auto a =
        std::dynamic_pointer_cast<MountedNode::MountedSubNode>(NodeStructure::getInstance().getNode(path));
    ASSERT_TRUE(a);
    char value[16];
    // Returns 8, the result the test expects for an unanswered command.
    EXPECT_EQ(a->getRemotePropertyValue("Level", value, sizeof value), 8u);
}

} // namespace
