/*
 * Gives the abstract acceptor its out-of-line virtual destructor.
 */
#include "TcpServer/TcpClientAcceptor.hpp"

TcpClientAcceptor::~TcpClientAcceptor() = default;
