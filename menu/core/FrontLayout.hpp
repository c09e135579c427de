#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PanelLeds;

// One panel button or one of the button logic's own timers, as the layouts test it.
struct FrontButtonEvent {
    enum Source : int32_t { Button = 0, Timer = 1 };
    int32_t source = Button;
    // Button: the key code with its device's offset (704-823). Timer: its number.
    int32_t code = 0;
    // Button: 1 pressed, 0 released; unused for timers.
    int32_t value = 0;
};

// The button arrangement of one frame's front panel: what a button code means and which LED of
// which panel device belongs to a port or function button. LED state: 0 off, 1 on, 2 blinking.
class FrontLayout {
public:
    virtual ~FrontLayout() = default;

    virtual void setTakeLed(int state) = 0;
    virtual void setControlLockLed(int state) = 0;
    virtual void setDestinationLockLed(int state) = 0;
    virtual void setLoadPresetLed(int state) = 0;
    virtual void setSavePresetLed(int state) = 0;
    // port is 1-based; ports the frame does not have write nothing.
    virtual void setSourceLed(int port, int state) = 0;
    virtual void setDestinationLed(int port, int state) = 0;
    // Every port LED as one bar: sources first, then destinations; on below n, blinking at n.
    virtual void setLedBar(int n) = 0;
    virtual void clearSourceLeds() = 0;
    virtual void clearPortLeds() = 0;

    virtual bool isControlLockPressed(FrontButtonEvent event) const = 0;
    virtual bool isControlLockReleased(FrontButtonEvent event) const = 0;
    virtual bool isTakePressed(FrontButtonEvent event) const = 0;
    virtual bool isTakeReleased(FrontButtonEvent event) const = 0;
    virtual bool isDestinationLockPressed(FrontButtonEvent event) const = 0;
    virtual bool isLoadPresetPressed(FrontButtonEvent event) const = 0;
    virtual bool isSavePresetPressed(FrontButtonEvent event) const = 0;
    virtual bool isSourceButton(FrontButtonEvent event) const = 0;
    virtual bool isDestinationButton(FrontButtonEvent event) const = 0;
    // 1-based; only after the matching test said yes (0 otherwise).
    virtual int sourceNumber(FrontButtonEvent event) const = 0;
    virtual int destinationNumber(FrontButtonEvent event) const = 0;

    virtual int sourceCount() const = 0;
    virtual int destinationCount() const = 0;
};

// A run of port buttons on one device: port n has key code codeBase + n and LED ledBase + n.
struct PortRange {
    int firstPort;
    int lastPort;
    int codeBase;
    int device; // 0, 1 or 2: the panel devices of /dev/input/event2, event3, event4
    int ledBase;
};

// The function buttons on the first device and the port tables of the frame classes below.
class BasicLayout : public FrontLayout {
public:
    void setTakeLed(int state) override;
    void setControlLockLed(int state) override;
    void setDestinationLockLed(int state) override;
    void setLoadPresetLed(int state) override;
    void setSavePresetLed(int state) override;
    void setSourceLed(int port, int state) override;
    void setDestinationLed(int port, int state) override;
    void setLedBar(int n) override;
    void clearSourceLeds() override;
    void clearPortLeds() override;

    bool isControlLockPressed(FrontButtonEvent event) const override;
    bool isControlLockReleased(FrontButtonEvent event) const override;
    bool isTakePressed(FrontButtonEvent event) const override;
    bool isTakeReleased(FrontButtonEvent event) const override;
    bool isDestinationLockPressed(FrontButtonEvent event) const override;
    bool isLoadPresetPressed(FrontButtonEvent event) const override;
    bool isSavePresetPressed(FrontButtonEvent event) const override;
    bool isSourceButton(FrontButtonEvent event) const override;
    bool isDestinationButton(FrontButtonEvent event) const override;
    int sourceNumber(FrontButtonEvent event) const override;
    int destinationNumber(FrontButtonEvent event) const override;

    int sourceCount() const override;
    int destinationCount() const override;

    static constexpr int controlLockCode = 742;
    static constexpr int destinationLockCode = 743;

protected:
    // takeCode: 736, or 739 where the audio destinations take the first function slots.
    BasicLayout(std::array<PanelLeds*, 3> devices, std::vector<PortRange> sources,
                std::vector<PortRange> destinations, int takeCode = 736);

private:
    void setFunctionLed(int code, int state);
    void setPortLed(const std::vector<PortRange>& ranges, int port, int state);
    static int portOfCode(const std::vector<PortRange>& ranges, int code);
    static int countOf(const std::vector<PortRange>& ranges);
    bool isButton(FrontButtonEvent event, int code, int value) const;

    std::array<PanelLeds*, 3> devices_;
    std::vector<PortRange> sources_;
    std::vector<PortRange> destinations_;
    int takeCode_;
};

class Frame8Layout : public BasicLayout {
public:
    explicit Frame8Layout(PanelLeds* device1);
};
class Frame16Layout : public BasicLayout {
public:
    explicit Frame16Layout(PanelLeds* device1);
};
class Frame16Plus4AudioLayout : public BasicLayout {
public:
    Frame16Plus4AudioLayout(PanelLeds* device1, PanelLeds* device2);
};
class Frame24Layout : public BasicLayout {
public:
    Frame24Layout(PanelLeds* device1, PanelLeds* device2, PanelLeds* device3);
};
class Frame32Plus8AudioLayout : public BasicLayout {
public:
    Frame32Plus8AudioLayout(PanelLeds* device1, PanelLeds* device2, PanelLeds* device3);
};
class Frame48Layout : public BasicLayout {
public:
    Frame48Layout(PanelLeds* device1, PanelLeds* device2, PanelLeds* device3);
};

// The layout of a frame row's layout id: 2 to 6 their frames, every other id the 8x8 panel.
std::unique_ptr<FrontLayout> makeFrontLayout(int layoutId, const std::array<PanelLeds*, 3>& devices);
