#pragma once

class ControlInterface;
class ProtocolClient;
class Qx3Node;

// Per-client state of a protocol; the client owns it. A protocol switch replaces it, but the
// old object lives on until the client's requests in flight are released, so an executor
// that fetched it keeps a valid object.
class ProtocolClientData {
public:
    ProtocolClientData() = default;
    virtual ~ProtocolClientData() = default;
    ProtocolClientData(const ProtocolClientData&) = delete;
    ProtocolClientData& operator=(const ProtocolClientData&) = delete;
};

// A QX2 client's state: the client, whose room comes from the QX2 engine's control interface.
class Qx2ProtocolClientData : public ProtocolClientData {
public:
    explicit Qx2ProtocolClientData(ProtocolClient* client) : client_(client) {}

    // The client's room; null when the room lookup finds none.
    Qx3Node* getRoomNode();
    ProtocolClient* getClient() const { return client_; }

    // The QX2 engine's control interface (not owned); null, the start, gives the empty name.
    static void setControlInterface(ControlInterface* control);
    static ControlInterface* getControlInterface();

private:
    ProtocolClient* client_; // not owned: the client owns this
};

// An SIS-compatible client's state; as the QX2 one, through that engine's own control
// interface, which nothing in the daemon sets.
class ExtronProtocolClientData : public ProtocolClientData {
public:
    explicit ExtronProtocolClientData(ProtocolClient* client) : client_(client) {}

    Qx3Node* getRoomNode();
    ProtocolClient* getClient() const { return client_; }

    static void setControlInterface(ControlInterface* control);
    static ControlInterface* getControlInterface();

private:
    ProtocolClient* client_;
};
