/*
 * Loads the daemon's QX3 port with concurrent preset recalls. prepare uses one plain connection to
 * zero the switch delay and create presets; start opens every connection first, then hands each to
 * its own thread that loops on load() until running_ turns false. The threads share the recall and
 * failure counters, and fail keeps only the first failure's text, under the mutex. stop, also run
 * by the destructor, clears running_ and joins the threads.
 */
#include "PresetStorm.hpp"

#include <memory>

#include "Qx3Connection.hpp"

PresetStorm::~PresetStorm()
{
    stop();
}

std::string PresetStorm::prepare(int presets)
{
    Qx3Connection connection(false);
    if (!connection.connected()) {
        return "no QX3 connection";
    }
    std::vector<std::pair<std::string, std::string>> steps = {
        {"SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0\n",
         "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0\r\n"}};
    for (int i = 1; i <= presets; ++i) {
        const std::string name = "L" + std::to_string(i);
        steps.emplace_back("CALL /MEDIA/PRESET:create(" + name + ",VIDEO)\n", "mO /MEDIA/PRESET:create=");
    }
    for (const auto& [request, answer] : steps) {
        std::string line;
        // Each step pairs a request with the prefix its answer must start with; the first mismatch
        // stops the run and is reported.
        if (!connection.send(request) || !connection.readLine(line) || line.rfind(answer, 0) != 0) {
            return request + " answered " + line;
        }
    }
    return "";
}

bool PresetStorm::start(int clients, int presets)
{
    std::vector<std::unique_ptr<Qx3Connection>> connections;
    for (int i = 0; i < clients; ++i) {
        // Odd-numbered clients use WebSocket, even-numbered ones plain TCP.
        connections.push_back(std::make_unique<Qx3Connection>(i % 2 == 1));
        if (!connections.back()->connected()) {
            // Returning before running_ is set means no thread has started; connections made so
            // far are closed as the vector is destroyed.
            return false;
        }
    }
    running_ = true;
    for (int i = 0; i < clients; ++i) {
        // With 5 clients and 2 presets, clients 0, 2 and 4 recall L1 and clients 1 and 3 recall
        // L2.
        const std::string name = "/MEDIA/PRESET/L" + std::to_string(i % presets + 1);
        clients_.emplace_back(
            [this, name, connection = std::shared_ptr<Qx3Connection>(std::move(connections[i]))] {
                const std::string request = "CALL " + name + ":load()\n";
                const std::string expected = "mO " + name + ":load=Ok\r\n";
                std::string answer;
                // running_ is read only between round trips, so stop waits for each client's
                // outstanding answer, at most the connection's 10 s time-out.
                while (running_) {
                    if (!connection->send(request) || !connection->readLine(answer)) {
                        fail(request + " lost its connection");
                        return;
                    }
                    if (answer == expected) {
                        // A wrong answer is counted and the loop goes on; only a lost connection
                        // ends the thread.
                        ++recalls_;
                    } else {
                        fail(request + " answered " + answer);
                    }
                }
            });
    }
    return true;
}

void PresetStorm::stop()
{
    running_ = false;
    for (std::thread& client : clients_) {
        client.join();
    }
    // Clearing the list makes a second stop, such as the destructor's, join nothing.
    clients_.clear();
}

std::string PresetStorm::firstFailure()
{
    std::lock_guard hold(failureMutex_);
    return firstFailure_;
}

void PresetStorm::fail(const std::string& what)
{
    ++failures_;
    std::lock_guard hold(failureMutex_);
    if (firstFailure_.empty()) {
        firstFailure_ = what;
    }
}
