/*
 * Test double for port muting: each source or destination mute request becomes one line in the
 * shared call journal, so a test can compare the mute calls, in order, against expected strings.
 */
#pragma once

#include <string>

#include "CallJournal.hpp"
#include "crosspoint/PortMuteInterface.hpp"

// Journals "mute source I2 on", "mute destination O1 off".
class RecordingPortMute : public PortMuteInterface {
public:
    explicit RecordingPortMute(CallJournal& journal) : journal_(journal) {}

    void muteSource(PortDirection direction, uint16_t number, bool on) override
    {
        add("source", direction, number, on);
    }
    void muteDestination(PortDirection direction, uint16_t number, bool on) override
    {
        add("destination", direction, number, on);
    }

private:
    void add(const char* role, PortDirection direction, uint16_t number, bool on)
    {
        // The whole entry is built before the journal is called, so each request appends exactly
        // one line.
        journal_.add(std::string("mute ") + role + " " + portDirectionLetter(direction) +
                     std::to_string(number) + (on ? " on" : " off"));
    }

    CallJournal& journal_;
};
