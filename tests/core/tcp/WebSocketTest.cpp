/*
 * Tests the WebSocket connection helper through its whole life on one socket object. First,
 * parseRequest decides from the first bytes whether a connection stays plain, waits for more,
 * becomes a WebSocket or fails the handshake. Then buildAcceptResponse answers the key, and
 * isOriginAllowed judges the Origin against the Host header. Once upgraded, decodeFrames joins
 * frame payloads into a terminated text buffer and stops at a close frame, while encodeCloseReply
 * and encodeTextFrame build the server's frames. Request texts come from small builders around the
 * standard's sample key.
 */
#include "protocols/tcp/WebSocket.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TcpTestSupport.hpp"

namespace {

// Takes the text by value, so parseRequest works on a buffer of this call's own and the caller's
// string is never touched.
WebSocketState detect(WebSocket& socket, std::string text)
{
    return socket.parseRequest(text.data(), text.size());
}

// Uses a fresh WebSocket, for cases that need only the verdict.
WebSocketState detect(const std::string& text)
{
    WebSocket socket;
    return detect(socket, text);
}

// Wraps header lines in a request line and the empty line that ends the headers.
std::string request(const std::string& headers)
{
    return "GET / HTTP/1.1\r\n" + headers + "\r\n";
}

constexpr char kKeyLine[] = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
constexpr char kVersionLine[] = "Sec-WebSocket-Version: 13\r\n";

} // namespace

struct DetectionCase {
    const char* name;
    std::string text;
    WebSocketState expected;
};

class WebSocketDetectionTest : public testing::TestWithParam<DetectionCase> {};

TEST_P(WebSocketDetectionTest, DecidesTheMode)
{
    EXPECT_EQ(detect(GetParam().text), GetParam().expected);
}

// A text is Plain as soon as it cannot be an HTTP GET. So "SE" decides at once, lower-case get is
// Plain, and a GET path ended by a line feed is Plain. A text that could still be a GET request
// stays Undecided until the empty line arrives. A complete request then becomes WebSocket when it
// has a non-empty key and version 13, and Failed otherwise.
INSTANTIATE_TEST_SUITE_P(
    Requests, WebSocketDetectionTest,
    testing::Values(
        // A QX3 GET has no space in its path: plain, and executed as QX3.
        DetectionCase{"Qx3Get", "GET /MEDIA/XP/VIDEO.DestinationConnectionList\n", WebSocketState::Plain},
        DetectionCase{"Qx3GetCrLf", "GET /MEDIA\r\n", WebSocketState::Plain},
        DetectionCase{"OtherCommand", "SET /A.B=1\n", WebSocketState::Plain},
        DetectionCase{"LowerCaseGet", "get / HTTP/1.1\r\n\r\n", WebSocketState::Plain},
        DetectionCase{"Nothing", "", WebSocketState::Undecided},
        DetectionCase{"PartOfGet", "GE", WebSocketState::Undecided},
        DetectionCase{"GetAndSpace", "GET ", WebSocketState::Undecided},
        DetectionCase{"PartOfOther", "SE", WebSocketState::Plain},
        DetectionCase{"RequestLineOnly", "GET /x HTTP/1.1\r\n", WebSocketState::Undecided},
        DetectionCase{"PathNotEndedYet", "GET /MEDIA/XP", WebSocketState::Undecided},
        DetectionCase{"Upgrade", request(std::string(kKeyLine) + kVersionLine), WebSocketState::WebSocket},
        // Still HTTP when the second word is no path.
        DetectionCase{"NoPath", "GET xyz HTTP/1.1\r\n" + std::string(kKeyLine) + kVersionLine + "\r\n",
                      WebSocketState::WebSocket},
        DetectionCase{"OneDigitVersion", request(std::string(kKeyLine) + "Sec-WebSocket-Version: 8\r\n"),
                      WebSocketState::Failed},
        DetectionCase{"OtherVersion", request(std::string(kKeyLine) + "Sec-WebSocket-Version: 12\r\n"),
                      WebSocketState::Failed},
        DetectionCase{"NoKey", request(kVersionLine), WebSocketState::Failed},
        DetectionCase{"EmptyKey", request(std::string("Sec-WebSocket-Key: \r\n") + kVersionLine),
                      WebSocketState::Failed},
        DetectionCase{"PlainHttp", request("Host: device\r\n"), WebSocketState::Failed},
        // Header names of the upgrade are compared as written.
        DetectionCase{"LowerCaseVersionName",
                      request(std::string(kKeyLine) + "sec-websocket-version: 13\r\n"),
                      WebSocketState::Failed},
        DetectionCase{"BareLineFeeds",
                      "GET / HTTP/1.1\nSec-WebSocket-Key: abc\nSec-WebSocket-Version: 13\r\n\r\n",
                      WebSocketState::WebSocket}),
    [](const testing::TestParamInfo<DetectionCase>& testInfo) { return testInfo.param.name; });

// The request may come in pieces: each one waits until the empty line is there.
TEST(WebSocketHandshakeTest, WaitsForTheWholeRequest)
{
    // The version line precedes the key, so header order does not matter. Every cut short of the
    // full text stays Undecided, even one missing only the last line feed.
    const std::string whole = "GET /x HTTP/1.1\r\n" + std::string(kVersionLine) + kKeyLine + "\r\n";
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        WebSocket socket;
        EXPECT_EQ(detect(socket, whole.substr(0, cut)), WebSocketState::Undecided) << cut;
    }
    WebSocket socket;
    EXPECT_EQ(detect(socket, whole), WebSocketState::WebSocket);
    EXPECT_EQ(socket.getVersion(), 13);
    EXPECT_STREQ(socket.getKey(), "dGhlIHNhbXBsZSBub25jZQ==");
}

TEST(WebSocketHandshakeTest, AnswersWithTheAcceptValueOfTheKey)
{
    WebSocket socket;
    ASSERT_EQ(detect(socket, request(std::string(kKeyLine) + kVersionLine)), WebSocketState::WebSocket);
    // A buffer exactly as long as the answer is refused with -1, so the answer needs at least one
    // byte more than its own length.
    char answer[WebSocket::acceptResponseSize];
    const int length = socket.buildAcceptResponse(answer, sizeof(answer));
    EXPECT_EQ(std::string(answer, length > 0 ? static_cast<size_t>(length) : 0), acceptAnswer());
    EXPECT_EQ(socket.buildAcceptResponse(answer, static_cast<size_t>(length)), -1);
}

TEST(WebSocketHandshakeTest, KeepsAtMostSixtyThreeKeyCharacters)
{
    WebSocket socket;
    // All 80 key characters are accepted, but only the first 63 are kept. The cut key still yields
    // an answer.
    const std::string key(80, 'k');
    ASSERT_EQ(detect(socket, request("Sec-WebSocket-Key: " + key + "\r\n" + kVersionLine)),
              WebSocketState::WebSocket);
    EXPECT_EQ(std::string(socket.getKey()), key.substr(0, 63));
    char answer[WebSocket::acceptResponseSize];
    EXPECT_GT(socket.buildAcceptResponse(answer, sizeof(answer)), 0);
}

TEST(WebSocketHandshakeTest, FindsTheValueBehindTheFirstColonAndSpace)
{
    // The value starts right after the first colon and space, and later colons stay in it. A name
    // with no space after the colon has no value, and null gives null.
    EXPECT_STREQ(WebSocket::findHeaderValue("Name: value: more"), "value: more");
    EXPECT_STREQ(WebSocket::findHeaderValue("Name: "), "");
    EXPECT_EQ(WebSocket::findHeaderValue("Name:value"), nullptr);
    EXPECT_EQ(WebSocket::findHeaderValue(nullptr), nullptr);
}

struct OriginCase {
    const char* name;
    std::string headers;
    bool allowed;
};

class WebSocketOriginTest : public testing::TestWithParam<OriginCase> {};

// Without an Origin header, as from a non-browser client, the upgrade is allowed. With one, its
// host must equal the Host header's host. Scheme, port, path, letter case and surrounding
// whitespace are ignored. Prefix and suffix matches, a host found only in the path, null or file
// origins, a missing Host, repeated Origin or Host headers and an overlong origin are refused.
TEST_P(WebSocketOriginTest, LetsInOnlyTheDevicesOwnPagesAndNonBrowsers)
{
    WebSocket socket;
    ASSERT_EQ(detect(socket, request(std::string(kKeyLine) + kVersionLine + GetParam().headers)),
              WebSocketState::WebSocket);
    EXPECT_EQ(socket.isOriginAllowed(), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, WebSocketOriginTest,
    testing::Values(
        OriginCase{"NoOrigin", "Host: 192.168.1.20:6107\r\n", true}, OriginCase{"NoOriginNoHost", "", true},
        OriginCase{"SameHostOtherPort", "Host: 192.168.1.20:6107\r\nOrigin: http://192.168.1.20\r\n", true},
        OriginCase{"SameHostHttps", "Origin: https://192.168.1.20:443\r\nHost: 192.168.1.20:6107\r\n", true},
        OriginCase{"SameNameAnyCase", "Host: Switcher.local:6107\r\norigin: http://switcher.LOCAL\r\n", true},
        OriginCase{"SameIpv6", "Host: [fe80::1]:6107\r\nOrigin: http://[fe80::1]:8080\r\n", true},
        OriginCase{"SpacesAroundValues", "Host:  device \r\nOrigin:\thttp://device/ \r\n", true},
        OriginCase{"OtherSite", "Host: 192.168.1.20:6107\r\nOrigin: http://evil.example\r\n", false},
        OriginCase{"HostAsPrefix", "Host: 192.168.1.2:6107\r\nOrigin: http://192.168.1.20\r\n", false},
        OriginCase{"HostAsSuffix", "Host: device:6107\r\nOrigin: http://device.evil.example\r\n", false},
        OriginCase{"HostInUserPart", "Host: device:6107\r\nOrigin: http://evil.example/device\r\n", false},
        OriginCase{"OpaqueOrigin", "Host: device:6107\r\nOrigin: null\r\n", false},
        OriginCase{"FilePage", "Host: device:6107\r\nOrigin: file://\r\n", false},
        OriginCase{"NoHost", "Origin: http://device\r\n", false},
        OriginCase{"TwoOrigins", "Host: device\r\nOrigin: http://device\r\nOrigin: http://evil\r\n", false},
        OriginCase{"TwoHosts", "Host: evil\r\nHost: device\r\nOrigin: http://evil\r\n", false},
        OriginCase{"OverlongOrigin",
                   "Host: device\r\nOrigin: http://device/" + std::string(300, 'a') + "\r\n", false}),
    [](const testing::TestParamInfo<OriginCase>& testInfo) { return testInfo.param.name; });

// Headers are read up to the empty line only: bytes behind the request are no headers.
TEST(WebSocketHandshakeTest, ReadsNoHeadersBehindTheEmptyLine)
{
    // The request ends after the Host line, so the Origin line behind the empty line belongs to no
    // header block. The origin stays empty and is therefore allowed.
    WebSocket socket;
    const std::string text = request(std::string(kKeyLine) + kVersionLine + "Host: device\r\n") +
                             "Origin: http://evil.example\r\n\r\n";
    ASSERT_EQ(detect(socket, text), WebSocketState::WebSocket);
    EXPECT_TRUE(socket.isOriginAllowed());
    EXPECT_STREQ(socket.getOrigin(), "");
}

namespace {

struct Decoded {
    int64_t consumed;
    std::string text;
};

// Fills the output with '#' and reads it as a C string, so the exact matches below show that
// decodeFrames terminates its text. A negative count gives empty text.
Decoded decodeAll(WebSocket& socket, const std::string& input, size_t capacity = 131072)
{
    std::vector<char> output(capacity, '#');
    const int64_t consumed = socket.decodeFrames(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                                 output.data(), output.size());
    return {consumed, consumed < 0 ? std::string() : std::string(output.data())};
}

} // namespace

TEST(WebSocketFramesTest, JoinsTheTextOfEveryCompleteFrame)
{
    WebSocket socket;
    const std::string first = clientFrame("GET /A.B\n");
    const std::string second = clientFrame("GET /C.D\n");
    const Decoded both = decodeAll(socket, first + second);
    EXPECT_EQ(both.consumed, static_cast<int64_t>(first.size() + second.size()));
    EXPECT_EQ(both.text, "GET /A.B\nGET /C.D\n");

    // The start of a third frame stays for later.
    const std::string third = clientFrame("GET /E.F\n");
    // Five bytes of the third frame are no whole frame, so the count stops at the first frame's
    // end and the rest is left for a later call.
    const Decoded partial = decodeAll(socket, first + third.substr(0, 5));
    EXPECT_EQ(partial.consumed, static_cast<int64_t>(first.size()));
    EXPECT_EQ(partial.text, "GET /A.B\n");

    // With no complete frame at all, decodeFrames returns -1 rather than 0.
    EXPECT_EQ(decodeAll(socket, third.substr(0, third.size() - 1)).consumed, -1);
}

// Every opcode but close adds its payload, masked or not; nothing is answered.
TEST(WebSocketFramesTest, TreatsEveryOpcodeButCloseAlike)
{
    WebSocket socket;
    const std::string input = clientFrame("a", 0x1, true, false) + clientFrame("b", 0x0) +
                              clientFrame("c", 0x2) + clientFrame("d", 0x9) + clientFrame("e", 0xA) +
                              clientFrame("f", 0x1, false);
    const Decoded decoded = decodeAll(socket, input);
    EXPECT_EQ(decoded.consumed, static_cast<int64_t>(input.size()));
    EXPECT_EQ(decoded.text, "abcdef");
    EXPECT_FALSE(socket.isCloseReceived());
}

// A close frame ends the pass: what came before it is served, what comes after is not.
TEST(WebSocketFramesTest, StopsAtACloseFrameAndEchoesItsStatus)
{
    WebSocket socket;
    const std::string before = clientFrame("GET /A\n");
    // The close payload starts with a two-byte status followed by reason text; the reply echoes
    // only the status.
    const std::string close = clientFrame(std::string("\x03\xE8", 2) + "bye", 0x8);
    const Decoded decoded = decodeAll(socket, before + close + clientFrame("GET /B\n"));
    EXPECT_EQ(decoded.consumed, static_cast<int64_t>(before.size() + close.size()));
    EXPECT_EQ(decoded.text, "GET /A\n");
    EXPECT_TRUE(socket.isCloseReceived());

    uint8_t reply[8];
    // 0x88 is a final close frame and 0x02 its payload length. A close with no payload gets a bare
    // two-byte reply.
    ASSERT_EQ(socket.encodeCloseReply(reply, sizeof(reply)), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 4), std::string("\x88\x02\x03\xE8", 4));

    WebSocket silent;
    decodeAll(silent, clientFrame("", 0x8));
    ASSERT_EQ(silent.encodeCloseReply(reply, sizeof(reply)), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 2), std::string("\x88\x00", 2));
}

// The output is never overrun, whatever the frames hold.
TEST(WebSocketFramesTest, CutsTextToTheOutput)
{
    WebSocket socket;
    // Ten plus three bytes of text meet an 8-byte output: seven characters and the terminator fit,
    // and the rest is dropped.
    const Decoded decoded = decodeAll(socket, clientFrame("0123456789") + clientFrame("abc"), 8);
    EXPECT_EQ(decoded.text, "0123456");
}

TEST(WebSocketFramesTest, EncodesAnswersAsOneUnmaskedFinalTextFrame)
{
    WebSocket socket;
    uint8_t frame[16];
    // Two header bytes plus 9 payload bytes make 11. 0x81 is fin with the text opcode, and the
    // length byte carries no mask bit. Sixteen payload bytes plus a 2-byte header exceed the
    // 16-byte buffer, so that encode is refused.
    ASSERT_EQ(socket.encodeTextFrame("pw /A=1\r\n", 9, frame, sizeof(frame)), 11);
    EXPECT_EQ(frame[0], 0x81);
    EXPECT_EQ(frame[1], 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(frame + 2), 9), "pw /A=1\r\n");
    EXPECT_EQ(socket.encodeTextFrame("0123456789abcdef", 16, frame, sizeof(frame)), -1);
}
