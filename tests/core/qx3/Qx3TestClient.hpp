#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "protocols/dispatch/MessageCoordinatorInterface.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

// Only a hung test waits this long.
inline constexpr std::chrono::milliseconds kPatience{10000};

// A QX3 client whose transport records what the coordinator writes to it. Registers last in
// its constructor and unregisters first in its destructor, as the real transports do.
class RecordingClient : public ProtocolClient {
public:
    RecordingClient() : ProtocolClient(ProtocolType::Qx3) { registerWithCoordinator(); }
    ~RecordingClient() override
    {
        if (getCoordinator() != nullptr) {
            getCoordinator()->unregisterClient(this);
        }
    }

    void sendResponse() override
    {
        {
            std::lock_guard hold(mutex_);
            written_ += getResponse().c_str();
        }
        getResponse().clear();
        changed_.notify_all();
    }
    // Feeds received text through the client's framer, as its reading thread would.
    void receive(const std::string& text) { getCommandBuffer()->append(text.c_str()); }

    std::string written()
    {
        std::lock_guard hold(mutex_);
        return written_;
    }
    // Waits until everything written so far ends with text.
    bool waitForEnding(const std::string& text)
    {
        std::unique_lock hold(mutex_);
        return changed_.wait_for(hold, kPatience, [&] {
            return written_.size() >= text.size() &&
                   written_.compare(written_.size() - text.size(), text.size(), text) == 0;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string written_;
};

// Runs request lines through a processor on the calling thread, without the coordinator.
class DirectRunner {
public:
    // line is the request as the framer hands it on, line end included.
    std::string run(ProtocolClient* client, const std::string& line)
    {
        Qx3ProtocolMessage message(line.c_str(), client);
        processor_.executeMessage(&message);
        return message.Response::getText();
    }

private:
    QX3CommandProcessor processor_;
};
