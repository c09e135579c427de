/*
 * Turns volume, balance, mute and gain requests into Callback calls, clamping each value to the
 * limits that Callback reports. configure() reads those limits once into exponent_ and range_,
 * which curve() and fractionToDb() use to map a 0..1 fraction onto dB. Each volume or balance
 * change ends in apply(), which splits the stored volume into a left and a right level through
 * channelVolumes(). Mute and gain skip that path and go straight to their own Callback calls.
 */
#include "nodes/AudioVolumeLogic.hpp"

#include <cmath>

namespace {

constexpr int32_t balanceLimit = 100;

// Takes 64 bits so that a sum of two 32-bit values can be clamped before it is narrowed: 150 gives
// 100, and -2147483648 gives -100.
int32_t clampBalance(int64_t balance)
{
    if (balance > balanceLimit) {
        return balanceLimit;
    }
    if (balance < -balanceLimit) {
        return -balanceLimit;
    }
    return static_cast<int32_t>(balance);
}

} // namespace

AudioVolumeLogic::AudioVolumeLogic(Callback* callback) : callback_(callback)
{
}

void AudioVolumeLogic::configure()
{
    const float minimum = minVolume();
    const float maximum = maxVolume();
    const float step = callback_ != nullptr ? callback_->volumeStepdB() : 0.0f;
    // exp(exponent_) is 2*step over the span. With min -80, max 0 and step 0.5, exponent_ is
    // ln(1/80), about -4.38, and the curve point just below 100 % lands at 0 - 80/80 = -1 dB.
    exponent_ = std::log(2.0f * step / (std::fabs(minimum) + std::fabs(maximum)));
    // With a negative minimum and a maximum of at least 0, this is the span between the limits: 80
    // for -80..0.
    range_ = std::fabs(minimum) + maximum;
}

float AudioVolumeLogic::minVolume() const
{
    return callback_ != nullptr ? callback_->minVolumedB() : 0.0f;
}

float AudioVolumeLogic::maxVolume() const
{
    return callback_ != nullptr ? callback_->maxVolumedB() : 0.0f;
}

// Both modes give a value in -1..0 that fractionToDb scales by range_. Mode 1 is -e^(exponent_*x)
// and jumps to 0 at x = 1, so 100 % reaches the maximum exactly. Mode 0 is -e^(exponent_*(1-x))
// and is 0 at x = 0, so a centred balance attenuates nothing.
float AudioVolumeLogic::curve(float x, int mode) const
{
    if (x < 0.0f) {
        x = 0.0f;
    } else if (x > 1.0f) {
        x = 1.0f;
    }
    if (mode == 1) {
        if (x == 1.0f) {
            return 0.0f;
        }
        return scale_ * std::pow(base_, exponent_ * x) / std::fabs(scale_);
    }
    if (x == 0.0f) {
        return 0.0f;
    }
    return scale_ * std::pow(base_, -exponent_ * x) / std::fabs(scale_ * std::pow(base_, -exponent_));
}

float AudioVolumeLogic::fractionToDb(float x, int mode) const
{
    // Fraction 0 in mode 1 gives maxVolume() - range_, the minimum. On -80..0 with step 0.5, mode
    // 1 at 0.5 gives 0 - 80*e^(-2.19), about -8.9 dB.
    return maxVolume() - std::fabs(range_ * curve(x, mode));
}

void AudioVolumeLogic::setVolumedB(float volumedB)
{
    const float maximum = maxVolume();
    const float minimum = minVolume();
    volumedB_ = volumedB > maximum ? maximum : (volumedB < minimum ? minimum : volumedB);
    apply();
}

void AudioVolumeLogic::stepVolumedB(float step)
{
    if (step > 0.0f) {
        const float maximum = maxVolume();
        volumedB_ = volumedB_ + step <= maximum ? volumedB_ + step : maximum;
    } else if (step < 0.0f) {
        const float minimum = minVolume();
        volumedB_ = volumedB_ + step >= minimum ? volumedB_ + step : minimum;
    }
    apply();
}

float AudioVolumeLogic::getVolumePercent() const
{
    // This inverts fractionToDb for mode 1. With a maximum of 0, x is the volume's distance below
    // it as a share of range_, and log(x)/exponent_ gives back the fraction: -8.9 dB on -80..0
    // gives x 0.112, which reads as 50 %.
    const float x = std::fabs(std::fabs(maxVolume()) - std::fabs(volumedB_)) / range_;
    // A volume at the maximum gives x = 0 and reads 100. The test also keeps log() away from 0.
    if (!(x > curve(1.0f, 1))) {
        return 100.0f;
    }
    const float logarithm = std::log(x);
    // A logarithm this close to 0 means x is about 1, the minimum end, which reads 0 %.
    if (logarithm <= -5e-06f) {
        return logarithm / exponent_ * 100.0f;
    }
    return 0.0f;
}

void AudioVolumeLogic::setVolumePercent(float percent)
{
    if (percent > 100.0f) {
        percent = 100.0f;
    } else if (percent < 0.0f) {
        percent = 0.0f;
    }
    volumedB_ = fractionToDb(percent / 100.0f, 1);
    apply();
}

void AudioVolumeLogic::stepVolumePercent(float step)
{
    float percent = getVolumePercent() + step;
    if (percent > 100.0f) {
        percent = 100.0f;
    } else if (percent < 0.0f) {
        percent = 0.0f;
    }
    setVolumePercent(percent);
}

void AudioVolumeLogic::setBalance(int32_t balance)
{
    balance_ = clampBalance(balance);
    apply();
}

void AudioVolumeLogic::stepBalance(int32_t step)
{
    // Summed in 64 bits: a step from a client may be any 32-bit number.
    setBalance(clampBalance(static_cast<int64_t>(balance_) + step));
}

void AudioVolumeLogic::setMute(bool muted)
{
    muted_ = muted ? 1 : 0;
    if (callback_ != nullptr) {
        callback_->applyMute(muted);
    }
}

void AudioVolumeLogic::setGain(float gain)
{
    const float maximum = callback_ != nullptr ? callback_->maxGaindB() : 0.0f;
    const float minimum = callback_ != nullptr ? callback_->minGaindB() : 0.0f;
    gain_ = gain > maximum ? maximum : (gain < minimum ? minimum : gain);
    if (callback_ != nullptr) {
        callback_->applyGain(gain_);
    }
}

void AudioVolumeLogic::restore(float volumedB, int32_t balance, bool muted)
{
    volumedB_ = volumedB;
    // The balance keeps its range even here: the channel split takes its magnitude.
    balance_ = clampBalance(balance);
    // Sends the stored gain again, clamped against the limits the Callback reports now.
    setGain(gain_);
    setMute(muted);
    apply();
}

void AudioVolumeLogic::channelVolumes(float& leftdB, float& rightdB) const
{
    // Balance 0 attenuates nothing, and ±100 attenuates by the whole range_. On -80..0 a balance
    // of 50 gives about -8.9 dB from mode 0, so the opposite channel sits 8.9 dB below volumedB_
    // before the clamp.
    const float attenuation = std::fabs(fractionToDb(static_cast<float>(std::abs(balance_)) / 100.0f, 0));
    const float maximum = maxVolume();
    const float minimum = minVolume();
    float attenuated = volumedB_ - attenuation;
    attenuated = attenuated > maximum ? maximum : (attenuated < minimum ? minimum : attenuated);
    // A negative balance leans left, so the right channel is attenuated. Zero takes the else
    // branch, where the attenuation is 0.
    if (balance_ < 0) {
        leftdB = volumedB_;
        rightdB = attenuated;
    } else {
        leftdB = attenuated;
        rightdB = volumedB_;
    }
}

void AudioVolumeLogic::apply()
{
    float left = 0.0f;
    float right = 0.0f;
    channelVolumes(left, right);
    if (callback_ != nullptr) {
        callback_->applyVolume(left, right);
    }
}
