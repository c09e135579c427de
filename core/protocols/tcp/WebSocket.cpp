/*
 * Serves the WebSocket side of a connection: parseRequest decides from its first bytes whether
 * they are plain text, an incomplete request or an HTTP upgrade, collecting version, key, Origin
 * and Host; isOriginAllowed and buildAcceptResponse then use what it collected, so they come after
 * it. decodeFrames turns client frames into command text and remembers a close frame and its
 * status, which encodeCloseReply echoes; encodeTextFrame frames answers.
 */
#include "protocols/tcp/WebSocket.hpp"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "String/Base64.hpp"
#include "String/Sha1.hpp"

namespace {

constexpr char kRequestStart[] = "GET ";
constexpr size_t kRequestStartLength = sizeof(kRequestStart) - 1;
constexpr char kHeaderEnd[] = "\r\n\r\n";
constexpr char kVersionHeader[] = "Sec-WebSocket-Version";
constexpr char kKeyHeader[] = "Sec-WebSocket-Key";
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr char kAcceptResponse[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: %s\r\n\r\n";
constexpr uint8_t kWantedVersion = 13;
constexpr size_t kDigestLength = 20;

// Case-sensitive, unlike headerValueOf: the version and key headers are matched in the exact case,
// Origin and Host in any case.
bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "name:" at the start of a header line, the name in any case as HTTP allows; the value
// behind it without the spaces around it, or null.
const char* headerValueOf(const char* line, const char* name, size_t& valueLength)
{
    const size_t nameLength = std::strlen(name);
    // The colon must follow the name directly, so "Origin :" is not taken as an Origin header.
    if (strncasecmp(line, name, nameLength) != 0 || line[nameLength] != ':') {
        return nullptr;
    }
    const char* value = line + nameLength + 1;
    while (*value == ' ' || *value == '\t') {
        ++value;
    }
    valueLength = std::strlen(value);
    while (valueLength > 0 && (value[valueLength - 1] == ' ' || value[valueLength - 1] == '\t')) {
        --valueLength;
    }
    return value;
}

// Copies a header value that fits; false (nothing copied) when it does not or was given before.
bool keepHeaderValue(const char* value, size_t valueLength, char* to, size_t size, bool& seen)
{
    // The header is marked as seen even when it is refused, so a second Origin or Host clears the
    // stored value and makes the origin unclear. A value must leave room for its NUL: 40 bytes do
    // not fit a 40-byte buffer.
    const bool repeated = seen;
    seen = true;
    if (repeated || valueLength >= size) {
        to[0] = '\0';
        return false;
    }
    std::memcpy(to, value, valueLength);
    to[valueLength] = '\0';
    return true;
}

// The host of an authority ("host", "host:port", "[v6]:port"): start and length.
void authorityHost(const char* authority, const char*& host, size_t& length)
{
    host = authority;
    // For "[::1]:8080" the host is "[::1]", brackets included; with no closing bracket its length
    // is 0, which isOriginAllowed never matches.
    if (authority[0] == '[') {
        const char* close = std::strchr(authority, ']');
        length = close != nullptr ? static_cast<size_t>(close - authority) + 1 : 0;
        return;
    }
    length = std::strcspn(authority, ":/?#");
}

} // namespace

WebSocketState WebSocket::parseRequest(char* text, size_t length)
{
    if (text == nullptr) {
        return WebSocketState::Undecided;
    }
    // Only the bytes present are compared: "GE" still agrees with "GET " and stays undecided
    // below, while "POST" is plain at once.
    if (std::memcmp(text, kRequestStart, std::min(length, kRequestStartLength)) != 0) {
        return WebSocketState::Plain;
    }
    if (length <= kRequestStartLength) {
        return WebSocketState::Undecided;
    }
    // A QX3 "GET /path" line has no space before its end; an HTTP request line has one.
    for (size_t i = kRequestStartLength; i < length && text[i] != ' '; ++i) {
        // Example: "GET /x\r\n" reaches its line end before any space and is plain; "GET /
        // HTTP/1.1" reaches a space and is read as HTTP.
        if (text[i] == '\r' || text[i] == '\n') {
            return WebSocketState::Plain;
        }
    }
    // Without the blank line ending the headers, the request stays undecided and more bytes are
    // awaited.
    const char* end = static_cast<const char*>(memmem(text, length, kHeaderEnd, sizeof(kHeaderEnd) - 1));
    if (end == nullptr) {
        return WebSocketState::Undecided;
    }
    // The header lines, up to the empty line that ends them.
    const size_t headerLength = static_cast<size_t>(end - text) + 2;
    // headerLength reaches past the last line's CRLF but stops before the blank line. For "GET /
    // HTTP/1.1\r\n\r\n" it is 16: the one line covers 0..14, start moves to 16 and the loop ends.
    // The request line also passes through readHeaderLine and matches no header.
    size_t start = 0;
    while (start < headerLength) {
        size_t stop = start;
        while (stop < headerLength && text[stop] != '\r' && text[stop] != '\n') {
            ++stop;
        }
        if (stop == start) {
            break; // the empty line
        }
        // Whether LF follows must be read before the CR is overwritten; a lone CR or LF also ends
        // a line. The text is cut into lines in place, so the caller's buffer is changed.
        const bool lineFeedFollows = text[stop] == '\r' && stop + 1 < length && text[stop + 1] == '\n';
        text[stop] = '\0';
        readHeaderLine(text + start);
        start = stop + (lineFeedFollows ? 2 : 1);
    }
    // A complete request without version 13 or without a key is Failed rather than plain.
    return version_ == kWantedVersion && key_[0] != '\0' ? WebSocketState::WebSocket : WebSocketState::Failed;
}

void WebSocket::readHeaderLine(const char* line)
{
    if (startsWith(line, kVersionHeader)) {
        if (const char* value = findHeaderValue(line)) {
            const char second = value[0] != '\0' ? value[1] : '\0';
            // The first two characters are read as decimal digits: "13" gives 1*10+3 = 13.
            version_ = static_cast<uint8_t>((value[0] - '0') * 10 + (second - '0'));
        }
        return;
    }
    if (startsWith(line, kKeyHeader)) {
        if (const char* value = findHeaderValue(line)) {
            // The key is cut to fit key_.
            std::snprintf(key_, sizeof(key_), "%s", value);
        }
        return;
    }
    size_t valueLength = 0;
    // Origin and Host are looked for only on lines that are neither the version nor the key
    // header.
    if (const char* origin = headerValueOf(line, "Origin", valueLength)) {
        unclearOrigin_ |= !keepHeaderValue(origin, valueLength, origin_, sizeof(origin_), hasOrigin_);
    } else if (const char* host = headerValueOf(line, "Host", valueLength)) {
        unclearOrigin_ |= !keepHeaderValue(host, valueLength, host_, sizeof(host_), hasHost_);
    }
}

const char* WebSocket::findHeaderValue(const char* line)
{
    if (line == nullptr) {
        return nullptr;
    }
    // The value starts after the first ": " in the line, so a header written without that space
    // has no value here.
    const char* separator = std::strstr(line, ": ");
    return separator != nullptr ? separator + 2 : nullptr;
}

bool WebSocket::isOriginAllowed() const
{
    // A request without Origin is allowed; a repeated or oversized Origin or Host, or no Host
    // beside an Origin, is refused.
    if (!hasOrigin_) {
        return true;
    }
    if (unclearOrigin_ || !hasHost_) {
        return false;
    }
    // "scheme://host[:port]"; an opaque origin ("null") has no host and matches nothing.
    const char* scheme = std::strstr(origin_, "://");
    if (scheme == nullptr) {
        return false;
    }
    const char* originHost = nullptr;
    size_t originHostLength = 0;
    authorityHost(scheme + 3, originHost, originHostLength);
    const char* ownHost = nullptr;
    size_t ownHostLength = 0;
    authorityHost(host_, ownHost, ownHostLength);
    // The ports differ by design: the pages come from the web server, the socket is ours.
    return originHostLength > 0 && originHostLength == ownHostLength &&
           strncasecmp(originHost, ownHost, ownHostLength) == 0;
}

int WebSocket::buildAcceptResponse(char* output, size_t size) const
{
    // Room for the key, the GUID and its NUL; a key too long for it fails the build with -1.
    char material[keySize + sizeof(kAcceptGuid)];
    const int materialLength = std::snprintf(material, sizeof(material), "%s%s", key_, kAcceptGuid);
    if (materialLength < 0 || static_cast<size_t>(materialLength) >= sizeof(material)) {
        return -1;
    }
    Sha1Context context;
    sha1Reset(context);
    sha1Input(context, reinterpret_cast<const uint8_t*>(material), static_cast<size_t>(materialLength));
    // A zero result from sha1Result is taken as failure.
    if (sha1Result(context) == 0) {
        return -1;
    }
    uint8_t digest[kDigestLength];
    for (size_t word = 0; word < 5; ++word) {
        for (size_t byte = 0; byte < 4; ++byte) {
            // Each 32-bit digest word is written most significant byte first, e.g. word 0 fills
            // digest[0..3] from bits 31..24 down to 7..0.
            digest[word * 4 + byte] = static_cast<uint8_t>(context.digest[word] >> (24 - 8 * byte));
        }
    }
    char accept[32];
    // Twenty digest bytes take 28 Base64 characters, which with the NUL fit in 32.
    if (base64Encode(digest, sizeof(digest), accept, sizeof(accept)) < 0) {
        return -1;
    }
    const int length = std::snprintf(output, size, kAcceptResponse, accept);
    // The response length, or -1 when it would not fit whole in size.
    return length < 0 || static_cast<size_t>(length) >= size ? -1 : length;
}

int64_t WebSocket::decodeFrames(const uint8_t* input, size_t length, char* output, size_t capacity,
                                size_t* textLength)
{
    if (textLength != nullptr) {
        *textLength = 0;
    }
    if (input == nullptr || output == nullptr || capacity == 0) {
        return -1;
    }
    output[0] = '\0';
    size_t consumed = 0;
    size_t written = 0;
    bool decoded = false;
    // closeReceived_ outlasts the call: once a close has been read, later calls decode nothing and
    // return -1.
    while (!closeReceived_) {
        uint64_t payloadLength = 0;
        const int64_t headerLength = readHeader(input + consumed, length - consumed, payloadLength);
        // The loop ends at the first frame readHeader does not accept; the caller gets back how
        // many bytes the whole frames took and keeps the rest.
        if (headerLength < 0) {
            break;
        }
        decoded = true;
        // Every opcode but close adds its payload to the command text; FIN is not looked at.
        if ((input[consumed] & 0x0F) == webSocketClose) {
            closeReceived_ = true;
            // The status is kept only when the payload is at least as long as closeStatus_, and
            // then only its first bytes; otherwise the reply carries no status.
            closeStatusLength_ = payloadLength >= sizeof(closeStatus_) ? sizeof(closeStatus_) : 0;
            copyPayload(closeStatus_, closeStatusLength_);
        } else {
            // Text beyond capacity-1 bytes is dropped, yet consumed below still counts the whole
            // payload, so the next frame is found where it starts.
            const uint64_t count = std::min<uint64_t>(payloadLength, capacity - 1 - written);
            copyPayload(reinterpret_cast<uint8_t*>(output + written), count);
            written += static_cast<size_t>(count);
            output[written] = '\0';
        }
        consumed += static_cast<size_t>(headerLength) + static_cast<size_t>(payloadLength);
    }
    if (textLength != nullptr) {
        *textLength = written;
    }
    // -1 also when no frame at all was complete; textLength then stays 0.
    return decoded ? static_cast<int64_t>(consumed) : -1;
}

int64_t WebSocket::encodeTextFrame(const char* text, size_t length, uint8_t* output, size_t capacity) const
{
    // The first argument is 1 and the opcode is text; the answer goes out as a single frame.
    return encodeParts(1, webSocketText, 0, 0, reinterpret_cast<const uint8_t*>(text), length, output,
                       capacity);
}

int64_t WebSocket::encodeCloseReply(uint8_t* output, size_t capacity) const
{
    // The close reply echoes the status taken from the peer's close frame, or none.
    return encodeParts(1, webSocketClose, 0, 0, closeStatus_, closeStatusLength_, output, capacity);
}
