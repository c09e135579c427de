/*
 * Builds the PROTOCOL node's port and switch properties, loads the stored values or writes
 * defaults, maps ports to protocol types in the process-wide ProtocolPortMap, and creates one
 * RetainingClientAcceptor per protocol on a TCP server thread. init() runs applyDefaults,
 * fillPortTable and createServers in that order, so the map holds the loaded ports before any
 * listener opens, and startServerThread() does nothing until createServers has made the thread.
 * Later QX2 or P2 changes arrive in handlePropertyChange, are copied into settings_, and
 * restartQx2 or restartP2 rebuild that one listener from the copy. The port checks read the same
 * copy.
 */
#include "protocols/config/EzrProtocolConfigNode.hpp"

#include <cerrno>
#include <cstdio>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "Socket/TcpListener.hpp"
#include "hardware/health/EzrBuzzer.hpp"
#include "protocols/config/RetainingClientAcceptor.hpp"
#include "protocols/qx2/EzrQx2CommandExecutor.hpp"
#include "protocols/qx2/Qx2ProtocolClientData.hpp"
#include "protocols/sis/ExtronCommandExecutorInterface.hpp"
#include "protocols/tcp/IpFilterInterface.hpp"
#include "protocols/tcp/TcpProtocolClientServerThread.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

// The source tag passed to every log call of this node.
constexpr char kSource[] = "SW";

// The protocol engines' process-wide objects live until the process ends: a request may still
// be running on a worker when the node goes.
void installEngineObjects()
{
    // Function-local statics are made on the first call only; a later call reinstalls the same
    // objects, and nothing here deletes them.
    static EzrQx2CommandExecutor* qx2Executor = new EzrQx2CommandExecutor();
    static EzrQx2ControlInterface* qx2Control = new EzrQx2ControlInterface();
    Qx2CommandExecutorInterface::setInstance(qx2Executor);
    Qx2ProtocolClientData::setControlInterface(qx2Control);
}

void installSisExecutor()
{
    static ExtronCommandExecutorInterface* executor = new ExtronCommandExecutorInterface();
    // The executor's room is null when no MEDIA node is found or it is not a RoomNameNode, as
    // dynamic_cast of a null or foreign pointer yields null.
    executor->setRoom(dynamic_cast<RoomNameNode*>(findRoomNode("MEDIA")));
    ExtronCommandExecutorInterface::setInstance(executor);
}

// The filter of the acceptors: this one admits every peer.
IpFilterInterface* ownFilter = nullptr;

} // namespace

EzrProtocolConfigNode::PropertyPort::~PropertyPort() = default;

Qx3ErrorCode EzrProtocolConfigNode::PropertyPort::setValue(int32_t value)
{
    // Check and change as one step, so two SETs cannot both pass the check.
    ScopedLock guard(lock_);
    // The check runs only for a real change inside 0..65535; an unchanged value skips it, and an
    // out-of-range one goes straight to the base setValue.
    if (check_ && value != this->value() && value >= getMinimum() && value <= getMaximum()) {
        // A nonzero verdict becomes the SET's answer and the value stays as it was.
        const Qx3ErrorCode verdict = check_(value);
        if (verdict != Qx3Error::success) {
            return verdict;
        }
    }
    return PropertyLimitedInteger::setValue(value);
}

EzrProtocolConfigNode::EzrProtocolConfigNode(Log* log)
    : Qx3Node("PROTOCOL"), log_(log != nullptr ? log : getCoreLog()),
      qx3Port_(std::make_shared<PropertyPort>("Qx3Port")),
      httpPort_(std::make_shared<PropertyPort>("HttpPort")),
      enableQx2_(std::make_shared<PropertyDatabaseContainer<PropertyBool>>("EnableQx2")),
      qx2Port_(std::make_shared<PropertyDatabaseContainer<PropertyPort>>("Qx2Port")),
      enableP2_(std::make_shared<PropertyDatabaseContainer<PropertyBool>>("EnableP2")),
      p2Port_(std::make_shared<PropertyDatabaseContainer<PropertyPort>>("P2Port"))
{
    // These two are set only by applyDefaults, from the class constants, on every init.
    qx3Port_->setReadOnly(true);
    httpPort_->setReadOnly(true);
    // The lambdas capture this, which is why the destructor clears them first.
    qx2Port_->setCheck([this](int32_t port) { return checkQx2Port(port); });
    p2Port_->setCheck([this](int32_t port) { return checkP2Port(port); });
    addProperty(qx3Port_);
    addProperty(httpPort_);
    addProperty(enableQx2_);
    addProperty(qx2Port_);
    addProperty(enableP2_);
    addProperty(p2Port_);
    // Seeded from the properties at construction; afterwards values reach this copy only through
    // handlePropertyChange.
    settings_ = {qx3Port_->value(), enableQx2_->value(), qx2Port_->value(), enableP2_->value(),
                 p2Port_->value()};
}

EzrProtocolConfigNode::~EzrProtocolConfigNode()
{
    // No check may reach into a half-destroyed node.
    qx2Port_->setCheck(nullptr);
    p2Port_->setCheck(nullptr);
    // The server thread goes before the acceptors it listens on, so none of them is destroyed
    // while it still serves them.
    serverThread_.reset();
    qx3Acceptor_.reset();
    qx2Acceptor_.reset();
    debugAcceptor_.reset();
    p2Acceptor_.reset();
    // The filter is deleted only while it is still the installed instance; if another filter was
    // installed, ownFilter is kept and reused.
    if (ownFilter != nullptr && IpFilterInterface::getInstance() == ownFilter) {
        IpFilterInterface::setInstance(nullptr);
        delete ownFilter;
        ownFilter = nullptr;
    }
}

int EzrProtocolConfigNode::init()
{
    applyDefaults();
    fillPortTable();
    return createServers();
}

void EzrProtocolConfigNode::applyDefaults()
{
    // Nothing stored (2): the default, which the change then stores.
    if (enableQx2_->load() == Qx3Error::notExists) {
        enableQx2_->setValue(true);
    }
    if (qx2Port_->load() == Qx3Error::notExists) {
        qx2Port_->setValue(defaultQx2Port);
    }
    if (enableP2_->load() == Qx3Error::notExists) {
        enableP2_->setValue(true);
    }
    if (p2Port_->load() == Qx3Error::notExists) {
        p2Port_->setValue(defaultP2Port);
    }
    // The fixed ports overwrite whatever was stored, on every init.
    qx3Port_->setValue(qx3Port);
    httpPort_->setValue(httpPort);
}

void EzrProtocolConfigNode::fillPortTable()
{
    ProtocolPortMap& map = ProtocolPortMap::getInstance();
    // With the defaults the map becomes 6107 Qx3, 10001 Qx2, 23 Extron and 6666 Debug.
    map.clear();
    map.insert(static_cast<uint16_t>(qx3Port_->value()), ProtocolType::Qx3);
    map.insert(static_cast<uint16_t>(qx2Port_->value()), ProtocolType::Qx2);
    map.insert(static_cast<uint16_t>(p2Port_->value()), ProtocolType::Extron);
    map.insert(debugPort, ProtocolType::Debug);

    // The table is read back after the inserts and only its three named port fields are
    // overwritten.
    ProtocolPortTable table = map.getPortTable();
    table.qx3Port = static_cast<uint16_t>(qx3Port_->value());
    table.qx2Port = static_cast<uint16_t>(qx2Port_->value());
    table.sisPort = static_cast<uint16_t>(p2Port_->value());
    map.setPortTable(table);
}

int EzrProtocolConfigNode::createServers()
{
    // Any of these already made means a second call, and nothing is rebuilt.
    if (serverThread_ || qx2Acceptor_ || debugAcceptor_ || p2Acceptor_) {
        log_->log(4, kSource, static_cast<uint32_t>(errno),
                  "BOOT: init protocol called for already created protocol classes. Did you call it twice?");
        return -1;
    }
    serverThread_ = std::make_unique<TcpProtocolClientServerThread>(log_);
    // The filter is made once per process and reinstalled on each creation.
    if (ownFilter == nullptr) {
        ownFilter = new IpFilterInterface();
    }
    IpFilterInterface::setInstance(ownFilter);

    qx3Acceptor_ = std::make_unique<RetainingClientAcceptor>(log_);
    // The QX3 and debug ports are required: a failure to open either ends init with -1.
    if (qx3Acceptor_->listen(static_cast<uint16_t>(qx3Port_->value()), nullptr) != 0) {
        log_->log(4, kSource, static_cast<uint32_t>(errno), "BOOT: QX3 TCP cannot open port");
        return -1;
    }
    // The front panel connects over the loopback: idle remote clients must not lock it out.
    serverThread_->addListener(qx3Acceptor_.get(), qx3Acceptor_->limitRemoteClients(maxClients));

    // Installed before the QX2 listener is added, so its first connection finds the executor and
    // control interface in place.
    installEngineObjects();
    // The acceptor exists even when QX2 is off, because restart returns early on a null acceptor
    // and needs this object to open later.
    qx2Acceptor_ = std::make_unique<RetainingClientAcceptor>(log_);
    if (enableQx2_->value()) {
        if (qx2Acceptor_->listen(static_cast<uint16_t>(qx2Port_->value()), nullptr) != 0) {
            log_->log(4, kSource, static_cast<uint32_t>(errno), "BOOT: QX2 TCP cannot open port");
            return -1;
        }
        serverThread_->addListener(qx2Acceptor_.get(), maxClients);
    }

    installSisExecutor();
    p2Acceptor_ = std::make_unique<RetainingClientAcceptor>(log_);
    // Unlike QX3, QX2 and debug, a P2 failure is only logged, and init still returns 0.
    if (enableP2_->value()) {
        // Port 23 is privileged: without the right to it the SIS-compatible protocol stays
        // silent (until its port or switch changes) and the other protocols serve on.
        if (p2Acceptor_->listen(static_cast<uint16_t>(p2Port_->value()), nullptr) != 0) {
            log_->log(4, kSource, static_cast<uint32_t>(errno), "BOOT: P#2 TCP cannot open port");
        } else {
            serverThread_->addListener(p2Acceptor_.get(), maxClients);
        }
    }

    debugAcceptor_ = std::make_unique<RetainingClientAcceptor>(log_);
    if (debugAcceptor_->listen(debugPort, nullptr) != 0) {
        log_->log(4, kSource, static_cast<uint32_t>(errno), "BOOT: DebugProtocol TCP cannot open port");
        return -1;
    }
    // Debug takes one client at a time on the fixed port 6666.
    serverThread_->addListener(debugAcceptor_.get(), maxDebugClients);
    std::printf("\tDone!\n");
    std::fflush(stdout);
    return 0;
}

void EzrProtocolConfigNode::startServerThread()
{
    // A no-op before createServers has made the thread.
    if (serverThread_) {
        serverThread_->start();
    }
}

void EzrProtocolConfigNode::stopServerThread()
{
    if (serverThread_) {
        serverThread_->stop();
    }
}

void EzrProtocolConfigNode::handlePropertyChange(Property* property)
{
    // Runs under the changed property's lock: only that property is read, and before the
    // settings' lock is taken.
    if (property == qx3Port_.get()) {
        // The QX3 port is only recorded; no listener is moved.
        store(&Settings::qx3Port, qx3Port_->value());
    } else if (property == enableQx2_.get()) {
        store(&Settings::enableQx2, enableQx2_->value());
        // The store comes before the restart because restart reads its port and switch from the
        // stored copy.
        restartQx2();
    } else if (property == qx2Port_.get()) {
        store(&Settings::qx2Port, qx2Port_->value());
        restartQx2();
    } else if (property == enableP2_.get()) {
        store(&Settings::enableP2, enableP2_->value());
        restartP2();
    } else if (property == p2Port_.get()) {
        store(&Settings::p2Port, p2Port_->value());
        restartP2();
    }
}

template <typename T> void EzrProtocolConfigNode::store(T Settings::*field, T value)
{
    ScopedLock guard(settingsLock_);
    // The member pointer picks one field: store(&Settings::qx2Port, 10002) changes qx2Port alone.
    settings_.*field = value;
}

EzrProtocolConfigNode::Settings EzrProtocolConfigNode::settings()
{
    ScopedLock guard(settingsLock_);
    // A copy is returned, so the caller works on one consistent snapshot after the lock is
    // released.
    return settings_;
}

void EzrProtocolConfigNode::restartQx2()
{
    // Held across the snapshot and the restart, so two changes cannot interleave and a later
    // change's restart sees its own values.
    ScopedLock restarting(restartLock_);
    const Settings now = settings();
    restart(qx2Acceptor_.get(), now.enableQx2, static_cast<uint16_t>(now.qx2Port), ProtocolType::Qx2,
            &ProtocolPortTable::qx2Port);
}

void EzrProtocolConfigNode::restartP2()
{
    ScopedLock restarting(restartLock_);
    const Settings now = settings();
    restart(p2Acceptor_.get(), now.enableP2, static_cast<uint16_t>(now.p2Port), ProtocolType::Extron,
            &ProtocolPortTable::sisPort);
}

void EzrProtocolConfigNode::restart(RetainingClientAcceptor* acceptor, bool enabled, uint16_t port,
                                    ProtocolType type, uint16_t ProtocolPortTable::*entry)
{
    // While starting up, serverThread_ is null, so the changes made by applyDefaults never reach a
    // listener.
    if (acceptor == nullptr || !serverThread_) {
        return; // still starting up
    }
    // Drops the connections; a client with requests in flight is kept until they are released.
    serverThread_->removeListener(acceptor);
    acceptor->close();
    // After close, the sweep deletes clients parked earlier whose requests have all been released.
    acceptor->sweep();
    // When switched off, the listener stays closed and the port map is left as it was.
    if (enabled) {
        ProtocolPortMap& map = ProtocolPortMap::getInstance();
        ProtocolPortTable table = map.getPortTable();
        // Moving QX2 from 10001 to 10002 erases 10001, sets table.qx2Port to 10002 and inserts
        // 10002 as Qx2.
        map.erase(table.*entry);
        table.*entry = port;
        map.setPortTable(table);
        map.insert(port, type);
        acceptor->listen(port, nullptr);
        serverThread_->addListener(acceptor, maxClients);
    }
    // The change is applied, also when it switched the protocol off.
    if (EzrBuzzer* buzzer = EzrBuzzer::instance()) {
        buzzer->playShortBeep();
    }
}

Qx3ErrorCode EzrProtocolConfigNode::checkQx2Port(int32_t port)
{
    const Settings now = settings();
    // A QX2 port is compared with the current P2 and QX3 ports; checkP2Port mirrors this with the
    // QX2 port.
    return checkPort(port, now.p2Port, now.qx3Port, now.enableQx2);
}

Qx3ErrorCode EzrProtocolConfigNode::checkP2Port(int32_t port)
{
    const Settings now = settings();
    return checkPort(port, now.qx2Port, now.qx3Port, now.enableP2);
}

Qx3ErrorCode EzrProtocolConfigNode::checkPort(int32_t port, int32_t otherPort, int32_t qx3PortNow,
                                              bool enabled)
{
    // Before the server thread exists every port passes, so stored values load unchecked.
    if (!serverThread_) {
        return Qx3Error::success; // the stored settings at start-up
    }
    // A port shared with another protocol would take that protocol's connections.
    if (port == qx3PortNow || port == debugPort || port == otherPort) {
        return Qx3Error::invalidValue;
    }
    // The bind test runs only when the protocol is enabled and the port is nonzero; the probe only
    // shows the port can be bound at this moment.
    if (enabled && port != 0) {
        TcpListener probe;
        if (probe.listen(static_cast<uint16_t>(port), nullptr) != 0) {
            return Qx3Error::invalidValue;
        }
    }
    return Qx3Error::success;
}
