/*
 * Translates between panel key codes, 1-based port numbers and the LEDs of up to three panel
 * devices. BasicLayout holds one PortRange table for sources and one for destinations; setPortLed
 * and portOfCode scan a table for the range holding a port or code. The function buttons (Take,
 * the two preset buttons and the two lock buttons) light LEDs on the first device only, numbered
 * from their codes. Each frame class only passes its tables, devices and Take code, and
 * makeFrontLayout picks the class from a layout id.
 */
#include "core/FrontLayout.hpp"

#include <utility>

#include "core/PanelDevices.hpp"

namespace {

// On every device LED k belongs to the button whose code before the device offset is 703 + k.
constexpr int firstButtonCode = 704;
// Take at 736 lights LED 33 and Control lock at 742 lights LED 39; Frame8's destination 1, code
// 720, matches its destination LED 16 + 1 = 17.
constexpr int ledOfFunctionCode(int code)
{
    return code - (firstButtonCode - 1);
}

} // namespace

BasicLayout::BasicLayout(std::array<PanelLeds*, 3> devices, std::vector<PortRange> sources,
                         std::vector<PortRange> destinations, int takeCode)
    : devices_(devices), sources_(std::move(sources)), destinations_(std::move(destinations)),
      takeCode_(takeCode)
{
}

// With no first device the call does nothing, so a layout built with null devices can still be
// driven.
void BasicLayout::setFunctionLed(int code, int state)
{
    if (devices_[0] != nullptr) {
        devices_[0]->setLed(ledOfFunctionCode(code), state);
    }
}

void BasicLayout::setTakeLed(int state)
{
    setFunctionLed(takeCode_, state);
}
void BasicLayout::setLoadPresetLed(int state)
{
    setFunctionLed(takeCode_ + 1, state);
}
void BasicLayout::setSavePresetLed(int state)
{
    setFunctionLed(takeCode_ + 2, state);
}
void BasicLayout::setControlLockLed(int state)
{
    setFunctionLed(controlLockCode, state);
}
void BasicLayout::setDestinationLockLed(int state)
{
    setFunctionLed(destinationLockCode, state);
}

// Ports outside the frame's ranges (0, above the count) write nothing: their LED numbers
// would land on another button.
void BasicLayout::setPortLed(const std::vector<PortRange>& ranges, int port, int state)
{
    for (const PortRange& range : ranges) {
        // The first range holding the port wins. Frame24 source 20 falls in {17, 24, 727, 1, -16}:
        // device 1, LED -16 + 20 = 4, while its button code is 727 + 20 = 747.
        if (port >= range.firstPort && port <= range.lastPort) {
            if (PanelLeds* device = devices_[static_cast<size_t>(range.device)]; device != nullptr) {
                device->setLed(range.ledBase + port, state);
            }
            return;
        }
    }
}

void BasicLayout::setSourceLed(int port, int state)
{
    setPortLed(sources_, port, state);
}

void BasicLayout::setDestinationLed(int port, int state)
{
    setPortLed(destinations_, port, state);
}

// Positions run over all sources, then all destinations. On Frame8 (8 + 8), n = 10 lights sources
// 1-8 and destination 1 and blinks destination 2. n = 0 turns every port LED off, and n above 16
// lights them all.
void BasicLayout::setLedBar(int n)
{
    const int sources = sourceCount();
    const int total = sources + destinationCount();
    for (int k = 1; k <= total; ++k) {
        const int state = k < n ? 1 : (k == n ? 2 : 0);
        if (k <= sources) {
            setSourceLed(k, state);
        } else {
            setDestinationLed(k - sources, state);
        }
    }
}

void BasicLayout::clearSourceLeds()
{
    for (int port = 1; port <= sourceCount(); ++port) {
        setSourceLed(port, 0);
    }
}

void BasicLayout::clearPortLeds()
{
    clearSourceLeds();
    for (int port = 1; port <= destinationCount(); ++port) {
        setDestinationLed(port, 0);
    }
}

bool BasicLayout::isButton(FrontButtonEvent event, int code, int value) const
{
    return event.source == FrontButtonEvent::Button && event.code == code && event.value == value;
}

bool BasicLayout::isControlLockPressed(FrontButtonEvent event) const
{
    return isButton(event, controlLockCode, 1);
}
bool BasicLayout::isControlLockReleased(FrontButtonEvent event) const
{
    return isButton(event, controlLockCode, 0);
}
bool BasicLayout::isTakePressed(FrontButtonEvent event) const
{
    return isButton(event, takeCode_, 1);
}
bool BasicLayout::isTakeReleased(FrontButtonEvent event) const
{
    return isButton(event, takeCode_, 0);
}
bool BasicLayout::isDestinationLockPressed(FrontButtonEvent event) const
{
    return isButton(event, destinationLockCode, 1);
}
bool BasicLayout::isLoadPresetPressed(FrontButtonEvent event) const
{
    return isButton(event, takeCode_ + 1, 1);
}
bool BasicLayout::isSavePresetPressed(FrontButtonEvent event) const
{
    return isButton(event, takeCode_ + 2, 1);
}

// Subtracts each range's codeBase and keeps the result if it lies in that range. On
// Frame16Plus4Audio, code 760 gives 17 for the first destination range (outside 1-8) and 9 for the
// second, so port 9. A code in no range gives 0, which no 1-based port uses.
int BasicLayout::portOfCode(const std::vector<PortRange>& ranges, int code)
{
    for (const PortRange& range : ranges) {
        const int port = code - range.codeBase;
        if (port >= range.firstPort && port <= range.lastPort) {
            return port;
        }
    }
    return 0;
}

// The highest lastPort, not a sum: Frame32Plus8Audio destinations give 40, and an empty table
// gives 0.
int BasicLayout::countOf(const std::vector<PortRange>& ranges)
{
    int count = 0;
    for (const PortRange& range : ranges) {
        count = range.lastPort > count ? range.lastPort : count;
    }
    return count;
}

// Presses only: a release or timer event is never a port button, so each port acts once per press.
bool BasicLayout::isSourceButton(FrontButtonEvent event) const
{
    return event.source == FrontButtonEvent::Button && event.value == 1 &&
           portOfCode(sources_, event.code) != 0;
}
bool BasicLayout::isDestinationButton(FrontButtonEvent event) const
{
    return event.source == FrontButtonEvent::Button && event.value == 1 &&
           portOfCode(destinations_, event.code) != 0;
}
int BasicLayout::sourceNumber(FrontButtonEvent event) const
{
    return portOfCode(sources_, event.code);
}
int BasicLayout::destinationNumber(FrontButtonEvent event) const
{
    return portOfCode(destinations_, event.code);
}
int BasicLayout::sourceCount() const
{
    return countOf(sources_);
}
int BasicLayout::destinationCount() const
{
    return countOf(destinations_);
}

Frame8Layout::Frame8Layout(PanelLeds* device1)
    : BasicLayout({device1, nullptr, nullptr}, {{1, 8, 703, 0, 0}}, {{1, 8, 719, 0, 16}})
{
}

Frame16Layout::Frame16Layout(PanelLeds* device1)
    : BasicLayout({device1, nullptr, nullptr}, {{1, 16, 703, 0, 0}}, {{1, 16, 719, 0, 16}})
{
}

// Take is 739 here, so load and save preset sit at 740 and 741.
Frame16Plus4AudioLayout::Frame16Plus4AudioLayout(PanelLeds* device1, PanelLeds* device2)
    : BasicLayout({device1, device2, nullptr}, {{1, 8, 703, 0, 0}, {9, 16, 711, 0, 8}},
                  {{1, 8, 743, 1, 0}, {9, 20, 751, 1, 8}}, 739)
{
}

Frame24Layout::Frame24Layout(PanelLeds* device1, PanelLeds* device2, PanelLeds* device3)
    : BasicLayout({device1, device2, device3}, {{1, 8, 703, 0, 0}, {9, 16, 711, 0, 8}, {17, 24, 727, 1, -16}},
                  {{1, 8, 759, 1, 16}, {9, 16, 775, 2, -8}, {17, 24, 783, 2, 0}})
{
}

Frame32Plus8AudioLayout::Frame32Plus8AudioLayout(PanelLeds* device1, PanelLeds* device2, PanelLeds* device3)
    : BasicLayout({device1, device2, device3}, {{1, 32, 703, 0, 0}},
                  {{1, 32, 743, 1, 0}, {33, 40, 751, 2, -32}})
{
}

Frame48Layout::Frame48Layout(PanelLeds* device1, PanelLeds* device2, PanelLeds* device3)
    : BasicLayout({device1, device2, device3}, {{1, 32, 703, 0, 0}, {33, 48, 711, 1, -32}},
                  {{1, 16, 759, 1, 16}, {17, 48, 767, 2, -16}})
{
}

// Ids 1, 0 and any unknown id fall back to Frame8Layout; entries of devices that a frame does not
// take are ignored.
std::unique_ptr<FrontLayout> makeFrontLayout(int layoutId, const std::array<PanelLeds*, 3>& devices)
{
    switch (layoutId) {
    case 2:
        return std::make_unique<Frame16Layout>(devices[0]);
    case 3:
        return std::make_unique<Frame16Plus4AudioLayout>(devices[0], devices[1]);
    case 4:
        return std::make_unique<Frame24Layout>(devices[0], devices[1], devices[2]);
    case 5:
        return std::make_unique<Frame32Plus8AudioLayout>(devices[0], devices[1], devices[2]);
    case 6:
        return std::make_unique<Frame48Layout>(devices[0], devices[1], devices[2]);
    default:
        return std::make_unique<Frame8Layout>(devices[0]);
    }
}
