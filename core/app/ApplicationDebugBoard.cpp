// The daemon as the debug protocol's board. Only the fixed cards exist so far: the port cards
// arrive with the I/O boards and the chips with the crosspoint adapter, so every register
// access answers nothing.
#include "app/Application.hpp"

const char* Application::getBoardName()
{
    return "ZR2";
}

const char* Application::getCardName(uint8_t card)
{
    switch (card) {
    case 0:
        return "DI2-8r8-ADUR";
    case 1:
        return "ZI2-ZIVI1";
    default:
        return nullptr;
    }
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
