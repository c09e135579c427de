#pragma once

#include <cstdint>

// The volume, balance, mute and gain of one analog audio port. The volume is kept in dB and
// shown as a percentage on an exponential curve; values are clamped to the limits the
// hardware side reports, never refused. Volume and balance become a left and a right channel
// volume. No lock: it runs on the thread of its caller.
class AudioVolumeLogic {
public:
    // The hardware side: limits, and where the results go.
    class Callback {
    public:
        virtual void applyVolume(float leftdB, float rightdB) = 0;
        virtual void applyMute(bool muted) = 0;
        virtual void applyGain(float dB) = 0;
        virtual float minVolumedB() = 0;
        virtual float maxVolumedB() = 0;
        virtual float minGaindB() = 0;
        virtual float maxGaindB() = 0;
        // Half the distance in dB below the highest volume at which the curve ends just
        // below 100 %.
        virtual float volumeStepdB() = 0;

    protected:
        ~Callback() = default;
    };

    // callback is not owned; null suppresses the hardware calls (the limits then read as 0).
    explicit AudioVolumeLogic(Callback* callback);
    virtual ~AudioVolumeLogic() = default;

    // Reads the limits; must run before any volume operation.
    virtual void configure();

    float getVolumedB() const { return volumedB_; }
    void setVolumedB(float volumedB);
    void stepVolumedB(float step);
    // Not clamped: a volume between the end of the curve and the maximum reads above 100.
    float getVolumePercent() const;
    void setVolumePercent(float percent);
    void stepVolumePercent(float step);
    int32_t getBalance() const { return balance_; }
    // -100 (left) ... 0 ... 100 (right).
    void setBalance(int32_t balance);
    void stepBalance(int32_t step);
    bool isMuted() const { return muted_ != 0; }
    void setMute(bool muted);
    float getGain() const { return gain_; }
    void setGain(float gain);
    // Stores volume and balance unclamped, then re-applies gain, mute and volume.
    void restore(float volumedB, int32_t balance, bool muted);
    // Sends the channel volumes.
    void apply();

    // The two channel volumes for the current volume and balance.
    void channelVolumes(float& leftdB, float& rightdB) const;

private:
    // mode 1 rises towards 0 at x = 1 (the volume curve), mode 0 is its mirror (balance).
    float curve(float x, int mode) const;
    float fractionToDb(float x, int mode) const;
    float minVolume() const;
    float maxVolume() const;

    Callback* callback_;
    const float scale_ = -1.0f;
    float exponent_ = -5.0f;
    const float base_ = 2.7182817f;
    float range_ = 0.0f;
    float volumedB_ = 0.0f;
    float gain_ = 0.0f;
    int32_t balance_ = 0; // always within -100..100
    uint8_t muted_ = 0;
};
