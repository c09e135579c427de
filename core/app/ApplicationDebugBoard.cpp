// The daemon as the debug protocol's board. Cards follow the frame: 0 the switching board's
// crosspoint chips, 1 the control unit, then one card per input port and per output port,
// whose chips the port's board reaches.
#include "app/Application.hpp"
#include "boardlink/BoardPortChannels.hpp"
#include "boardlink/BoardPortLookupInterface.hpp"
#include "boardlink/PbDebugProtocolCard.hpp"
#include "crosspoint/adapters/EzrCrosspoint.hpp"
#include "hardware/FrameDescriptor.hpp"

const char* Application::getBoardName()
{
    return "ZR2";
}

// Cards 0 and 1 have fixed names whatever the frame. Port cards are numbered from 2: with
// firstOutputCard_ 10 and cardCount_ 18, card 5 is input 3 and card 12 is output 2. Returns null
// when there is no frame or the card is past the count. A video port kind of 2 picks the first
// name of each pair.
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
// Card 0 with chip 4 or higher falls through to portCard. That returns null for card 0, so such a
// request finds no chip.
constexpr uint8_t kCrosspointChips = 4;

} // namespace

// Also null before initPhysicalCrosspoints has made the adapter.
EzrCrosspoint* Application::crosspointCard(uint8_t card, uint8_t chip) const
{
    return card == kCrosspointCard && chip < kCrosspointChips ? crosspointChips_.get() : nullptr;
}

// Null for cards 0 and 1, for cards past the count, and before portLookup_ is set. The index is
// relative to its direction: card 12 with firstOutputCard_ 10 asks for output 2.
BoardPortChannels* Application::portChannels(uint8_t card) const
{
    if (card < 2 || card >= cardCount_ || portLookup_ == nullptr) {
        return nullptr;
    }
    const bool isOutput = card >= firstOutputCard_;
    return portLookup_->findPortChannels(isOutput,
                                         static_cast<uint32_t>(card - (isOutput ? firstOutputCard_ : 2)));
}

DebugProtocolCard* Application::portCard(uint8_t card) const
{
    BoardPortChannels* port = portChannels(card);
    return port != nullptr ? &port->debugCard() : nullptr;
}

void Application::closePortCards()
{
    // Closed, a card fails every request at once, also one a command already holds.
    for (uint8_t card = 2; card < cardCount_; ++card) {
        // Port cards whose port cannot be found are skipped.
        if (BoardPortChannels* port = portChannels(card)) {
            port->debugCard().close();
        }
    }
}

// The crosspoint adapter is tried first, then the port's card; if neither answers, the result is
// null.
const char* Application::getChipName(uint8_t card, uint8_t chip)
{
    if (EzrCrosspoint* chips = crosspointCard(card, chip)) {
        return chips->getChipName(card, chip);
    }
    DebugProtocolCard* port = portCard(card);
    return port != nullptr ? port->getChipName(card, chip) : nullptr;
}

// Returns 0 when neither the adapter nor a port card handles the card.
uint8_t Application::readRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                                   uint8_t* buffer)
{
    if (EzrCrosspoint* chips = crosspointCard(card, chip)) {
        return chips->readRegisters(card, chip, address, reg, length, buffer);
    }
    DebugProtocolCard* port = portCard(card);
    return port != nullptr ? port->readRegisters(card, chip, address, reg, length, buffer) : 0;
}

// Returns false when neither the adapter nor a port card handles the card.
bool Application::writeRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                                 const uint8_t* data)
{
    if (EzrCrosspoint* chips = crosspointCard(card, chip)) {
        return chips->writeRegisters(card, chip, address, reg, length, data);
    }
    DebugProtocolCard* port = portCard(card);
    return port != nullptr && port->writeRegisters(card, chip, address, reg, length, data);
}
