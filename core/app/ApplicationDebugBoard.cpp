// The daemon as the debug protocol's board. Cards follow the frame: 0 the switching board's
// crosspoint chips, 1 the control unit, then one card per input port and per output port. The
// ports' register access arrives with their boards; until then they answer nothing.
#include "app/Application.hpp"
#include "crosspoint/adapters/EzrCrosspoint.hpp"
#include "hardware/FrameDescriptor.hpp"

const char* Application::getBoardName()
{
    return "ZR2";
}

const char* Application::getCardName(uint8_t card)
{
    if (card == 0) {
        return "DI2-8r8-ADUR";
    }
    if (card == 1) {
        return "ZI2-ZIVI1";
    }
    const FrameDescriptor* frame = currentFrameDescriptor();
    if (frame == nullptr || card >= cardCount_) {
        return nullptr;
    }
    if (card < firstOutputCard_) {
        return frame->videoPortKind(static_cast<uint8_t>(card - 2), false) == 2 ? "ZR2-4DP1-IB-PORT"
                                                                                : "RU2-4RORO1-ZO-ZURA";
    }
    return frame->videoPortKind(static_cast<uint8_t>(card - firstOutputCard_), true) == 2
               ? "ZR2-4DP1-OB-PORT"
               : "ZR2-4HDMI1-OB-PORT";
}

namespace {

// The switching board's chips answer as card 0; the adapter checks the chip number itself.
constexpr uint8_t kCrosspointCard = 0;
constexpr uint8_t kCrosspointChips = 4;

} // namespace

EzrCrosspoint* Application::crosspointCard(uint8_t card, uint8_t chip) const
{
    return card == kCrosspointCard && chip < kCrosspointChips ? crosspointChips_.get() : nullptr;
}

const char* Application::getChipName(uint8_t card, uint8_t chip)
{
    EzrCrosspoint* chips = crosspointCard(card, chip);
    return chips != nullptr ? chips->getChipName(card, chip) : nullptr;
}

uint8_t Application::readRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                                   uint8_t* buffer)
{
    EzrCrosspoint* chips = crosspointCard(card, chip);
    return chips != nullptr ? chips->readRegisters(card, chip, address, reg, length, buffer) : 0;
}

bool Application::writeRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                                 const uint8_t* data)
{
    EzrCrosspoint* chips = crosspointCard(card, chip);
    return chips != nullptr && chips->writeRegisters(card, chip, address, reg, length, data);
}
