/*
 * Builds the SYS node. It has two methods that only set atomic request flags, and a read-only text
 * holding the build time given to the constructor. The main loop reads the flags through the
 * header's getters.
 */
#include "app/EzrSystemNode.hpp"

#include "nodes/PropertyText.hpp"

EzrSystemNode::EzrSystemNode(const char* compileTime)
    : Qx3Node("SYS"), factoryDefaults_(std::make_shared<ObjectMethod<EzrSystemNode>>(
                          "factoryDefaults", this, &EzrSystemNode::factoryDefaults, 1)),
      softReset_(
          std::make_shared<ObjectMethod<EzrSystemNode>>("softReset", this, &EzrSystemNode::softReset, 1)),
      compileTime_(std::make_shared<PropertyText>("CoreCompileTime", compileTime, 64))
{
    factoryDefaults_->setDescription("Restores factory default state. Erase every changes made by the user.");
    softReset_->setDescription("Restarts core software");
    compileTime_->setDescription("Shows the compile time of the core software component");
    compileTime_->setReadOnly(true);
    addMethod(factoryDefaults_);
    addMethod(softReset_);
    addProperty(compileTime_);
}

EzrSystemNode::~EzrSystemNode()
{
    // The methods call back into this object.
    removeMethod(factoryDefaults_);
    removeMethod(softReset_);
    // The build-time property is taken out with the methods, so the node holds none of its members
    // after destruction.
    removeProperty(compileTime_);
}

Qx3ErrorCode EzrSystemNode::factoryDefaults(ArgumentList&, char*, uint32_t)
{
    // Arguments and result buffer are ignored; the flag only ever goes from false to true, so
    // repeated calls change nothing.
    factoryResetRequested_.store(true);
    return Qx3Error::success;
}

Qx3ErrorCode EzrSystemNode::softReset(ArgumentList&, char*, uint32_t)
{
    // Atomic, so the flag set here can be read by the main loop without a lock.
    softResetRequested_.store(true);
    return Qx3Error::success;
}
