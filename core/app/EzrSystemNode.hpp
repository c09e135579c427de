#pragma once

#include <atomic>
#include <memory>

#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"

class PropertyText;

// /SYS: the factory reset, the restart of the core daemon and the build time. The methods only
// record the request; the main loop ends the daemon at its next pass. Usable in standby.
class EzrSystemNode : public Qx3Node {
public:
    // compileTime: the build's time, "Mmm dd yyyy hh:mm:ss".
    explicit EzrSystemNode(const char* compileTime);
    ~EzrSystemNode() override;

    // Never cleared: the daemon ends once the main loop sees one.
    bool isFactoryResetRequested() const { return factoryResetRequested_.load(); }
    bool isSoftResetRequested() const { return softResetRequested_.load(); }
    bool isLocked() override { return false; }

private:
    Qx3ErrorCode factoryDefaults(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode softReset(ArgumentList& arguments, char* result, uint32_t resultSize);

    std::shared_ptr<ObjectMethod<EzrSystemNode>> factoryDefaults_;
    std::shared_ptr<ObjectMethod<EzrSystemNode>> softReset_;
    std::atomic<bool> factoryResetRequested_{false};
    std::atomic<bool> softResetRequested_{false};
    std::shared_ptr<PropertyText> compileTime_;
};
