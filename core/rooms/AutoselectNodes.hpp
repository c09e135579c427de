#pragma once

#include <cstdint>
#include <memory>

#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

namespace EzrAutoselect {

class AutoselectEngine;

// /MEDIA/XP/VIDEO/AUTOSELECT/O3: the output's Policy.
class AutoselectOutputNode : public Qx3Node {
public:
    // Passes every accepted value, changed or not, to the engine.
    class PropertyAutoselectPolicy : public PropertyEnum {
    public:
        explicit PropertyAutoselectPolicy(AutoselectEngine& engine);
        Qx3ErrorCode setValue(const char* text) override;

    private:
        AutoselectEngine& engine_;
    };

    AutoselectOutputNode(const char* name, AutoselectEngine& engine);
    ~AutoselectOutputNode() override;
    PropertyDatabaseContainer<PropertyAutoselectPolicy>& getPolicy() { return *policy_; }

private:
    std::shared_ptr<PropertyDatabaseContainer<PropertyAutoselectPolicy>> policy_;
};

// /MEDIA/XP/VIDEO/AUTOSELECT/O3/I5: whether the input takes part for the output, and its
// priority.
class AutoselectInputNode : public Qx3Node {
public:
    class PropertyAutoselectIncluded : public PropertyBool {
    public:
        explicit PropertyAutoselectIncluded(AutoselectEngine& engine);
        Qx3ErrorCode setValue(bool value) override;

    private:
        AutoselectEngine& engine_;
    };

    class PropertyAutoselectPriority : public PropertyLimitedInteger {
    public:
        explicit PropertyAutoselectPriority(AutoselectEngine& engine);
        Qx3ErrorCode setValue(int32_t value) override;

    private:
        AutoselectEngine& engine_;
    };

    AutoselectInputNode(const char* name, AutoselectEngine& engine);
    ~AutoselectInputNode() override;
    PropertyDatabaseContainer<PropertyAutoselectIncluded>& getIncluded() { return *included_; }
    PropertyDatabaseContainer<PropertyAutoselectPriority>& getPriority() { return *priority_; }

private:
    std::shared_ptr<PropertyDatabaseContainer<PropertyAutoselectIncluded>> included_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyAutoselectPriority>> priority_;
};

// The number after the first character of a node's name ("O3" gives 3); 0 without one.
uint32_t nodeNumber(const Qx3Node* node);

} // namespace EzrAutoselect
