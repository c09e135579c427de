#pragma once

#include <sys/types.h>

#include <string>
#include <thread>

// The USB HID gadget of the simulated control unit: a SOCK_SEQPACKET pair whose gadget end the
// daemon opens as /dev/hidg0, and a thread that passes packets, unchanged, between its host end
// and the one host program connected to a Unix seqpacket socket (a newer host replaces it).
//
// As on a real gadget the two directions go on their own: a packet one side does not take
// waits in the bridge, one a direction, and holds back only the packets behind it, so a daemon
// that stops reading still gets its answers to the host. The daemon's packets are dropped
// while no host is connected.
class SimHidGadget {
public:
    SimHidGadget() = default;
    // Stops and joins the thread.
    ~SimHidGadget();
    SimHidGadget(const SimHidGadget&) = delete;
    SimHidGadget& operator=(const SimHidGadget&) = delete;

    // Makes the pair, binds hostPath (replacing what an earlier run left there) and starts the
    // thread. Empty when running; else what failed (nothing is left running then).
    std::string start(const std::string& hostPath);
    // Ends the thread, joins it, closes every descriptor it held, both ends of the pair
    // included, and removes the socket. Harmless when not running.
    void stop();

    bool running() const { return thread_.joinable(); }
    // The daemon's end of the pair, -1 when not running; duplicate it to hand it on.
    int gadgetEnd() const { return gadgetEnd_; }

private:
    // A packet taken from one side that the other has not taken yet.
    struct Pending {
        char bytes[1024];
        ssize_t length = -1; // -1: none
    };

    void run();
    // Passes packets from the daemon to the host until one side has none or takes none, or
    // the other direction's turn has come. False when the host end failed, which ends the thread.
    bool passToHost();
    // The same from the host to the daemon.
    void passToDaemon();
    void dropHost();

    std::string hostPath_;
    int gadgetEnd_ = -1;
    int hostEnd_ = -1;
    int listener_ = -1;
    int host_ = -1; // the connected host program
    int wake_ = -1; // eventfd: stop() writes it
    Pending toHost_;
    Pending toDaemon_;
    std::thread thread_;
};
