/*
 * Bridges packets between one end of a socket pair, whose other end the daemon uses, and one host
 * connection accepted on a listening Unix seqpacket socket. start creates the descriptors in order
 * and launches run. run polls the wake eventfd, the listener and both sides, then lets passToHost
 * and passToDaemon each move up to 64 packets. Each direction holds at most one packet in its
 * Pending buffer, with length -1 marking it empty. stop wakes and joins the thread before closing
 * anything.
 */
#include "SimHidGadget.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SimSystemText.hpp"

namespace {

// Packets passed one way before the other way gets its turn.
constexpr int packetsPerTurn = 64;

// True for the non-blocking result meaning the side has nothing to give, or no room to take, right
// now.
bool wouldWait(ssize_t result)
{
    return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

} // namespace

SimHidGadget::~SimHidGadget()
{
    stop();
}

std::string SimHidGadget::start(const std::string& hostPath)
{
    // A running gadget answers empty at once and keeps its old path even if hostPath differs.
    if (running()) {
        return "";
    }
    sockaddr_un address;
    // A path that unixSocketAddress refuses fails before any descriptor exists, so nothing needs
    // closing.
    if (!unixSocketAddress(hostPath, address)) {
        return systemFailure(hostPath);
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return systemFailure("gadget socket pair");
    }
    gadgetEnd_ = pair[0];
    hostEnd_ = pair[1];
    // What is left at the path is the socket of an earlier run.
    if (::unlink(hostPath.c_str()) != 0 && errno != ENOENT) {
        const std::string error = systemFailure(hostPath);
        stop();
        return error;
    }
    // Non-blocking, so an accept4 after poll reports the listener ready cannot stall the loop.
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const std::string error = systemFailure(hostPath);
        stop();
        return error;
    }
    // Recorded only once bind has made the socket, so stop() hands removeBoundSocket a path this
    // run bound.
    hostPath_ = hostPath;
    if (::listen(listener_, 1) != 0) {
        const std::string error = systemFailure(hostPath);
        stop();
        return error;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const std::string error = systemFailure("eventfd");
        stop();
        return error;
    }
    // The eventfd exists before the thread starts, since run polls it from its first pass.
    thread_ = std::thread(&SimHidGadget::run, this);
    return "";
}

void SimHidGadget::stop()
{
    // The thread is joined before any descriptor closes, so run never uses a closed or reused
    // descriptor number.
    wakeAndJoin(thread_, wake_, "sim USB HID gadget");
    removeBoundSocket(hostPath_);
    closeIfOpen(wake_);
    closeIfOpen(listener_);
    closeIfOpen(host_);
    closeIfOpen(hostEnd_);
    closeIfOpen(gadgetEnd_);
    // Emptying both pending packets lets a later start begin with an empty bridge.
    toHost_.length = -1;
    toDaemon_.length = -1;
}

void SimHidGadget::run()
{
    pthread_setname_np(pthread_self(), "SimHidGadget");
    for (;;) {
        // A side is watched only for what can go on now: a direction takes its next packet
        // once the one before has gone.
        const short hostEndEvents =
            static_cast<short>((toHost_.length < 0 ? POLLIN : 0) | (toDaemon_.length >= 0 ? POLLOUT : 0));
        const short hostEvents =
            static_cast<short>((toDaemon_.length < 0 ? POLLIN : 0) | (toHost_.length >= 0 ? POLLOUT : 0));
        // poll ignores a -1 descriptor, so a side with nothing to watch, or a missing host, is
        // left out. With a packet waiting in toHost_ and none in toDaemon_, the host end is not
        // read and the host is watched both for reading and for room to write.
        pollfd watched[4] = {{wake_, POLLIN, 0},
                             {listener_, POLLIN, 0},
                             {hostEndEvents != 0 ? hostEnd_ : -1, hostEndEvents, 0},
                             {hostEvents != 0 ? host_ : -1, hostEvents, 0}};
        if (::poll(watched, 4, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "sim USB HID gadget: poll: %s\n", std::strerror(errno));
            return;
        }
        // Any event on the wake eventfd, an error included, ends the thread.
        if (watched[0].revents != 0) {
            return;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                dropHost(); // the newer host wins
                host_ = accepted;
            }
        }
        // Both directions are tried after every wakeup, whatever caused it, since their calls
        // never block.
        if (!passToHost()) {
            return;
        }
        passToDaemon();
    }
}

bool SimHidGadget::passToHost()
{
    for (int turn = 0; turn < packetsPerTurn; ++turn) {
        if (toHost_.length < 0) {
            const ssize_t n = ::recv(hostEnd_, toHost_.bytes, sizeof toHost_.bytes, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (wouldWait(n)) {
                return true;
            }
            if (n < 0) {
                std::fprintf(stderr, "sim USB HID gadget: recv: %s\n", std::strerror(errno));
                return false;
            }
            // Without a host the daemon's packets go nowhere.
            if (n == 0 || host_ < 0) {
                continue;
            }
            toHost_.length = n;
        }
        const ssize_t n =
            ::send(host_, toHost_.bytes, static_cast<size_t>(toHost_.length), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (wouldWait(n)) {
            return true;
        }
        if (n < 0) {
            // dropHost also empties toHost_, so later turns read the daemon's packets and discard
            // them while no host is connected.
            dropHost(); // gone
            continue;
        }
        toHost_.length = -1;
    }
    return true;
}

void SimHidGadget::passToDaemon()
{
    for (int turn = 0; turn < packetsPerTurn; ++turn) {
        if (toDaemon_.length < 0) {
            if (host_ < 0) {
                return;
            }
            const ssize_t n = ::recv(host_, toDaemon_.bytes, sizeof toDaemon_.bytes, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (wouldWait(n)) {
                return;
            }
            // A zero read means the host closed its connection; any other failure also closes it.
            if (n <= 0) {
                dropHost(); // gone
                return;
            }
            toDaemon_.length = n;
        }
        const ssize_t n = ::send(hostEnd_, toDaemon_.bytes, static_cast<size_t>(toDaemon_.length),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (wouldWait(n)) {
            return;
        }
        // Passed, or lost with a failure of the daemon's end, which the daemon sees itself.
        toDaemon_.length = -1;
    }
}

// Only the direction toward the host is emptied, so a packet already taken from the old host still
// goes to the daemon.
void SimHidGadget::dropHost()
{
    closeIfOpen(host_);
    toHost_.length = -1;
}
