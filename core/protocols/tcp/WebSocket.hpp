#pragma once

#include <cstddef>
#include <cstdint>

#include "protocols/tcp/WebSocketFrame.hpp"

// The mode of a TCP protocol client, decided once from its first bytes; also the result of
// the upgrade detection.
enum class WebSocketState : int {
    Undecided = 0, // more bytes are needed
    WebSocket = 1,
    Plain = 2,
    Failed = 3, // an HTTP request that is no valid WebSocket upgrade
};

// The WebSocket side of one TCP client (RFC 6455): the upgrade detection and its 101 answer,
// the Origin policy, and the frames in both directions. Used by the client's reader thread,
// except encodeTextFrame, which the coordinator's thread uses for answers; the two touch
// disjoint state (see encodeTextFrame).
class WebSocket : public WebSocketFrameCodec {
public:
    static constexpr size_t acceptResponseSize = 256;
    static constexpr size_t keySize = 64;
    static constexpr size_t headerValueSize = 256;

    // The upgrade detection on the text received so far (length bytes, NUL-terminated). A
    // request line that starts "GET " and holds a space before its line end is HTTP: once the
    // empty line has arrived, "Sec-WebSocket-Version: 13" and a non-empty "Sec-WebSocket-Key"
    // make it WebSocket, otherwise Failed. Anything else is Plain. Overwrites the header line
    // ends with NUL once the request is complete.
    WebSocketState parseRequest(char* text, size_t length);
    // The 101 answer with the accept value for the key: its length, or -1 when it does not fit.
    int buildAcceptResponse(char* output, size_t size) const;
    // Behind the first ": " of a header line, or null.
    static const char* findHeaderValue(const char* line);

    // A browser names the page that opened the socket in Origin; only the device's own pages
    // (whose host is the one the browser connects to, the Host header) may drive it.
    // Clients without Origin are not browsers and are let in.
    bool isOriginAllowed() const;
    // The Origin header as received, cut to headerValueSize - 1; empty when there was none.
    const char* getOrigin() const { return origin_; }

    // Decodes every complete frame of input and appends each payload to output (NUL behind
    // the text); bytes consumed, or -1 when not one frame is complete. A close frame adds
    // nothing and ends the pass: isCloseReceived is true from then on. textLength (may be
    // null) gets the length of the text, which may hold NUL bytes of its own.
    int64_t decodeFrames(const uint8_t* input, size_t length, char* output, size_t capacity,
                         size_t* textLength = nullptr);
    // One unmasked final text frame: its length, or -1 when it does not fit capacity. Uses no
    // member state, so it may run on another thread than the decoding.
    int64_t encodeTextFrame(const char* text, size_t length, uint8_t* output, size_t capacity) const;
    bool isCloseReceived() const { return closeReceived_; }
    // The close frame that answers the peer's, echoing its status code (RFC 6455 section
    // 5.5.1): its length, or -1 when capacity is too small.
    int64_t encodeCloseReply(uint8_t* output, size_t capacity) const;

    uint8_t getVersion() const { return version_; }
    const char* getKey() const { return key_; }

private:
    void readHeaderLine(const char* line);

    uint8_t version_ = 0;
    char key_[keySize] = {};
    char origin_[headerValueSize] = {};
    char host_[headerValueSize] = {};
    bool hasOrigin_ = false;
    bool hasHost_ = false;
    bool unclearOrigin_ = false; // Origin or Host too long or given twice: a browser is refused
    bool closeReceived_ = false;
    uint8_t closeStatus_[2] = {};
    uint32_t closeStatusLength_ = 0;
};
