#pragma once

#include "hardware/health/EzrBuzzer.hpp"
#include "protocols/clients/SerialProtocolClient.hpp"

// A change of the serial port's settings, made by a client after the boot, is confirmed with
// the buzzer's short beep.
class EzrSerialProtocolClientChangeCallback : public SerialProtocolClient::ChangeCallback {
public:
    void onBaudRateChanged(int32_t, int) override { beep(); }
    void onProtocolChanged(ProtocolType) override { beep(); }

private:
    static void beep()
    {
        if (EzrBuzzer* buzzer = EzrBuzzer::instance()) {
            buzzer->playShortBeep();
        }
    }
};
