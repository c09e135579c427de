// The daemon as the debug protocol's board. Cards follow the frame: 0 the switching board's
// crosspoint chips, 1 the control unit, then one card per input port and per output port. The
// chips' and ports' register access arrives with their drivers; until then it answers nothing.
#include "app/Application.hpp"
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

const char* Application::getChipName(uint8_t, uint8_t)
{
    return nullptr;
}

uint8_t Application::readRegisters(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t*)
{
    return 0;
}

bool Application::writeRegisters(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t*)
{
    return false;
}
