/*
 * Checks two things for the QX2 and the SIS-compatible Extron protocols. A client made for either
 * gets its protocol's own client data and a subscription to the room's video crosspoint node as
 * soon as it is constructed. Without a room, it logs under its protocol's tag instead. The fixture
 * installs both protocol supports and a recording log as process-wide instances in its constructor
 * and removes them in its destructor. RouterRoom serves as the crosspoint management with a fixed
 * node tree, and SilentClient discards every response, so the tests read only subscriptions,
 * support lookups and the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoordinatorSupport.hpp"
#include "RecordingLog.hpp"
#include "nodes/Qx3Node.hpp"
#include "nodes/StringList.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx2/Qx2ProtocolClientData.hpp"
#include "protocols/qx2/Qx2ProtocolSupport.hpp"
#include "protocols/sis/ExtronProtocolClientData.hpp"
#include "protocols/sis/ExtronProtocolSupport.hpp"
#include "rooms/CrosspointManagementInterface.hpp"

namespace {

class SilentClient : public ProtocolClient {
public:
    explicit SilentClient(ProtocolType type) : ProtocolClient(type) {}
    // Clearing the response takes the place of sending it, so nothing is written out and responses
    // do not build up.
    void sendResponse() override { getResponse().clear(); }
};

// / -> MEDIA -> XP -> VIDEO, the only room of the device.
class RouterRoom : public CrosspointManagementInterface {
public:
    // Links the nodes into one chain. The root's empty name makes the full path of the last node
    // /MEDIA/XP/VIDEO.
    RouterRoom()
    {
        root_->addChild(media_);
        media_->addChild(xp_);
        xp_->addChild(video_);
    }
    // Any room name gives MEDIA, which is also what the root-node lookup answers.
    Qx3Node* getRoomNode(const char*) override { return media_.get(); }
    Qx3Node* getRoomRootNode() override { return media_.get(); }
    Qx3Node& media() { return *media_; }
    Qx3Node& video() { return *video_; }

private:
    std::shared_ptr<Qx3Node> root_ = std::make_shared<Qx3Node>("");
    std::shared_ptr<Qx3Node> media_ = std::make_shared<Qx3Node>("MEDIA");
    std::shared_ptr<Qx3Node> xp_ = std::make_shared<Qx3Node>("XP");
    std::shared_ptr<Qx3Node> video_ = std::make_shared<Qx3Node>("VIDEO");
};

// The QX2 and SIS-compatible protocols, as the dispatch core sets up their clients: their own
// client data, and the room subscription without an OPEN.
class RoomProtocolSupportTest : public testing::Test {
protected:
    struct Case {
        ProtocolType type;
        ProtocolSupportInterface* support;
        const char* tag;
        // A plain function pointer: the captureless lambdas in cases() convert to it, each
        // checking by dynamic_cast that the client data has its protocol's type.
        bool (*ownData)(ProtocolClientData*);
    };

    RoomProtocolSupportTest()
    {
        // Installed per protocol type, so a client made with that type finds its support.
        ProtocolSupportInterface::install(ProtocolType::Qx2, &qx2_);
        ProtocolSupportInterface::install(ProtocolType::Extron, &sis_);
        ProtocolClient::setLog(&log_);
    }
    ~RoomProtocolSupportTest() override
    {
        // Removed in reverse order; the log and both supports are members of this fixture.
        ProtocolClient::setLog(nullptr);
        ProtocolSupportInterface::install(ProtocolType::Qx2, nullptr);
        ProtocolSupportInterface::install(ProtocolType::Extron, nullptr);
    }

    std::vector<Case> cases()
    {
        // Built on each call, because the entries point at this fixture's supports.
        return {
            {ProtocolType::Qx2, &qx2_, "QX2",
             [](ProtocolClientData* d) { return dynamic_cast<Qx2ProtocolClientData*>(d) != nullptr; }},
            {ProtocolType::Extron, &sis_, "EXTRON",
             [](ProtocolClientData* d) { return dynamic_cast<ExtronProtocolClientData*>(d) != nullptr; }},
        };
    }

    Qx2ProtocolSupport qx2_;
    ExtronProtocolSupport sis_;
    RecordingLog log_;
};

TEST_F(RoomProtocolSupportTest, NewClientHasItsOwnDataAndIsSubscribedToTheRoom)
{
    RouterRoom room;
    // The room must be installed before the clients are made, since they subscribe while being
    // constructed.
    CrosspointManagementInterface::install(&room);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.tag);
        // Made inside the loop, so each protocol gets a fresh client, which is destroyed before
        // the next one.
        SilentClient client(c.type);
        EXPECT_TRUE(c.ownData(client.getClientData()));
        EXPECT_EQ(c.support->getRoomNode(client.getClientData()), &room.media());
        // Exactly one subscription, to the video crosspoint node, without any OPEN being sent.
        EXPECT_EQ(subscriptionsOf(client), std::vector<std::string>{"/MEDIA/XP/VIDEO"});
        // Only checks that the node has at least one subscriber.
        EXPECT_GE(room.video().getSubscriberCount(), 1u) << "the node must report its changes";
    }
    // Each support reads only its own data.
    SilentClient qx2(ProtocolType::Qx2);
    SilentClient sis(ProtocolType::Extron);
    // The other protocol's data gives null rather than a room, so each support reads only its own
    // data type.
    EXPECT_EQ(qx2_.getRoomNode(sis.getClientData()), nullptr);
    EXPECT_EQ(sis_.getRoomNode(qx2.getClientData()), nullptr);
    // Successful subscriptions log nothing.
    EXPECT_TRUE(log_.lines().empty());
    // The room is local to this test, so it is uninstalled before it is destroyed.
    CrosspointManagementInterface::install(nullptr);
}

TEST_F(RoomProtocolSupportTest, WithoutRoomTheClientIsLoggedUnderItsProtocolsTag)
{
    // No room is installed here, so each client fails to subscribe while it is being constructed.
    for (const Case& c : cases()) {
        SilentClient client(c.type);
        EXPECT_TRUE(subscriptionsOf(client).empty());
    }
    // One line per client, in the order the clients were made, each at level 3 and under its
    // protocol's tag.
    EXPECT_EQ(log_.lines(),
              (std::vector<RecordingLog::Line>{{3, "QX2", 0, "Specified room not found for client!"},
                                               {3, "EXTRON", 0, "Specified room not found for client!"}}));
}

} // namespace
