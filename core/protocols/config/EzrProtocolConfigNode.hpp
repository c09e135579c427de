#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Lock/Lock.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/ProtocolType.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"

class Log;
class RetainingClientAcceptor;
class TcpProtocolClientServerThread;

// /MANAGEMENT/NETWORK/PROTOCOL: the TCP ports of the control protocols and the switches of the
// QX2 and SIS-compatible servers, and the owner of the TCP protocol server "ClientHandler"
// with one listener per protocol. A change of a QX2 or SIS-compatible setting moves that
// protocol's listener (dropping its connections); a new port that another protocol uses or
// that cannot be opened is refused with 4 and the old port stays.
//
// A property's checks and change handling run under that property's lock and need the other
// settings; they read them from a copy the node keeps (updated as each change is reported),
// never from the other properties, whose own handlers would take the locks the other way round.
class EzrProtocolConfigNode : public Qx3Node {
public:
    static constexpr uint16_t qx3Port = 6107;
    static constexpr uint16_t httpPort = 80;
    static constexpr uint16_t debugPort = 6666;
    static constexpr uint16_t defaultQx2Port = 10001;
    static constexpr uint16_t defaultP2Port = 23;
    static constexpr uint32_t maxClients = 16;
    static constexpr uint32_t maxDebugClients = 1;

    // A TCP port number, 0 to 65535. A new value is first put to the check, when one is set.
    class PropertyPort : public PropertyLimitedInteger {
    public:
        // 0 accepts the value; anything else is the answer to the SET.
        using Check = std::function<Qx3ErrorCode(int32_t)>;

        explicit PropertyPort(const char* name) : PropertyLimitedInteger(name, 0, 65535) {}
        ~PropertyPort() override;

        void setCheck(Check check) { check_ = std::move(check); }
        Qx3ErrorCode setValue(int32_t value) override;

    private:
        Check check_;
    };

    // log (not owned) null: the core log.
    explicit EzrProtocolConfigNode(Log* log = nullptr);
    // Server thread (and with it every connection), then the listeners, then the IP filter.
    ~EzrProtocolConfigNode() override;

    // applyDefaults, fillPortTable, createServers: 0 or -1.
    int init();
    void applyDefaults();
    void fillPortTable();
    int createServers();
    void startServerThread();
    void stopServerThread();

    void handlePropertyChange(Property* property) override;
    // Move the listener to the port and switch last reported.
    void restartQx2();
    void restartP2();

    // For the boot's checks and the tests.
    TcpProtocolClientServerThread* getServerThread() const { return serverThread_.get(); }
    RetainingClientAcceptor* getQx2Acceptor() const { return qx2Acceptor_.get(); }
    RetainingClientAcceptor* getP2Acceptor() const { return p2Acceptor_.get(); }

private:
    Qx3ErrorCode checkQx2Port(int32_t port);
    Qx3ErrorCode checkP2Port(int32_t port);
    // Refuses a port of another protocol, and one that cannot be opened while the protocol
    // listens.
    Qx3ErrorCode checkPort(int32_t port, int32_t otherPort, int32_t qx3PortNow, bool enabled);
    void restart(RetainingClientAcceptor* acceptor, bool enabled, uint16_t port, ProtocolType type,
                 uint16_t ProtocolPortTable::*entry);

    // The settings as the properties last reported them.
    struct Settings {
        int32_t qx3Port = 0;
        bool enableQx2 = false;
        int32_t qx2Port = 0;
        bool enableP2 = false;
        int32_t p2Port = 0;
    };
    Settings settings();
    template <typename T> void store(T Settings::*field, T value);

    Log* const log_;
    // Both are taken under a property's lock, restartLock_ before settingsLock_; no
    // property's lock is taken under either.
    Mutex restartLock_; // one listener restart at a time, with the settings of its start
    Mutex settingsLock_;
    Settings settings_; // guarded by settingsLock_
    std::unique_ptr<TcpProtocolClientServerThread> serverThread_;
    std::unique_ptr<RetainingClientAcceptor> qx3Acceptor_;
    std::unique_ptr<RetainingClientAcceptor> qx2Acceptor_;
    std::unique_ptr<RetainingClientAcceptor> debugAcceptor_;
    std::unique_ptr<RetainingClientAcceptor> p2Acceptor_;
    std::shared_ptr<PropertyPort> qx3Port_;
    std::shared_ptr<PropertyPort> httpPort_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> enableQx2_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyPort>> qx2Port_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> enableP2_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyPort>> p2Port_;
};
