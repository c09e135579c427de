#pragma once

// Per-client state of a protocol; the client owns it. A protocol switch replaces it, but the
// old object lives on until the client's requests in flight are released, so an executor
// that fetched it keeps a valid object. Each protocol derives its own.
class ProtocolClientData {
public:
    ProtocolClientData() = default;
    virtual ~ProtocolClientData() = default;
    ProtocolClientData(const ProtocolClientData&) = delete;
    ProtocolClientData& operator=(const ProtocolClientData&) = delete;
};
