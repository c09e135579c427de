#pragma once

#include "hardware/ExpanderGpioBus.hpp"
#include "hardware/Max7314.hpp"

// A Max7314 as a GpioBus; it has no optional pin settings.
class Max7314GpioBus : public ExpanderGpioBus<Max7314> {
public:
    using ExpanderGpioBus<Max7314>::ExpanderGpioBus;
};
