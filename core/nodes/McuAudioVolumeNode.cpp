/*
 * Exposes an AudioVolumeLogic as a board-side Node. A fixed descriptor table lists its properties
 * and methods, and get and set compare the requested name against those descriptors to route each
 * call to the logic. Reads copy the logic's value into the caller's buffer after a size check.
 * Writes check size and NaN, pass the value to the logic, and report the other views of the volume
 * that the change moved. Step methods take their argument as text, copied into a bounded local
 * buffer before it is parsed.
 */
#include "nodes/McuAudioVolumeNode.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Mcu {

namespace {

using D = McuPropertyDescriptor;

const D volumedB{D::typeFloat, D::accessReadWrite, "VolumedB",
                 "<volume> Sets the volume in the decibel scale. See manual for further information"};
const D volumePercent{D::typeFloat, D::accessReadWrite, "VolumePercent",
                      "<volume> Sets the volume on linear scale. See manual for further information"};
const D balance{
    D::typeInteger, D::accessReadWrite, "Balance",
    "<balance> Sets the balance between -100...0...+100 . 0 means equal balance, +100 means right "
    "balance, -100 means left balance."};
const D mute{D::typeBool, D::accessReadWrite, "Mute", "<boolean> True value mutes the audio"};
const D stepBalance{D::typeMethod, D::accessMethod, "stepBalance",
                    "<step> Increases/Decreases with the given value."};
const D stepVolumedB{D::typeMethod, D::accessMethod, "stepVolumedB",
                     "<stepdB> Steps the volume with the given dB value."};
const D stepVolumePercent{D::typeMethod, D::accessMethod, "stepVolumePercent",
                          "<stepdB> Steps the volume with the given percent value."};
const D gain{D::typeFloat, D::accessReadWrite, "Gain", "<gain_in_dB> Sets the input gain."};

// Gain last in both, so a node without gain uses one entry less.
const D* const withMuteTable[] = {&volumedB,    &volumePercent, &balance,           &mute,
                                  &stepBalance, &stepVolumedB,  &stepVolumePercent, &gain};
// Same order without Mute, so a count of 6 ends before Gain.
const D* const withoutMuteTable[] = {&volumedB,     &volumePercent,     &balance, &stepBalance,
                                     &stepVolumedB, &stepVolumePercent, &gain};

// Returned for an argument that cannot be used: a NaN, or a step text that holds no number.
constexpr int32_t invalidValue = 4;
// Returned when the caller's buffer is smaller than the property's type.
constexpr int32_t internalError = 10;

bool isName(const char* name, const D& descriptor)
{
    // name must not be null; get and set check that before any comparison.
    return std::strcmp(name, descriptor.name) == 0;
}

// The argument text of a method; the area is the translator's, but may lack a terminator.
bool methodText(void* value, uint32_t size, char* text, uint32_t textSize)
{
    if (value == nullptr || size == 0) {
        return false;
    }
    // strnlen stops at size, so an area with no terminator is read no further than its size. With
    // a 64-byte text buffer, 63 characters fit and 64 are refused.
    const size_t length = strnlen(static_cast<const char*>(value), size);
    if (length >= textSize) {
        return false;
    }
    std::memcpy(text, value, length);
    text[length] = '\0';
    return true;
}

} // namespace

// With mute the count is 8 or 7, and without mute it is 7 or 6; in each case the smaller count
// drops Gain.
AudioVolumeNode::AudioVolumeNode(AudioVolumeLogic* logic, bool withGain, bool withMute)
    : table_(withMute ? withMuteTable : withoutMuteTable),
      count_(static_cast<uint16_t>(withMute ? (withGain ? 8 : 7) : (withGain ? 7 : 6))), logic_(logic)
{
}

const McuPropertyDescriptor* AudioVolumeNode::descriptorAt(uint16_t index)
{
    return descriptorInTable(table_, count_, index);
}

const McuPropertyDescriptor* AudioVolumeNode::findDescriptor(const char* name)
{
    return findInTable(table_, count_, name);
}

uint16_t AudioVolumeNode::descriptorCount()
{
    return count_;
}

int32_t AudioVolumeNode::get(const char* name, void* value, uint32_t size)
{
    if (name == nullptr || value == nullptr) {
        // A null name or buffer is left to the base class to answer.
        return Node::get(name, value, size);
    }
    if (isName(name, volumedB) || isName(name, volumePercent) || isName(name, gain)) {
        if (size < sizeof(float)) {
            return internalError;
        }
        // The name is compared again to choose which of the three float views to read.
        const float number = isName(name, volumedB)        ? logic_->getVolumedB()
                             : isName(name, volumePercent) ? logic_->getVolumePercent()
                                                           : logic_->getGain();
        // Copied bytewise, so the buffer needs no float alignment.
        std::memcpy(value, &number, sizeof number);
        return 0;
    }
    if (isName(name, balance)) {
        if (size < sizeof(int32_t)) {
            return internalError;
        }
        const int32_t number = logic_->getBalance();
        std::memcpy(value, &number, sizeof number);
        return 0;
    }
    if (isName(name, mute)) {
        // Mute is a single byte, 1 or 0.
        if (size < 1) {
            return internalError;
        }
        *static_cast<uint8_t*>(value) = logic_->isMuted() ? 1 : 0;
        return 0;
    }
    return Node::get(name, value, size);
}

int32_t AudioVolumeNode::set(const char* name, void* value, uint32_t size)
{
    if (name == nullptr || value == nullptr) {
        return Node::set(name, value, size);
    }
    const bool isFloat = isName(name, volumedB) || isName(name, volumePercent) || isName(name, gain);
    // Both size checks come before any copy out of value, so a short buffer is refused before it
    // is read.
    if ((isFloat && size < sizeof(float)) || (isName(name, balance) && size < sizeof(int32_t))) {
        return internalError;
    }
    float number = 0.0f;
    if (isFloat) {
        std::memcpy(&number, value, sizeof number);
        // No limit orders a NaN: it would pass the clamps and reach the board as a level.
        if (std::isnan(number)) {
            return invalidValue;
        }
    }
    // The step arguments: a number in a short text.
    char text[64];
    if (isName(name, volumedB)) {
        logic_->setVolumedB(number);
        // Setting one view of the volume moves the other, so only the other view is reported here.
        reportChanged(this, &volumePercent, 1);
    } else if (isName(name, volumePercent)) {
        logic_->setVolumePercent(number);
        reportChanged(this, &volumedB, 1);
    } else if (isName(name, balance)) {
        int32_t newBalance = 0;
        std::memcpy(&newBalance, value, sizeof newBalance);
        // The logic clamps the value, so 250 is stored as 100.
        logic_->setBalance(newBalance);
    } else if (isName(name, stepBalance)) {
        // "%d" without its overflow: a step beyond 32 bits only saturates the balance.
        char* end = nullptr;
        long long step = 0;
        if (methodText(value, size, text, sizeof text)) {
            // Base 10. On overflow strtoll saturates at its own limits, and end stays at text when
            // no digits are found.
            step = std::strtoll(text, &end, 10);
        }
        // end is still null only when methodText failed.
        if (end == nullptr || end == text) {
            return invalidValue;
        }
        // The step is first saturated to 32 bits: 5000000000 becomes INT32_MAX, and the logic's
        // 64-bit sum then clamps the balance to 100.
        logic_->stepBalance(
            static_cast<int32_t>(step < INT32_MIN ? INT32_MIN : (step > INT32_MAX ? INT32_MAX : step)));
        reportChanged(this, &balance, 1);
    } else if (isName(name, stepVolumedB) || isName(name, stepVolumePercent)) {
        float step = 0.0f;
        // sscanf skips leading spaces and stops at the first non-number character, so "3.5dB"
        // steps by 3.5.
        if (!methodText(value, size, text, sizeof text) || std::sscanf(text, "%f", &step) != 1 ||
            std::isnan(step)) {
            return invalidValue;
        }
        if (isName(name, stepVolumedB)) {
            logic_->stepVolumedB(step);
        } else {
            logic_->stepVolumePercent(step);
        }
        // Either step moves both the dB and the percent view, so both are reported.
        reportChanged(this, &volumedB, 1);
        reportChanged(this, &volumePercent, 1);
    } else if (isName(name, gain)) {
        logic_->setGain(number);
    } else if (isName(name, mute)) {
        if (size < 1) {
            return internalError;
        }
        // Any nonzero byte mutes.
        logic_->setMute(*static_cast<const uint8_t*>(value) != 0);
    } else {
        // Names not handled here, such as those of the base node, go to Node.
        return Node::set(name, value, size);
    }
    return 0;
}

} // namespace Mcu
