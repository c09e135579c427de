#pragma once

#include <cstdint>

#include "hardware/ExpanderGpioBus.hpp"
#include "hardware/Pca9673.hpp"

// A Pca9673 as a GpioBus. Its pins are quasi-bidirectional, so mode 1 is the one pin mode
// it has: accepted without traffic, any other mode answers NotSupported.
class Pca9673GpioBus : public ExpanderGpioBus<Pca9673> {
public:
    static constexpr uint32_t QuasiBidirectional = 1;

    using ExpanderGpioBus<Pca9673>::ExpanderGpioBus;

    ErrorCode setPinMode(uint8_t pin, uint32_t mode) override;
    ErrorCode setPinsMode(uint32_t mask, uint32_t mode) override;
};
