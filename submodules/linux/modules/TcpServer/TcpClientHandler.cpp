#include "TcpServer/TcpClientHandler.hpp"

TcpClientHandler::TcpClientHandler(TcpStream* stream) : stream_(stream)
{
}

TcpClientHandler::~TcpClientHandler() = default;

bool TcpClientHandler::isDisconnected()
{
    return stream_ == nullptr || stream_->isDisconnected();
}
