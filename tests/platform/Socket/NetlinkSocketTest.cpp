/*
 * Tests NetlinkSocket two ways. Its dispatch walk is fed hand-built datagrams laid out like the
 * kernel's, and its open, send and receive run against the kernel's rtnetlink and user-socket
 * protocols. Datagram appends 16-byte nlmsghdr headers with sequence numbers counting from 0 and
 * 4-byte padding, and it can also write any length field or trailing junk to build malformed
 * layouts. RecordingHandler keeps each message it is handed. Each walk case names the expected
 * return, the handled types and, optionally, the payload lengths.
 */
#include "Socket/NetlinkSocket.hpp"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Loopback.hpp"

namespace {

struct Received {
    uint16_t type;
    uint32_t sequence;
    uint32_t length;
    std::vector<unsigned char> payload;
};

class RecordingHandler : public NetlinkMessageHandler {
public:
    void handleMessage(const nlmsghdr* header, const void* payload, uint32_t length) override
    {
        const auto* bytes = static_cast<const unsigned char*>(payload);
        // 16 is the aligned nlmsghdr size: the payload must start right after the header, and its
        // length must exclude it, so nlmsg_len 20 gives length 4.
        EXPECT_EQ(bytes, reinterpret_cast<const unsigned char*>(header) + 16);
        EXPECT_EQ(length + 16, header->nlmsg_len);
        messages.push_back({header->nlmsg_type, header->nlmsg_seq, length,
                            std::vector<unsigned char>(bytes, bytes + length)});
    }
    // The handled types in arrival order, for comparison with a case's expected list.
    std::vector<uint16_t> types() const
    {
        std::vector<uint16_t> result;
        for (const Received& m : messages) {
            result.push_back(m.type);
        }
        return result;
    }
    std::vector<Received> messages;
};

// Builds one datagram of netlink messages the way the kernel lays them out.
class Datagram {
public:
    // The length field counts the header plus the unpadded payload, e.g. 16 + 5 = 21 for five
    // bytes, while the bytes themselves are padded to 24.
    Datagram& message(uint16_t type, std::vector<unsigned char> payload = {})
    {
        return raw(type, static_cast<uint32_t>(16 + payload.size()), payload);
    }
    // The error code goes in the first four bytes of an all-zero nlmsgerr body, where its error
    // field sits: 0 is an acknowledgement, a negative value an errno.
    Datagram& error(int32_t code)
    {
        std::vector<unsigned char> payload(sizeof(nlmsgerr), 0);
        std::memcpy(payload.data(), &code, sizeof(code));
        return message(NLMSG_ERROR, payload);
    }
    // A header with any length field; the payload bytes follow, padded to 4.
    Datagram& raw(uint16_t type, uint32_t lengthField, const std::vector<unsigned char>& payload)
    {
        nlmsghdr header{};
        header.nlmsg_len = lengthField;
        header.nlmsg_type = type;
        header.nlmsg_seq = sequence_++;
        append(&header, sizeof(header));
        append(payload.data(), payload.size());
        // Pads the whole buffer to a multiple of 4, so the next header starts where NLMSG_ALIGN
        // would put it.
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
        return *this;
    }
    Datagram& trailing(size_t count)
    {
        // 0xEE filler that is too short to form a header; nothing from it may reach the handler.
        bytes_.insert(bytes_.end(), count, 0xEE);
        return *this;
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    void append(const void* data, size_t length)
    {
        const auto* b = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), b, b + length);
    }
    std::vector<unsigned char> bytes_;
    uint32_t sequence_ = 0;
};

// Typed as uint16_t to match nlmsg_type and Received::type in the expected lists.
constexpr uint16_t kNewLink = RTM_NEWLINK;
constexpr uint16_t kNewAddr = RTM_NEWADDR;
constexpr uint16_t kDone = NLMSG_DONE;
constexpr uint16_t kError = NLMSG_ERROR;

struct WalkCase {
    const char* name;
    std::function<Datagram()> build;
    int result;
    std::vector<uint16_t> handled;
    std::vector<uint32_t> payloadLengths; // checked when not empty
};

class NetlinkWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(NetlinkWalk, HandsWholeMessagesInOrder)
{
    const WalkCase& c = GetParam();
    const Datagram datagram = c.build();
    // The socket walks an aligned receive buffer; so does the test.
    alignas(nlmsghdr) unsigned char buffer[NetlinkSocket::kReceiveSize] = {};
    // A case must fit the buffer the socket itself receives into.
    ASSERT_LE(datagram.bytes().size(), sizeof(buffer));
    std::copy(datagram.bytes().begin(), datagram.bytes().end(), buffer);

    RecordingHandler handler;
    NetlinkSocket socket;
    socket.setHandler(&handler);
    EXPECT_EQ(socket.dispatch(buffer, datagram.bytes().size()), c.result);
    EXPECT_EQ(handler.types(), c.handled);
    if (!c.payloadLengths.empty()) {
        std::vector<uint32_t> lengths;
        for (const Received& m : handler.messages) {
            lengths.push_back(m.length);
        }
        EXPECT_EQ(lengths, c.payloadLengths);
    }

    // The same buffer without a handler must give the same result, so the return value never
    // depends on a handler being set.
    NetlinkSocket withoutHandler;
    EXPECT_EQ(withoutHandler.dispatch(buffer, datagram.bytes().size()), c.result);
}

// kFour is a four-byte payload; kOne is one byte, which leaves three bytes of padding.
const std::vector<unsigned char> kFour(4, 1);
const std::vector<unsigned char> kOne(1, 2);

// The cases fix the walk's rules. NLMSG_DONE is handled and then ends the walk. A negative error
// code ends it unhandled and becomes the result, while earlier messages stay handled. A zero code
// is an acknowledgement that is handled and passed over. A length field below 16 or past the
// datagram's end stops the walk. An error message too short for its code is handed on like any
// other. Fewer than 16 leftover bytes are ignored.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, NetlinkWalk,
    testing::Values(
        WalkCase{"ThreeMessagesEndingWithDone",
                 [] { return Datagram().message(kNewLink, kFour).message(kNewAddr, kFour).message(kDone); },
                 0,
                 {kNewLink, kNewAddr, kDone},
                 {4, 4, 0}},
        WalkCase{"NothingAfterDone",
                 [] { return Datagram().message(kNewLink).message(kDone).message(kNewAddr); },
                 0,
                 {kNewLink, kDone},
                 {}},
        WalkCase{"NegativeErrorEndsTheWalkUnhandled",
                 [] { return Datagram().error(-13).message(kNewLink); },
                 -13,
                 {},
                 {}},
        WalkCase{"MessagesBeforeAnErrorAreHandled",
                 [] { return Datagram().message(kNewLink).error(-EBUSY).message(kDone); },
                 -EBUSY,
                 {kNewLink},
                 {}},
        WalkCase{"AcknowledgementIsHandledAndTheWalkGoesOn",
                 [] { return Datagram().error(0).message(kNewAddr).message(kDone); },
                 0,
                 {kError, kNewAddr, kDone},
                 {}},
        WalkCase{"EndOfDatagramWithoutDone",
                 [] { return Datagram().message(kNewLink).message(kNewAddr); },
                 0,
                 {kNewLink, kNewAddr},
                 {}},
        WalkCase{
            "OddLengthsAreFollowedAtTheNextMultipleOfFour",
            [] {
                // Payloads of 1 and 5 bytes pad to 4 and 8, so the second header sits at offset 20
                // and the third at 44, yet the handler still sees the unpadded lengths 1 and 5.
                return Datagram().message(kNewLink, kOne).message(kNewAddr, {1, 2, 3, 4, 5}).message(kDone);
            },
            0,
            {kNewLink, kNewAddr, kDone},
            {1, 5, 0}},
        WalkCase{"LengthFieldBelowTheHeaderEndsTheWalk",
                 [] { return Datagram().message(kNewLink).raw(kNewAddr, 15, kFour).message(kDone); },
                 0,
                 {kNewLink},
                 {}},
        WalkCase{"LengthFieldBeyondTheDatagramEndsTheWalk",
                 [] { return Datagram().message(kNewLink).raw(kNewAddr, 4000, kFour); },
                 0,
                 {kNewLink},
                 {}},
        WalkCase{"ErrorMessageTooShortForItsCodeIsHandedOn",
                 [] { return Datagram().raw(kError, 16, {}).message(kDone); },
                 0,
                 {kError, kDone},
                 {}},
        WalkCase{"TrailingBytesShorterThanAHeaderAreIgnored",
                 [] { return Datagram().message(kNewLink).trailing(12); },
                 0,
                 {kNewLink},
                 {}},
        WalkCase{"EmptyDatagram", [] { return Datagram(); }, 0, {}, {}}),
    [](const testing::TestParamInfo<WalkCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(NetlinkWalkBounds, AShortErrorMessageAtTheVeryEndIsNotReadPast)
{
    // The datagram fills its allocation to the last byte (a sanitizer build sees any over-read).
    Datagram d;
    // The header plus this payload fills all but the last 16 bytes, and the bare error header
    // fills those, so the error's code field would lie past the end.
    d.message(kNewLink, std::vector<unsigned char>(NetlinkSocket::kReceiveSize - 32, 0));
    d.raw(kError, 16, {});
    ASSERT_EQ(d.bytes().size(), NetlinkSocket::kReceiveSize);
    // An exact-size heap copy, so any read beyond the datagram leaves the allocation.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[d.bytes().size()]);
    std::memcpy(exact.get(), d.bytes().data(), d.bytes().size());
    RecordingHandler handler;
    NetlinkSocket socket;
    socket.setHandler(&handler);
    EXPECT_EQ(socket.dispatch(exact.get(), d.bytes().size()), 0);
    // The short error is expected to be handed on as a plain message, not read for a code.
    EXPECT_EQ(handler.types(), (std::vector<uint16_t>{kNewLink, kError}));
}

// Talks to the kernel's rtnetlink, which answers unprivileged link queries.
struct RouteSocket : testing::Test {
    NetlinkSocket socket;
    RecordingHandler handler;
    void SetUp() override
    {
        ASSERT_EQ(socket.open(NETLINK_ROUTE, AF_NETLINK, 0), 0) << std::strerror(errno);
        socket.setHandler(&handler);
        const timeval limit{5, 0}; // a missing answer fails the test instead of hanging it
        ASSERT_EQ(setsockopt(socket.getFd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)), 0);
    }
    // Receives until a message of type last arrives; the last receive's result.
    int receiveUntil(uint16_t last)
    {
        // At most 100 receives. A non-zero receive result returns at once, and -1000 means the
        // wanted type never arrived as the last handled message.
        for (int i = 0; i < 100; ++i) {
            const int result = socket.receive();
            if (result != 0) {
                return result;
            }
            if (!handler.messages.empty() && handler.messages.back().type == last) {
                return 0;
            }
        }
        return -1000;
    }
};

TEST_F(RouteSocket, OpensCloseOnExec)
{
    EXPECT_TRUE(isCloseOnExec(socket.getFd()));
}

TEST_F(RouteSocket, DumpRepliesReachTheHandlerUpToDone)
{
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    // NLM_F_DUMP asks for every link; the send is expected to return the 16-byte header plus the
    // ifinfomsg body.
    ASSERT_EQ(socket.send(RTM_GETLINK, &request, sizeof(request), NLM_F_REQUEST | NLM_F_DUMP),
              static_cast<int>(16 + sizeof(request)));
    EXPECT_EQ(receiveUntil(NLMSG_DONE), 0);
    ASSERT_GE(handler.messages.size(), 2u) << "at least the loopback link and the done message";
    EXPECT_EQ(handler.messages.front().type, RTM_NEWLINK);
    for (const Received& m : handler.messages) {
        // Every reply carries sequence 0, the number of the first request sent on a fresh socket.
        EXPECT_EQ(m.sequence, 0u);
    }
}

TEST_F(RouteSocket, SendNumbersMessagesAndSignsThemWithOurProcessId)
{
    // The kernel acknowledges each request with a copy of the header we sent.
    for (uint32_t expected = 0; expected < 3; ++expected) {
        handler.messages.clear();
        ifinfomsg request{};
        request.ifi_family = AF_UNSPEC;
        request.ifi_index = 1; // loopback, in every namespace
        ASSERT_EQ(socket.send(RTM_GETLINK, &request, sizeof(request), NLM_F_REQUEST | NLM_F_ACK),
                  static_cast<int>(16 + sizeof(request)));
        ASSERT_EQ(receiveUntil(NLMSG_ERROR), 0);
        const Received& ack = handler.messages.back();
        // The ack's payload is the error code followed by a copy of the request header, so across
        // the loop the sequence must count 0, 1, 2 and the port id must equal the process id.
        ASSERT_GE(ack.length, sizeof(nlmsgerr));
        nlmsgerr body{};
        std::memcpy(&body, ack.payload.data(), sizeof(body));
        EXPECT_EQ(body.error, 0);
        EXPECT_EQ(body.msg.nlmsg_seq, expected);
        EXPECT_EQ(body.msg.nlmsg_pid, static_cast<uint32_t>(getpid()));
        EXPECT_EQ(body.msg.nlmsg_type, RTM_GETLINK);
        EXPECT_EQ(body.msg.nlmsg_flags, NLM_F_REQUEST | NLM_F_ACK);
        EXPECT_EQ(body.msg.nlmsg_len, 16 + sizeof(request));
    }
}

TEST_F(RouteSocket, AKernelErrorIsTheResultAndIsNotHandedOn)
{
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    request.ifi_index = 0x7ffffff0; // no such link
    ASSERT_GT(socket.send(RTM_GETLINK, &request, sizeof(request), NLM_F_REQUEST | NLM_F_ACK), 0);
    // The kernel's error reply becomes the receive result and never reaches the handler.
    EXPECT_EQ(socket.receive(), -ENODEV);
    EXPECT_TRUE(handler.messages.empty());
}

TEST(NetlinkSocket, DatagramsFromAnotherProcessAreDropped)
{
    // Any process may address our port id on the user-socket protocol: such datagrams must not
    // pass for the kernel's.
    NetlinkSocket socket;
    RecordingHandler handler;
    socket.setHandler(&handler);
    ASSERT_EQ(socket.open(NETLINK_USERSOCK, AF_NETLINK, 0), 0) << std::strerror(errno);
    sockaddr_nl ours{};
    socklen_t length = sizeof(ours);
    ASSERT_EQ(getsockname(socket.getFd(), reinterpret_cast<sockaddr*>(&ours), &length), 0);
    // The kernel gave the socket a non-zero port id at open, and the spoofer sends to it.
    ASSERT_NE(ours.nl_pid, 0u);

    const int spoofer = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
    ASSERT_GE(spoofer, 0);
    sockaddr_nl spooferAddress{};
    spooferAddress.nl_family = AF_NETLINK;
    // Binding with nl_pid 0 lets the kernel choose the spoofer's port id, so its datagrams carry a
    // non-zero sender.
    ASSERT_EQ(bind(spoofer, reinterpret_cast<sockaddr*>(&spooferAddress), sizeof(spooferAddress)), 0);

    for (const Datagram& forged :
         {Datagram().message(RTM_NEWADDR, kFour).message(NLMSG_DONE), Datagram().error(-13)}) {
        ASSERT_EQ(sendto(spoofer, forged.bytes().data(), forged.bytes().size(), 0,
                         reinterpret_cast<const sockaddr*>(&ours), sizeof(ours)),
                  static_cast<ssize_t>(forged.bytes().size()))
            << std::strerror(errno);
        // Each forged datagram is consumed and yields 0 with nothing handled, even the forged
        // error -13.
        EXPECT_EQ(socket.receive(), 0);
    }
    EXPECT_TRUE(handler.messages.empty());
    char byte = 0;
    EXPECT_EQ(recv(socket.getFd(), &byte, 1, MSG_DONTWAIT), -1) << "both datagrams were consumed";
    close(spoofer);
}

TEST(NetlinkSocket, OpenFailuresLeaveTheSocketClosed)
{
    NetlinkSocket socket;
    // The socket must be left closed after each failed open, whether the bind is given a foreign
    // family or the protocol number is past MAX_LINKS.
    EXPECT_EQ(socket.open(NETLINK_ROUTE, AF_INET, 0), -1) << "bind with a foreign family";
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.open(MAX_LINKS + 1, AF_NETLINK, 0), -1) << "no such protocol";
    EXPECT_FALSE(socket.isOpen());
}

TEST(NetlinkSocket, ClosedSocketFailsSendAndReceive)
{
    NetlinkSocket socket;
    // Without an open socket both calls return -1.
    EXPECT_EQ(socket.send(RTM_GETLINK, nullptr, 0, NLM_F_REQUEST), -1);
    EXPECT_EQ(socket.receive(), -1);
}

} // namespace
