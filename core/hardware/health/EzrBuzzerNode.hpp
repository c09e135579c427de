#pragma once

#include <memory>

#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/Qx3Node.hpp"

class EzrBuzzer;

// /SYS/CECU/BUZZER: whether the buzzer may sound (stored), and Morse text and beep patterns
// for it. A disabled buzzer takes no method's sound; the calls still succeed.
class EzrBuzzerNode : public Qx3Node {
public:
    // buzzer: not owned; null is the process-wide one (looked up at each use).
    explicit EzrBuzzerNode(EzrBuzzer* buzzer = nullptr);
    ~EzrBuzzerNode() override;

    // Enabled, true when nothing is stored; then handed to the buzzer.
    void loadSettings();
    void handlePropertyChange(Property* property) override;

private:
    EzrBuzzer* buzzer() const;
    Qx3ErrorCode play(ArgumentList& arguments, char* result, uint32_t resultSize, bool morse);
    Qx3ErrorCode morse(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode pattern(ArgumentList& arguments, char* result, uint32_t resultSize);

    EzrBuzzer* buzzer_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> enabled_;
    std::shared_ptr<ObjectMethod<EzrBuzzerNode>> morse_;
    std::shared_ptr<ObjectMethod<EzrBuzzerNode>> pattern_;
};
