#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

// Where the global levels go: every port's LOG node (the I/O manager in the daemon).
class IoLogLevelsInterface {
public:
    virtual ~IoLogLevelsInterface() = default;
    virtual void setLogMinimumLevel(int32_t level) = 0;
    virtual void setSystemLogMinimumLevel(int32_t level) = 0;
};

// "IOLOGSETTINGS" under MANAGEMENT: the minimum log levels of all boards at once, stored in the
// settings database. A change goes to every port's LOG node; each LOG node may then be set on
// its own.
class EzrIoLogSettingsNode : public Qx3Node {
public:
    static constexpr int32_t levelError = 3;

    // levels: not owned, may be null (nothing is forwarded).
    explicit EzrIoLogSettingsNode(IoLogLevelsInterface* levels);
    ~EzrIoLogSettingsNode() override;

    // Once, after the threads run: a level with nothing stored, or both with reset, become
    // ERROR (and are stored) and go to every port. A stored level is not sent again: the ports
    // loaded their own levels, which hold it unless a port was set on its own.
    virtual void applyLevels(bool reset);
    void handlePropertyChange(Property* property) override;

    PropertyDatabaseContainer<PropertyEnum>& globalLogMinimumLevel() { return *logLevel_; }
    PropertyDatabaseContainer<PropertyEnum>& globalSystemLogMinimumLevel() { return *systemLevel_; }

private:
    IoLogLevelsInterface* levels_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyEnum>> logLevel_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyEnum>> systemLevel_;
    std::atomic<bool> suppress_{false};
};
