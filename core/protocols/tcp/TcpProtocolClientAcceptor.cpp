/*
 * Turns each accepted connection into a TcpProtocolClient or closes it at once. A remote peer is
 * refused while the listener's limit is reached, any peer is refused when its port maps to no
 * protocol or the IP filter rejects it; each refusal deletes the stream and returns null. An
 * admitted client joins the shared live counter, so the limit test counts every client of this
 * listener that still exists.
 */
#include "protocols/tcp/TcpProtocolClientAcceptor.hpp"

#include <new>

#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "protocols/tcp/IpFilterInterface.hpp"
#include "protocols/tcp/ProtocolPortMap.hpp"
#include "protocols/tcp/TcpProtocolClient.hpp"

namespace {

constexpr char kSource[] = "CPU";

} // namespace

TcpProtocolClientAcceptor::TcpProtocolClientAcceptor(Log* log, const Timer* clock)
    : log_(log != nullptr ? log : getCoreLog()), clock_(clock)
{
}

TcpClientHandler* TcpProtocolClientAcceptor::createClientHandler()
{
    accepted_ = accept();
    if (accepted_ == nullptr) {
        return nullptr;
    }
    TcpStream* stream = accepted_;
    accepted_ = nullptr;

    IpV4Address peer;
    peer.setHostOrder(stream->getPeerAddress().getHostOrderAddress());
    const bool loopback = (peer.getHostOrder() >> 24) == 127;
    if (remoteLimit_ > 0 && !loopback && live_->load() >= remoteLimit_) {
        // The last place is the loopback's: turned away as a full port turns it away.
        delete stream;
        return nullptr;
    }
    const uint16_t port = getPort();
    ProtocolPortMap& ports = ProtocolPortMap::getInstance();
    const ProtocolType mapped = ports.find(port);
    if (mapped == ProtocolType::None) {
        log_->log(2, kSource, port, "Port not supported!");
        delete stream;
        return nullptr;
    }
    IpFilterInterface* filter = IpFilterInterface::getInstance();
    if (filter != nullptr && !filter->isAllowed(peer, mapped)) {
        char dotted[20];
        // When the address cannot be written out, the refusal is still logged, with an empty
        // address text.
        if (peer.toString(dotted, sizeof(dotted)) != 0) {
            dotted[0] = '\0';
        }
        log_->log(2, kSource, 0, "Connection not allowed on port %d from %s!", port, dotted);
        delete stream;
        return nullptr;
    }
    // The table names the protocol of the port; a port only the map knows keeps the map's.
    const ProtocolType byTable = ports.protocolByTable(port);
    const ProtocolType type = byTable != ProtocolType::None ? byTable : mapped;
    TcpProtocolClient* client = new (std::nothrow) TcpProtocolClient(stream, type, nullptr, log_, clock_);
    if (client == nullptr) {
        delete stream;
        return nullptr;
    }
    // The client holds the counter through its own shared pointer and counts itself out when
    // destroyed.
    client->countIn(live_);
    return client;
}

uint32_t TcpProtocolClientAcceptor::limitRemoteClients(uint32_t limit)
{
    remoteLimit_ = limit;
    // Example: limit 4 returns 5; remote peers are refused once 4 clients live, so the fifth place
    // can only be taken by a loopback connection. A limit of 0 switches the remote test off.
    return limit + 1;
}
