#include "TcpServer/TcpClientList.hpp"

TcpClientList::TcpClientList(DescriptorSet* descriptors, uint32_t maxClients, TcpServerThread* server)
    : descriptors_(descriptors), maxClients_(maxClients), server_(server)
{
}

TcpClientList::~TcpClientList()
{
    for (const std::unique_ptr<TcpClientHandler>& client : clients_) {
        forget(*client);
    }
}

bool TcpClientList::hasRoom() const
{
    return clients_.size() < maxClients_;
}

int TcpClientList::add(TcpClientHandler* handler)
{
    std::unique_ptr<TcpClientHandler> owned(handler);
    if (owned == nullptr) {
        return -1;
    }
    const TcpStream* stream = owned->getStream();
    if (stream == nullptr || descriptors_->add(*stream) != 0) {
        return -1;
    }
    owned->attachServer(server_);
    clients_.push_back(std::move(owned));
    return 0;
}

void TcpClientList::updateInterest()
{
    for (const std::unique_ptr<TcpClientHandler>& client : clients_) {
        if (const TcpStream* stream = client->getStream()) {
            if (client->wantsInput()) {
                descriptors_->add(*stream);
            } else {
                descriptors_->remove(*stream);
            }
        }
    }
}

void TcpClientList::serviceReadable()
{
    // Readiness only woke the loop; the bytes waiting decide who reads, so a peer that merely
    // closed is never asked to read an empty stream.
    for (const std::unique_ptr<TcpClientHandler>& client : clients_) {
        const TcpStream* stream = client->getStream();
        if (stream != nullptr && client->wantsInput() && stream->bytesAvailable() != 0) {
            client->handleIncomingData();
        }
    }
}

void TcpClientList::pollAll()
{
    for (const std::unique_ptr<TcpClientHandler>& client : clients_) {
        client->poll();
    }
}

void TcpClientList::removeDisconnected()
{
    for (auto it = clients_.begin(); it != clients_.end();) {
        TcpClientHandler& client = **it;
        if (client.isDisconnected()) {
            // Bytes that came in after this pass's reads (or in a pass that read nothing) but
            // before the close are still the client's: hand them over once before it goes.
            const TcpStream* stream = client.getStream();
            if (stream != nullptr && stream->bytesAvailable() != 0) {
                client.handleIncomingData();
            }
            forget(client);
            it = clients_.erase(it); // deletes the handler, closing its connection
        } else {
            ++it;
        }
    }
}

void TcpClientList::forget(TcpClientHandler& handler)
{
    // Out of the set before the descriptor closes: its number may be reused at once.
    if (const TcpStream* stream = handler.getStream()) {
        descriptors_->remove(*stream);
    }
    handler.attachServer(nullptr);
}
