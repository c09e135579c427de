// The operations by path that the protocols run: resolution, SET, CALL, listings, OPEN and
// CLOSE, with the result codes the clients see.
#include "nodes/NodeStructure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RecordingNotificationGenerator.hpp"
#include "TestNodes.hpp"

namespace {

// /MEDIA/XP/VIDEO, /SYS (usable while disabled) with a hidden MANUALRESET, a hidden /HIDDEN.
class NodeStructureTest : public ::testing::Test {
protected:
    // Two nodes are hidden, so the tests can check which operations skip hidden nodes.
    // `NodeStructure` is a process-wide instance, so the root set here must be reset in `TearDown`
    // along with the global `nodesDisabled` flag, or later tests would see this tree or a disabled
    // state.
    void SetUp() override
    {
        root.addChild(media);
        media->addChild(xp);
        xp->addChild(video);
        root.addChild(sys);
        sys->addChild(manualReset);
        manualReset->setHidden(true);
        root.addChild(hiddenTop);
        hiddenTop->setHidden(true);
        structure.setRootNode(&root);
    }

    void TearDown() override
    {
        structure.resetRoot();
        Qx3Node::nodesDisabled = 0;
    }

    // Besides resolving, every call checks that `getNode` leaves the path's cursor at 0 after
    // walking it.
    std::shared_ptr<Qx3Node> resolve(const char* text)
    {
        NodePath path(text);
        std::shared_ptr<Qx3Node> node = structure.getNode(path);
        EXPECT_EQ(path.getCursor(), 0u) << text;
        return node;
    }

    // The structure reports changes through this recorder, as the notification test checks with
    // `getNotificationGenerator`.
    RecordingNotificationGenerator recorder;
    NodeStructure& structure = NodeStructure::getInstance();
    // The root is a plain member handed to the structure by address, so `TearDown` must clear it
    // from the structure before the fixture is destroyed.
    Qx3Node root{""};
    std::shared_ptr<Qx3Node> media = std::make_shared<Qx3Node>("MEDIA");
    std::shared_ptr<Qx3Node> xp = std::make_shared<Qx3Node>("XP");
    std::shared_ptr<VideoNode> video = std::make_shared<VideoNode>();
    std::shared_ptr<UnlockedNode> sys = std::make_shared<UnlockedNode>("SYS");
    std::shared_ptr<Qx3Node> manualReset = std::make_shared<Qx3Node>("MANUALRESET");
    std::shared_ptr<Qx3Node> hiddenTop = std::make_shared<Qx3Node>("HIDDEN");
};

struct ResolveCase {
    const char* path;
    const char* found; // the resolved node's path text, null for nothing
};

class Resolve : public NodeStructureTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(Resolve, findsExactlyTheNodesOfThePath)
{
    const std::shared_ptr<Qx3Node> node = resolve(GetParam().path);
    if (GetParam().found == nullptr) {
        EXPECT_FALSE(node) << GetParam().path;
    } else {
        ASSERT_TRUE(node) << GetParam().path;
        EXPECT_STREQ(node->getPath().toPathString().c_str(), GetParam().found);
    }
}

// `/` resolves to the root, whose path text is empty. `MEDIA` resolves to nothing while `X/MEDIA`
// finds `/MEDIA`, so the first element is skipped whatever it holds. Trailing or doubled slashes,
// `*`, a different case and a property name all resolve nothing. Hidden nodes still resolve by
// path.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resolve,
    ::testing::Values(ResolveCase{"/", ""}, ResolveCase{"", nullptr}, ResolveCase{"MEDIA", nullptr},
                      ResolveCase{"/MEDIA", "/MEDIA"}, ResolveCase{"X/MEDIA", "/MEDIA"},
                      ResolveCase{"/MEDIA/", nullptr}, ResolveCase{"/MEDIA/XP/VIDEO", "/MEDIA/XP/VIDEO"},
                      ResolveCase{"/media", nullptr}, ResolveCase{"//", nullptr},
                      ResolveCase{"//MEDIA", nullptr}, ResolveCase{"/MEDIA//XP", nullptr},
                      ResolveCase{"/MEDIA/*", nullptr}, ResolveCase{"/SYS/MANUALRESET", "/SYS/MANUALRESET"},
                      ResolveCase{"/HIDDEN", "/HIDDEN"}, ResolveCase{"/MEDIA/XP/VIDEO/Brightness", nullptr}));

TEST_F(NodeStructureTest, longPathsResolveWhilePathTextsStopAt255Characters)
{
    const std::string longName(300, 'Q');
    // An element of 300 characters matches no child and resolves nothing.
    EXPECT_FALSE(resolve(("/MEDIA/" + longName).c_str()));

    // Five nodes of 60 characters: the path walks fine, its text loses the last element.
    std::shared_ptr<Qx3Node> parent = media;
    std::string text = "/MEDIA";
    for (char c : std::string("abcde")) {
        auto child = std::make_shared<Qx3Node>(std::string(60, c).c_str());
        parent->addChild(child);
        parent = child;
        text += "/" + std::string(60, c);
    }
    const std::shared_ptr<Qx3Node> deep = resolve(text.c_str());
    ASSERT_EQ(deep, parent);
    const std::string printed = deep->getPath().toPathString().c_str();
    EXPECT_LE(printed.size(), 255u);
    // `/MEDIA` plus five elements of `/` and 60 characters is 6 + 5 × 61 = 311 characters. The
    // text stops before the fifth element: 6 + 4 × 61 = 250, which is `text.size() - 61`.
    EXPECT_EQ(printed, text.substr(0, text.size() - 61));
}

// Without a root, even `/` resolves nothing.
TEST_F(NodeStructureTest, noRootResolvesNothing)
{
    structure.resetRoot();
    EXPECT_FALSE(resolve("/"));
    EXPECT_FALSE(resolve("/MEDIA"));
}

struct SetCase {
    const char* path;
    const char* property;
    const char* value;
    bool disabled;
    Qx3ErrorCode result;
    const char* buffer; // what the caller's buffer holds afterwards
};

class SetProperty : public NodeStructureTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetProperty, answersTheNodeResultCodeAndWritesBackTheCanonicalText)
{
    const SetCase& c = GetParam();
    // Each case sets the global disabled flag itself. `TearDown` clears it again.
    Qx3Node::nodesDisabled = c.disabled ? 1 : 0;
    char value[4096] = {};
    std::strcpy(value, c.value);
    NodePath path(c.path);
    // The length is the text's length and the size is the whole 4096-byte buffer, so the
    // write-back always has room.
    EXPECT_EQ(structure.setProperty(path, c.property, value, static_cast<uint32_t>(std::strlen(value)),
                                    sizeof value),
              c.result)
        << c.path << "." << c.property << "=" << c.value;
    EXPECT_STREQ(value, c.buffer);
}

// Successful sets write back the value's canonical text. Leading spaces and trailing text are
// dropped (`7`), `on` becomes `On`, the gain is shown with two decimals and the password is
// masked. Refused sets leave the caller's text as it was. While disabled, even a missing property
// gets code 12, so the disabled check comes first; `/SYS` still accepts and writes back `true`.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetProperty,
    ::testing::Values(SetCase{"/MEDIA/XP/VIDEO", "Brightness", "5", false, 0, "5"},
                      SetCase{"/MEDIA/XP/VIDEO", "Brightness", "  7trailing", false, 0, "7"},
                      SetCase{"/MEDIA/XP/VIDEO", "Brightness", "11", false, 4, "11"},
                      SetCase{"/MEDIA/XP/VIDEO", "Mode", "on", false, 0, "On"},
                      SetCase{"/MEDIA/XP/VIDEO", "Gain", "3.14159", false, 0, "3.14"},
                      SetCase{"/MEDIA/XP/VIDEO", "Password", "letmein", false, 0, "*******"},
                      SetCase{"/MEDIA/XP/VIDEO", "Status", "busy", false, 7, "busy"},
                      SetCase{"/MEDIA/XP/VIDEO", "Missing", "1", false, 2, "1"},
                      SetCase{"/MEDIA/NOPE", "Brightness", "1", false, 2, "1"},
                      SetCase{"/MEDIA/XP/VIDEO", "Brightness", "5", true, 12, "5"},
                      SetCase{"/MEDIA/XP/VIDEO", "Missing", "5", true, 12, "5"},
                      SetCase{"/SYS", "Standby", "TRUE", true, 0, "true"}));

TEST_F(NodeStructureTest, writeBackStaysInsideTheGivenSize)
{
    // "10" followed by a byte that belongs to the caller, outside the size it hands over.
    char value[8] = {'1', '0', 'X', '\0', '#', '#', '#', '#'};
    NodePath path("/MEDIA/XP/VIDEO");
    // Length 2 parses `10`. The write-back of `10` plus terminator would need 3 bytes, so within
    // size 2 only `1` and the terminator are written, and byte 2 keeps its `X`.
    EXPECT_EQ(structure.setProperty(path, "Brightness", value, 2, 2), Qx3Error::success);
    EXPECT_EQ(video->brightness().value(), 10);
    EXPECT_STREQ(value, "1");
    EXPECT_EQ(value[2], 'X');

    // Size 0 asks for no write-back at all.
    char untouched[4] = {'3', '\0', 'Y', 'Y'};
    // The length of 1 still sets the value to 3; only the write-back is skipped.
    EXPECT_EQ(structure.setProperty(path, "Brightness", untouched, 1, 0), Qx3Error::success);
    EXPECT_EQ(video->brightness().value(), 3);
    EXPECT_EQ(untouched[2], 'Y');
}

struct CallCase {
    const char* path;
    const char* method;
    const char* arguments;
    bool disabled;
    Qx3ErrorCode result;
    const char* answer;
};

class CallMethod : public NodeStructureTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(CallMethod, checksArgumentsAndStateBeforeTheMethodRuns)
{
    const CallCase& c = GetParam();
    Qx3Node::nodesDisabled = c.disabled ? 1 : 0;
    // The zeroed buffer shows that every failing call, and some successful ones, leaves the answer
    // empty.
    char result[4096] = {};
    NodePath path(c.path);
    EXPECT_EQ(structure.callMethod(path, c.method, c.arguments, result, sizeof result), c.result)
        << c.path << ":" << c.method << "(" << c.arguments << ")";
    EXPECT_STREQ(result, c.answer);
}

// `connect` needs exactly two arguments, and `I1,` does not give them. `reset` takes none, so
// `now` is refused. `rename` accepts both `a,b` and empty text and answers with it. A missing
// method, a node without the method and a missing node all give the same code. While disabled,
// only the `/SYS` node still runs a method, even ahead of the missing-method check.
INSTANTIATE_TEST_SUITE_P(Cases, CallMethod,
                         ::testing::Values(CallCase{"/MEDIA/XP/VIDEO", "connect", "I1,O2", false, 0,
                                                    "I1->O2"},
                                           CallCase{"/MEDIA/XP/VIDEO", "connect", "I1", false, 5, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "connect", "I1,O2,O3", false, 5, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "connect", "I1,", false, 5, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "reset", "", false, 0, "reset"},
                                           CallCase{"/MEDIA/XP/VIDEO", "reset", "now", false, 5, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "rename", "a,b", false, 0, "a,b"},
                                           CallCase{"/MEDIA/XP/VIDEO", "rename", "", false, 0, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "missing", "", false, 2, ""},
                                           CallCase{"/MEDIA/XP", "connect", "I1,O2", false, 2, ""},
                                           CallCase{"/MEDIA/NOPE", "connect", "I1,O2", false, 2, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "connect", "I1,O2", true, 12, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "missing", "", true, 12, ""},
                                           CallCase{"/SYS", "wake", "", true, 0, ""},
                                           // The method's own codes reach the caller unchanged.
                                           CallCase{"/MEDIA/XP/VIDEO", "fail", "3", false, 3, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "fail", "6", false, 6, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "fail", "8", false, 8, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "fail", "9", false, 9, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "fail", "10", false, 10, ""},
                                           CallCase{"/MEDIA/XP/VIDEO", "fail", "11", false, 11, ""}));

TEST_F(NodeStructureTest, listingsOfAPathInOrderOfAddition)
{
    NameList names;
    PropertySnapshotList properties;
    MethodNameList methods;
    NodePath top("/");
    // Without hidden nodes the root lists `MEDIA` and `SYS` in the order they were added.
    EXPECT_EQ(structure.list(top, names, properties, methods, false), Qx3Error::success);
    EXPECT_EQ(names.count(), 2u);
    EXPECT_STREQ(names.at(0), "MEDIA");
    EXPECT_STREQ(names.at(1), "SYS");

    NameList all;
    // With `true`, hidden children are listed too; `HIDDEN` comes last because it was added last.
    EXPECT_EQ(structure.listChildren(top, all, true), Qx3Error::success);
    EXPECT_EQ(all.count(), 3u);
    EXPECT_STREQ(all.at(2), "HIDDEN");

    PropertySnapshotList videoProperties;
    MethodNameList videoMethods;
    NodePath videoPath("/MEDIA/XP/VIDEO");
    EXPECT_EQ(structure.listPropertiesAndMethods(videoPath, videoProperties, videoMethods),
              Qx3Error::success);
    // The video node's five properties are listed in a fixed order: `Status` second and read-only,
    // `Password` fifth.
    ASSERT_EQ(videoProperties.count(), 5u);
    EXPECT_STREQ(videoProperties.at(1)->name, "Status");
    EXPECT_EQ(videoProperties.at(1)->readOnly, 1);
    // The secret never leaves through a listing.
    EXPECT_STREQ(videoProperties.at(4)->name, "Password");
    EXPECT_STREQ(videoProperties.at(4)->value, "*******");
    // The video node offers four methods.
    EXPECT_EQ(videoMethods.count(), 4u);

    PropertySnapshotList one;
    // The snapshot of a single property shows its current text; `Mode` starts as `Off`.
    EXPECT_EQ(structure.getPropertySnapshot(videoPath, "Mode", one), Qx3Error::success);
    EXPECT_STREQ(one.at(0)->value, "Off");
    EXPECT_EQ(structure.getPropertySnapshot(videoPath, "Nope", one), Qx3Error::notExists);
    NodePath nowhere("/NOPE");
    // Each listing of a missing node answers `notExists`.
    EXPECT_EQ(structure.list(nowhere, names, properties, methods, false), Qx3Error::notExists);
    EXPECT_EQ(structure.listProperties(nowhere, properties), Qx3Error::notExists);
    EXPECT_EQ(structure.listMethods(nowhere, methods), Qx3Error::notExists);
    EXPECT_EQ(structure.checkPropertyExists(videoPath, "Gain"), Qx3Error::success);
    EXPECT_EQ(structure.checkPropertyExists(videoPath, "Nope"), Qx3Error::notExists);
}

TEST_F(NodeStructureTest, descriptionsAreCutAndAlwaysTerminated)
{
    NodePath videoPath("/MEDIA/XP/VIDEO");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Size 6 fits `Video` and its terminator, and byte 6 keeps its `#`, so nothing is written past
    // the size.
    EXPECT_EQ(structure.getNodeDescription(videoPath, buffer, 6), Qx3Error::success);
    EXPECT_STREQ(buffer, "Video");
    EXPECT_EQ(buffer[6], '#');
    EXPECT_EQ(structure.getPropertyDescription(videoPath, "Brightness", buffer, sizeof buffer),
              Qx3Error::success);
    // The 8-byte buffer keeps only the first 7 characters of the longer description.
    EXPECT_STREQ(buffer, "[<0-10>");
    EXPECT_EQ(structure.getMethodDescription(videoPath, "connect", buffer, sizeof buffer), Qx3Error::success);
    EXPECT_STREQ(buffer, "[<input");
    EXPECT_EQ(structure.getMethodDescription(videoPath, "nope", buffer, sizeof buffer), Qx3Error::notExists);
    EXPECT_EQ(structure.getMethodParameterCount(videoPath, "connect"), 2u);
    // A missing method reports 0 parameters, the same count a method without parameters has.
    EXPECT_EQ(structure.getMethodParameterCount(videoPath, "nope"), 0u);

    String out;
    EXPECT_EQ(structure.describe(2, videoPath, "reset", out), Qx3Error::success);
    // A first argument of 2 is accepted, and 9 is refused with `internalError`.
    EXPECT_EQ(structure.describe(9, videoPath, "reset", out), Qx3Error::internalError);
    char value[8];
    EXPECT_EQ(structure.getPropertyValue(videoPath, "Mode", value, sizeof value), Qx3Error::success);
    EXPECT_STREQ(value, "Off");
}

struct OpenCase {
    const char* path;
    Qx3ErrorCode result;
    std::vector<const char*> subscribed; // nodes whose count became 1
};

class Open : public NodeStructureTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Open, subscribesTheNodeOrEveryVisibleChildOfTheStar)
{
    const OpenCase& c = GetParam();
    // Both open and close must give the case's code. After open, only the listed nodes may have a
    // subscriber count of 1.
    NodePath path(c.path);
    EXPECT_EQ(structure.open(path), c.result) << c.path;
    // Covers every node of the fixture, so a subscription on any wrong node is caught.
    for (const char* name :
         {"/", "/MEDIA", "/SYS", "/HIDDEN", "/MEDIA/XP", "/MEDIA/XP/VIDEO", "/SYS/MANUALRESET"}) {
        const bool expected = std::find_if(c.subscribed.begin(), c.subscribed.end(), [name](const char* s) {
                                  return std::strcmp(s, name) == 0;
                              }) != c.subscribed.end();
        EXPECT_EQ(resolve(name)->getSubscriberCount(), expected ? 1u : 0u) << c.path << " -> " << name;
    }
    NodePath again(c.path);
    // Closing must undo exactly what opening did.
    EXPECT_EQ(structure.close(again), c.result);
    for (const char* name : c.subscribed) {
        EXPECT_EQ(resolve(name)->getSubscriberCount(), 0u) << "after CLOSE " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Open,
                         ::testing::Values(OpenCase{"/MEDIA/XP/VIDEO", 0, {"/MEDIA/XP/VIDEO"}},
                                           OpenCase{"/", 0, {"/"}}, OpenCase{"/*", 0, {"/MEDIA", "/SYS"}},
                                           OpenCase{"*", 0, {"/MEDIA", "/SYS"}}, OpenCase{"/SYS/*", 0, {}},
                                           OpenCase{"/MEDIA/*", 0, {"/MEDIA/XP"}}, OpenCase{"//*", 1, {}},
                                           OpenCase{"/NOPE/*", 2, {}}, OpenCase{"/NOPE", 2, {}},
                                           OpenCase{"/*/XP", 2, {}},
                                           OpenCase{"/SYS/MANUALRESET", 0, {"/SYS/MANUALRESET"}}));

// Subscriptions are counted: two opens and one close leave one subscriber. The hooked property
// hears `subscribed` only once, and `unsubscribed` only when the count drops to 0. A further close
// at 0 still answers success.
TEST_F(NodeStructureTest, openTwiceCloseOnceKeepsOneSubscription)
{
    auto hooked = std::make_shared<HookedProperty>("Hooked");
    video->addProperty(hooked);
    NodePath path("/MEDIA/XP/VIDEO");
    structure.open(path);
    structure.open(path);
    structure.close(path);
    EXPECT_EQ(video->getSubscriberCount(), 1u);
    EXPECT_EQ(hooked->subscribed, 1);
    structure.close(path);
    EXPECT_EQ(structure.close(path), Qx3Error::success);
    EXPECT_EQ(video->getSubscriberCount(), 0u);
    EXPECT_EQ(hooked->unsubscribed, 1);
    // Detaching the property leaves the video node with its usual properties.
    video->removeProperty(hooked);
}

TEST_F(NodeStructureTest, aSetOnAnOpenedNodeIsReportedBeforeTheAnswer)
{
    NodePath path("/MEDIA/XP/VIDEO");
    structure.open(path);
    char value[Property::textBufferSize] = "8";
    EXPECT_EQ(structure.setProperty(path, "Brightness", value, 1, sizeof value), Qx3Error::success);
    std::strcpy(value, "8");
    // Setting the same value 8 again succeeds but reports nothing new.
    EXPECT_EQ(structure.setProperty(path, "Brightness", value, 1, sizeof value), Qx3Error::success);
    std::strcpy(value, "on");
    structure.setProperty(path, "Mode", value, 2, sizeof value);
    // Events carry the canonical text (`On`), and they are already recorded when `setProperty`
    // returns.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"changed /MEDIA/XP/VIDEO.Brightness=8",
                                                           "changed /MEDIA/XP/VIDEO.Mode=On"}));
    EXPECT_EQ(structure.getNotificationGenerator(), &recorder);
    // Closing drops the subscription made by the open at the start of this test.
    structure.close(path);
}

} // namespace
