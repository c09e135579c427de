#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Eventually.hpp"
#include "Ip/IpV4SocketAddress.hpp"
#include "Loopback.hpp"
#include "NetworkNamespace.hpp"

// The far side of a tunnel is a LoopbackServer; its address as the tunnel takes it.
IpV4SocketAddress addressOf(const LoopbackServer& remote);

// An address on loopback where nothing listens.
IpV4SocketAddress refusingAddress();

// Bytes waiting to be read on a socket.
int waiting(int fd);
// Text of length bytes cycling through the alphabet, so a misplaced chunk shows.
std::string pattern(size_t length);

// Ports from a range of this process's own, for the tunnel's listener (which takes a fixed
// port): calls attempt with successive candidates until it returns 0; the port, or 0.
uint16_t withFreePort(const std::function<int(uint16_t)>& attempt);
