#include "TcpTunnel/TcpTunnel.hpp"

TcpTunnel::TcpTunnel(const IpV4SocketAddress& remote, const char* listenNamespace,
                     const char* outgoingNamespace)
    : remote_(remote), listenNamespace_(listenNamespace), outgoingNamespace_(outgoingNamespace)
{
}

TcpTunnel::~TcpTunnel() = default;

int TcpTunnel::listen(uint16_t localPort)
{
    if (listener_.listen(localPort, listenNamespace_) != 0) {
        return -1;
    }
    // Non-blocking, so that a readiness left over from a descriptor closed during the select
    // wait makes accept fail rather than hold the serving thread (and its lock) until the next
    // client comes. Accepted streams stay blocking.
    if (listener_.setNonBlocking() != 0) {
        listener_.close();
        return -1;
    }
    return 0;
}

void TcpTunnel::close()
{
    for (auto pair = pairs_.begin(); pair != pairs_.end();) {
        pair = closePair(pair);
    }
    listener_.close();
}

void TcpTunnel::serve(const DescriptorSet& ready)
{
    if (ready.isReady(listener_)) {
        acceptConnection();
    }
    for (auto pair = pairs_.begin(); pair != pairs_.end();) {
        if (ready.isReady(*pair->accepted) && !relay(*pair->accepted, *pair->outgoing)) {
            pair = closePair(pair);
            continue;
        }
        if (ready.isReady(*pair->outgoing) && !relay(*pair->outgoing, *pair->accepted)) {
            pair = closePair(pair);
            continue;
        }
        ++pair;
    }
}

bool TcpTunnel::onConnected()
{
    return true;
}

void TcpTunnel::onDisconnected(Pair&)
{
}

void TcpTunnel::addDescriptors(DescriptorSet& set) const
{
    set.add(listener_);
    for (const Pair& pair : pairs_) {
        set.add(*pair.accepted);
        set.add(*pair.outgoing);
    }
}

void TcpTunnel::acceptConnection()
{
    std::unique_ptr<TcpStream> accepted(listener_.accept());
    if (accepted == nullptr) {
        return;
    }
    auto outgoing = std::make_unique<TcpConnectorStream>(remote_, outgoingNamespace_);
    if (outgoing->configure() != 0 || outgoing->connect() != 0 || !onConnected()) {
        return; // both streams close here
    }
    pairs_.push_back(Pair{std::move(accepted), std::move(outgoing)});
}

int TcpTunnel::forward(TcpStream& source, TcpStream& destination)
{
    char buffer[kChunkSize];
    const int n = source.read(buffer, sizeof buffer);
    if (n < 0) {
        return n;
    }
    return destination.writeAll(buffer, static_cast<size_t>(n));
}

std::list<TcpTunnel::Pair>::iterator TcpTunnel::closePair(std::list<Pair>::iterator pair)
{
    onDisconnected(*pair);
    return pairs_.erase(pair);
}

bool TcpTunnel::relay(TcpStream& from, TcpStream& to)
{
    // Only bytes that wait are read: a readiness alone (a close, or one left over from an
    // earlier descriptor of that number) never blocks the thread in read.
    if (from.bytesAvailable() > 0 && forward(from, to) < 0) {
        return false;
    }
    // Bytes sent just before the close are passed on first (the stream stays readable until
    // they are gone); then the pair ends.
    return from.bytesAvailable() > 0 || !from.isDisconnected();
}
