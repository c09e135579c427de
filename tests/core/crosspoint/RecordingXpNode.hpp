/*
 * Fake XP property node: every refresh, count or end-of-update call becomes a short name appended
 * to a list under a mutex, so calls from other threads land whole and in arrival order. Tests read
 * a snapshot through calls() and empty it with clear() before the steps they check.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "crosspoint/XpPropertyUpdateInterface.hpp"

// An XP node that keeps the names of the refreshes it was asked for.
class RecordingXpNode : public XpPropertyUpdateInterface {
public:
    void updateDestinationPortStatus(LayerType layer) override { add("DestinationPortStatus", layer); }
    void updateSourcePortStatus(LayerType layer) override { add("SourcePortStatus", layer); }
    void updateDestinationConnectionStatus(LayerType layer) override
    {
        add("DestinationConnectionStatus", layer);
    }
    void updateSourcePortGuiStatus(LayerType layer) override { add("SourcePortGuiStatus", layer); }
    void updateDestinationPortGuiStatus(LayerType layer) override { add("DestinationPortGuiStatus", layer); }
    void endUpdate() override { add("endUpdate", LayerType_none); }
    void setPortCount(PortRole role, uint32_t count) override
    {
        // The temporary string lives to the end of the full expression, so its c_str pointer stays
        // valid while add copies it.
        add((std::string(role == PortRole::Source ? "SourceCount " : "DestinationCount ") +
             std::to_string(count))
                .c_str(),
            LayerType_none);
    }
    void setConnectionCount(uint32_t count) override
    {
        add(("ConnectionCount " + std::to_string(count)).c_str(), LayerType_none);
    }

    std::vector<std::string> calls() const
    {
        // Returns a copy made under the lock, so the caller can inspect it while other threads
        // keep adding.
        std::lock_guard hold(mutex_);
        return calls_;
    }
    void clear()
    {
        std::lock_guard hold(mutex_);
        calls_.clear();
    }

private:
    void add(const char* what, LayerType layer)
    {
        std::lock_guard hold(mutex_);
        // VIDEO and no-layer calls keep the bare name; any other layer appends its numeric enum
        // value.
        calls_.push_back(layer == LayerType_none || layer == LayerType_video ? what
                                                                             : what + std::to_string(layer));
    }

    // Mutable so the const calls() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};
