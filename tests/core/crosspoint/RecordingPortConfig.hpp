#pragma once

#include <cstdio>
#include <deque>

#include "CallJournal.hpp"
#include "crosspoint/PortConfigInterface.hpp"

// The I/O side's record, reduced to the input it came from.
class PortConfig {
public:
    explicit PortConfig(uint16_t from) : input(from) {}
    uint16_t input;
};

// Answers input n with a configuration that names n; journals "prepare O1", "config O1 <- I3"
// and "config O1 <- none", and counts the reads.
class RecordingPortConfig : public PortConfigInterface {
public:
    explicit RecordingPortConfig(CallJournal& journal) : journal_(journal)
    {
        for (uint16_t input = 1; input <= 160; ++input) {
            configs_.emplace_back(input);
        }
    }

    const PortConfig& getPortConfig(PortDirection direction, uint16_t number) override
    {
        ++reads;
        if (direction != PortDirection::Input || number == 0 || number > configs_.size()) {
            return fallback_;
        }
        return configs_[number - 1];
    }
    void setPortConfig(PortDirection direction, uint16_t number, const PortConfig* config) override
    {
        char text[48];
        if (config != nullptr) {
            std::snprintf(text, sizeof(text), "config %c%u <- I%u", portDirectionLetter(direction), number,
                          config->input);
        } else {
            std::snprintf(text, sizeof(text), "config %c%u <- none", portDirectionLetter(direction), number);
        }
        journal_.add(text);
    }
    void prepareSwitch(PortDirection direction, uint16_t number) override
    {
        char text[32];
        std::snprintf(text, sizeof(text), "prepare %c%u", portDirectionLetter(direction), number);
        journal_.add(text);
    }

    int reads = 0;

private:
    CallJournal& journal_;
    std::deque<PortConfig> configs_;
    PortConfig fallback_{0};
};
