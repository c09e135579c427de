#pragma once

#include <memory>

#include "nodes/Property.hpp"

// Shows another property under a second name and node. The value, read-only flag, description
// and text kind are the target's; a change of the target is reported again under this
// property's owner, because the symlink listens to its target. The target is kept alive.
class SymlinkProperty : public Property {
public:
    SymlinkProperty(const char* name, std::shared_ptr<Property> target);
    ~SymlinkProperty() override;

    const std::shared_ptr<Property>& getTarget() const { return target_; }

    bool isReadOnly() override;
    const char* getDescription() override;
    void onSubscribed() override;
    void onUnsubscribed() override;
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;
    bool isText() override;

private:
    std::shared_ptr<Property> target_;
};
