#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Clients of the daemon's QX3 port on 127.0.0.1:6107 that recall presets as fast as they are
// answered, every other one over WebSocket: senders of board frames that outrun the board link.
class PresetStorm {
public:
    PresetStorm() = default;
    ~PresetStorm();
    PresetStorm(const PresetStorm&) = delete;
    PresetStorm& operator=(const PresetStorm&) = delete;

    // Sets the switch delay to 0 and creates the presets L1 to Ln from the current crosspoint;
    // "" or what went wrong.
    static std::string prepare(int presets);

    // Starts the clients; client i recalls preset L<i mod presets + 1> over and over. False, with
    // nothing left running, when a client could not connect.
    bool start(int clients, int presets);
    // Ends every client's loop after its answer and joins them; harmless when not started.
    void stop();

    uint64_t recalls() const { return recalls_; }
    // Answers other than the expected one, and clients that lost their connection.
    uint64_t failures() const { return failures_; }
    std::string firstFailure();

private:
    void fail(const std::string& what);

    std::atomic<bool> running_{false};
    std::atomic<uint64_t> recalls_{0};
    std::atomic<uint64_t> failures_{0};
    std::mutex failureMutex_;
    std::string firstFailure_;
    std::vector<std::thread> clients_;
};
