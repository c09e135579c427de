#pragma once

#include <sys/un.h>

#include <string>
#include <thread>

// Small pieces the simulation's servers and files share.

// "what: <strerror(errno)>", for an answer or a message after a failed call.
std::string systemFailure(const std::string& what);
// Closes fd when it is open and marks it closed.
void closeIfOpen(int& fd);
// The Unix socket address of path; false (errno ENAMETOOLONG) when it does not fit.
bool unixSocketAddress(const std::string& path, sockaddr_un& address);
// Wakes a server thread through its eventfd and joins it; who names it in a message when the
// wake-up cannot be written.
void wakeAndJoin(std::thread& thread, int wake, const char* who);
// Removes the socket file a server bound at path, if any, and forgets the path.
void removeBoundSocket(std::string& path);
