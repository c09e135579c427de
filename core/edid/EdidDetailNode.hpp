#pragma once

#include <cstdint>
#include <memory>

#include "edid/EdidId.hpp"
#include "edid/EdidStorageInterfaces.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

class EdidManagement;

// One slot of a group, named by its id (/EDID/U/U1): validity, the decoded texts and the raw
// bytes of the EDID and of its DisplayID. User slots also take new contents through setData and
// setDisplayId. No lock of its own beyond the node's and the properties'.
class EdidDetailNode : public Qx3Node {
public:
    // Hex text to bytes as a binary property reads it, then the slot's handler.
    class SlotMethod : public Method {
    public:
        SlotMethod(const char* name, const char* description, EdidDetailNode& node);
        uint32_t getParameterCount() override { return 1; }
        const char* getDescription() override { return description_; }
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    protected:
        virtual Qx3ErrorCode handle(const uint8_t* bytes, uint32_t length) = 0;
        EdidDetailNode& node_;

    private:
        const char* description_;
    };

    // Replaces the EDID (128 or 256 bytes) and keeps the slot's DisplayID.
    class MethodSetData : public SlotMethod {
    public:
        explicit MethodSetData(EdidDetailNode& node);

    protected:
        Qx3ErrorCode handle(const uint8_t* bytes, uint32_t length) override;
    };

    // Replaces (at most 126 bytes of section) or, with no bytes, removes the DisplayID.
    class MethodSetDisplayId : public SlotMethod {
    public:
        explicit MethodSetDisplayId(EdidDetailNode& node);

    protected:
        Qx3ErrorCode handle(const uint8_t* bytes, uint32_t length) override;
    };

    // management stores user slots; given for group U only (the node then has the methods).
    EdidDetailNode(EdidType type, uint32_t index, EdidStorageReadInterface& storage,
                   EdidManagement* management);
    ~EdidDetailNode() override;

    // Reloads every property from the slot; a slot the storage does not have changes nothing.
    void refresh();

    uint32_t index() const { return index_; }

private:
    uint32_t index_;
    EdidStorageReadInterface* storage_;
    EdidManagement* management_;
    std::shared_ptr<PropertyBool> validity_;
    std::shared_ptr<PropertyText> manufacturer_;
    std::shared_ptr<PropertyText> preferredResolution_;
    std::shared_ptr<PropertyText> audioInfo_;
    std::shared_ptr<PropertyText> monitorName_;
    std::shared_ptr<PropertyText> info_;
    std::shared_ptr<PropertyBinary> data_;
    std::shared_ptr<PropertyBinary> displayId_;
    std::shared_ptr<MethodSetData> setData_;
    std::shared_ptr<MethodSetDisplayId> setDisplayId_;
};
