#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PbLog/Controller/Linux/PbLog.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

class Log;
class PropertyInteger;
class QxPbFifoOutput;

// A port's node "LOG": the last entry of the board's log, the level from which the board
// reports (sent to it) and the level from which entries go on into the system log under the
// port's own log name. Both levels are stored settings.
class LogNode : public Qx3Node, public LogUpdaterInterface {
public:
    static constexpr int32_t levelError = 3;

    // logName: the port label (PORT_I1). output not owned. log: the named log of that label
    // when null.
    LogNode(const char* name, const char* logName, QxPbFifoOutput* output, Log* log = nullptr);
    ~LogNode() override;

    void handlePropertyChange(Property* property) override;
    void update(const LogInterface& entry) override;
    // Stored levels, "ERROR" for each one not stored yet; then the board gets its level.
    virtual void loadSettings();

    // Sets the board's level and sends it (once more when the change sent it already).
    void setLogMinimumLevel(int32_t level);
    void setSystemLogMinimumLevel(int32_t level);

    const std::string& logName() const { return logName_; }

private:
    void sendMinimumLevel();

    std::shared_ptr<PropertyEnum> lastLevel_;
    std::shared_ptr<PropertyText> lastTag_;
    std::shared_ptr<PropertyText> lastText_;
    std::shared_ptr<PropertyInteger> lastParameter_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyEnum>> minimumLevel_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyEnum>> systemMinimumLevel_;
    std::string logName_;
    Log* log_;
    QxPbFifoOutput* output_;
};
