#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "nodes/PropertyBool.hpp"
#include "nodes/Qx3Node.hpp"

class Gpio;
class Log;

// "MANUALRESET": a service node that holds reset lines by hand. "McuReset" true holds the
// boards' microcontrollers in reset (line low), "DpConverterForceOutOfReset" true drives every
// DisplayPort converter reset line low. The lines follow the properties; nothing is pulsed.
// A change whose line write fails is refused (10, logged) and the property keeps its value,
// so what a client reads is what the lines carry.
class EzrManualResetNode : public Qx3Node {
public:
    // mcuReset and the converter lines are not owned and outlive the node; nothing is written
    // at construction. log: the core log when null.
    EzrManualResetNode(Gpio* mcuReset, Gpio* const* converterLines, size_t converterCount,
                       Log* log = nullptr);

    PropertyBool& mcuReset() { return *mcuReset_; }
    PropertyBool& converterForceOutOfReset() { return *converterReset_; }

private:
    // A boolean whose change is committed only once its lines follow it.
    class LineProperty : public PropertyBool {
    public:
        LineProperty(const char* name, EzrManualResetNode& node) : PropertyBool(name), node_(node) {}
        Qx3ErrorCode setValue(bool value) override;

    private:
        EzrManualResetNode& node_;
    };

    // Drives lines to !active in order; on a failure puts the lines already written back to
    // their old level, logs and answers false.
    bool drive(const char* name, const std::vector<Gpio*>& lines, bool active);

    Gpio* mcuLine_;
    std::vector<Gpio*> converterLines_;
    Log* log_;
    std::shared_ptr<LineProperty> mcuReset_;
    std::shared_ptr<LineProperty> converterReset_;
};
