/*
 * Keeps the front panel's stored settings as properties of the LCD node and drives the backlight
 * through a sysfs file. loadSettings restores stored values or defaults and then sets the
 * backlight; after that each Brightness change reaches the backlight through handlePropertyChange,
 * and the changeBrightness method steps or shifts Brightness within the property's own limits.
 */
#include "hardware/health/EzrLcdNode.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hardware/health/SysfsNumber.hpp"

// Brightness is limited to 0 to maxBrightness and Message to messageLength characters by their
// properties.
EzrLcdNode::EzrLcdNode()
    : Qx3Node("LCD"), brightness_(std::make_shared<PropertyDatabaseContainer<PropertyLimitedInteger>>(
                          "Brightness", 0, maxBrightness)),
      message_(std::make_shared<PropertyDatabaseContainer<PropertyText>>("Message", "", messageLength)),
      autoTake_(std::make_shared<PropertyDatabaseContainer<PropertyBool>>("AutoTake")),
      controlLock_(std::make_shared<PropertyDatabaseContainer<PropertyBool>>("ControlLock")),
      changeBrightness_(std::make_shared<ObjectMethod<EzrLcdNode>>("changeBrightness", this,
                                                                   &EzrLcdNode::changeBrightness, 1))
{
    brightness_->setDescription("[<lcd_brighness>] Adjust LCD brightness. 0-10");
    message_->setDescription("[<message_to_display>] Text displayed on the LCD");
    autoTake_->setDescription("[\"false\" | \"true\"] Enable/disbale auto take");
    controlLock_->setDescription("[\"false\" | \"true\"] Enable/disable control lock");
    changeBrightness_->setDescription("[\"+\" | \"-\"] Increase/decrease LCD brightness");
    addProperty(brightness_);
    addProperty(message_);
    addProperty(autoTake_);
    addProperty(controlLock_);
    addMethod(changeBrightness_);
}

EzrLcdNode::~EzrLcdNode()
{
    // The method calls back into this object.
    removeMethod(changeBrightness_);
}

void EzrLcdNode::loadSettings()
{
    // Only a missing entry is replaced by a default; other load results are not handled here.
    if (brightness_->load() == Qx3Error::notExists) {
        brightness_->setValue(maxBrightness);
    }
    for (const auto& flag : {autoTake_, controlLock_}) {
        if (flag->load() == Qx3Error::notExists) {
            flag->setValue(false);
        }
    }
    // The text the user set last is the user's, also after a restart.
    (void)message_->load();
    // The backlight is set last, from the value just loaded or defaulted.
    setBacklight(brightness_->value());
}

void EzrLcdNode::handlePropertyChange(Property* property)
{
    if (property == brightness_.get()) {
        setBacklight(brightness_->value());
    }
}

void EzrLcdNode::setBacklight(int level)
{
    char text[16];
    // Level 7 writes "70"; the buffer holds any int's decimal text.
    std::snprintf(text, sizeof text, "%d", 10 * level);
    (void)sysfsNumber::writeText(backlightFile, text);
}

Qx3ErrorCode EzrLcdNode::changeBrightness(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    // The method writes no result text, so the buffer is only emptied.
    if (result != nullptr && resultSize > 0) {
        result[0] = '\0';
    }
    // A missing argument becomes an empty string, which strtol below rejects as invalidValue.
    const char* text = arguments.at(0) != nullptr ? arguments.at(0) : "";
    const int32_t now = brightness_->value();
    // A value outside 0..10 is refused by the property; the method still succeeds.
    if (std::strcmp(text, "+") == 0) {
        brightness_->setValue(now + 1);
        return Qx3Error::success;
    }
    if (std::strcmp(text, "-") == 0) {
        // Level 1 is not stepped down, so "-" never goes from 1 to 0; from 0 it asks for -1, which
        // the property refuses.
        if (now != 1) {
            brightness_->setValue(now - 1);
        }
        return Qx3Error::success;
    }
    char* end = nullptr;
    errno = 0;
    const long delta = std::strtol(text, &end, 10);
    // Text without leading digits, or a number outside int, is invalid; trailing text after the
    // digits is ignored, so "3x" adds 3.
    if (end == text || errno == ERANGE || delta > INT_MAX || delta < INT_MIN) {
        return Qx3Error::invalidValue;
    }
    const long sum = static_cast<long>(now) + delta;
    // Only a positive sum is set: at level 5, "3" gives 8, "-7" gives -2 and leaves the level, and
    // "20" gives 25, which the property refuses; the sum is capped at INT32_MAX first.
    if (sum > 0) {
        brightness_->setValue(sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum));
    }
    return Qx3Error::success;
}
