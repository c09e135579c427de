/*
 * Runs each storm pattern's clients on threads kept in clients_, and stop clears running_ and
 * joins them all. The clients bump atomic counters that the bench reads while they run. The first
 * refusal and first cut-off text, and the notes, are kept under mutexes. spawnQx3Client builds the
 * usual looping request-and-answer client on top of spawn.
 */
#include "StormLoad.hpp"

#include <chrono>
#include <memory>

#include "Qx3Connection.hpp"
#include "SimDaemon.hpp"

// The thread starts at once. clients_ is not locked, so spawn and stop must be called from one
// thread, not from inside a client.
void StormLoad::spawn(std::function<void()> client)
{
    clients_.emplace_back(std::move(client));
}

void StormLoad::stop()
{
    // Clearing the flag first lets each loop finish its current exchange before join returns. The
    // clear() that follows makes the destructor's second stop a no-op.
    running_ = false;
    for (std::thread& client : clients_) {
        client.join();
    }
    clients_.clear();
}

void StormLoad::Tally::add(const std::string& what)
{
    // The count is atomic and is taken outside the lock. Only the first non-empty text is kept.
    ++count_;
    std::lock_guard hold(mutex_);
    if (first_.empty()) {
        first_ = what;
    }
}

std::string StormLoad::Tally::first()
{
    std::lock_guard hold(mutex_);
    return first_;
}

void StormLoad::addNote(const std::string& note)
{
    addNote([note] { return note; });
}

void StormLoad::addNote(std::function<std::string()> note)
{
    std::lock_guard hold(mutex_);
    notes_.push_back(std::move(note));
}

// Each note function is called here, under the lock, so figures a client set after the storm are
// included.
std::vector<std::string> StormLoad::notes()
{
    std::lock_guard hold(mutex_);
    std::vector<std::string> texts;
    for (const auto& note : notes_) {
        texts.push_back(note());
    }
    return texts;
}

std::string askQx3Expecting(const std::string& request, const std::string& expected)
{
    const std::string answer = askQx3(request);
    return answer.rfind(expected, 0) == 0 ? "" : request + " answered " + answer;
}

void spawnQx3Client(StormLoad& load, bool webSocket, std::function<std::string(uint64_t)> request,
                    const std::string& expected)
{
    // load is captured by reference. The thread must end before load does, which the destructor's
    // stop ensures.
    load.spawn([&load, webSocket, request = std::move(request), expected] {
        std::unique_ptr<Qx3Connection> connection;
        std::string answer;
        for (uint64_t n = 0; load.running(); ++n) {
            if (!connection) {
                connection = std::make_unique<Qx3Connection>(webSocket);
                if (!connection->connected()) {
                    load.refused("a QX3 connection was refused");
                    connection.reset();
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    // continue still runs ++n, so the request numbers used while reconnecting are
                    // skipped.
                    continue;
                }
            }
            const std::string line = request(n) + "\n";
            if (!connection->send(line) || !connection->readLine(answer)) {
                load.refused(line + " lost its connection");
                // Dropping the connection makes the next pass reconnect; n advances here too.
                connection.reset();
                continue;
            }
            if (answer.rfind(expected, 0) == 0) {
                load.answered();
            } else {
                load.refused(line + " answered " + answer);
            }
        }
    });
}

std::string videoSwitch(unsigned input, unsigned output)
{
    return "CALL /MEDIA/XP/VIDEO:switch(I" + std::to_string(input) + ":O" + std::to_string(output) + ")";
}

const char* const videoSwitchAnswer = "mO /MEDIA/XP/VIDEO:switch=";
