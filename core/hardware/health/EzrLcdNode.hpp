#pragma once

#include <memory>

#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

// /SYS/CECU/LCD: the front panel's settings (stored) and its backlight, which follows
// Brightness except in standby. Message, AutoTake and ControlLock belong to the front-panel
// program; the daemon only keeps them.
class EzrLcdNode : public Qx3Node {
public:
    static constexpr const char* backlightFile = "/sys/class/backlight/backlight/brightness";
    static constexpr int32_t maxBrightness = 10;
    static constexpr int32_t messageLength = 64;

    EzrLcdNode();
    ~EzrLcdNode() override;

    // The stored settings (Brightness 10 and the flags false when nothing is stored; the
    // message as last set), then the backlight at Brightness.
    void loadSettings();
    void handlePropertyChange(Property* property) override;
    // Writes 10 x level to the backlight file; failures are ignored.
    static void setBacklight(int level);
    void switchBacklightOff() { setBacklight(0); }
    void restoreBacklight() { setBacklight(brightness_->value()); }

private:
    Qx3ErrorCode changeBrightness(ArgumentList& arguments, char* result, uint32_t resultSize);

    std::shared_ptr<PropertyDatabaseContainer<PropertyLimitedInteger>> brightness_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyText>> message_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> autoTake_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> controlLock_;
    std::shared_ptr<ObjectMethod<EzrLcdNode>> changeBrightness_;
};
