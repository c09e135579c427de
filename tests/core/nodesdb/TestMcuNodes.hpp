/*
 * Fakes for tests of board-side nodes. TableNode serves a four-entry descriptor table and keeps
 * the values of Name and Level in its own members, passing other names on to Mcu::Node. A test can
 * therefore watch how a translator lists, reads, sets and calls, and how many gets it makes.
 * AudioSettingsFake records what AudioVolumeLogic sends to its callback, and reports fixed volume
 * and gain limits.
 */
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nodes/AudioVolumeLogic.hpp"
#include "nodes/McuNode.hpp"

// A board-side node over a small table: Name (text, read-only), Level (integer), Skipped
// (type 4, shown by nothing) and reset (method). Counts its gets; the name can be made long.
class TableNode : public Mcu::Node {
public:
    static constexpr McuPropertyDescriptor name{1, 2, "Name", "[text] Name of the product"};
    static constexpr McuPropertyDescriptor level{2, 1, "Level", "[int] Level"};
    static constexpr McuPropertyDescriptor skipped{4, 1, "Skipped", "[?] Not a kind"};
    static constexpr McuPropertyDescriptor reset{7, 3, "reset", "[text] Resets"};
    // The table's order is the order a translator shows the entries, and 4 is its length, used by
    // the lookups below.
    static constexpr const McuPropertyDescriptor* table[] = {&name, &level, &skipped, &reset};

    const char* getName() override { return "TABLE"; }
    const McuPropertyDescriptor* descriptorAt(uint16_t index) override
    {
        return Mcu::descriptorInTable(table, 4, index);
    }
    const McuPropertyDescriptor* findDescriptor(const char* wanted) override
    {
        return Mcu::findInTable(table, 4, wanted);
    }
    uint16_t descriptorCount() override { return 4; }

    // Counts every get, including those passed on to the base class.
    int32_t get(const char* wanted, void* value, uint32_t size) override
    {
        ++gets;
        if (std::strcmp(wanted, "Name") == 0 && size > 0) {
            // Copies at most size - 1 bytes and always terminates: with size 16 and a
            // 300-character text, it copies 15 characters and a NUL.
            const size_t n = std::min<size_t>(text.size(), size - 1);
            std::memcpy(value, text.data(), n);
            static_cast<char*>(value)[n] = '\0';
            return 0;
        }
        // Level needs room for the whole int32.
        if (std::strcmp(wanted, "Level") == 0 && size >= sizeof levelValue) {
            std::memcpy(value, &levelValue, sizeof levelValue);
            return 0;
        }
        return Mcu::Node::get(wanted, value, size);
    }

    int32_t set(const char* wanted, void* value, uint32_t size) override
    {
        if (std::strcmp(wanted, "Level") == 0) {
            int32_t requested = 0;
            // value holds a raw int32, and memcpy reads it without assuming alignment.
            std::memcpy(&requested, value, sizeof requested);
            if (requested < 0) {
                return 10; // a value the node cannot take
            }
            levelValue = requested;
            return 0;
        }
        if (std::strcmp(wanted, "reset") == 0) {
            // Answers in the whole area, without a terminator, when asked to.
            if (std::strcmp(static_cast<char*>(value), "flood") == 0) {
                // Every byte of the area becomes 'f', so the caller has to terminate the answer
                // itself.
                std::memset(value, 'f', size);
            } else {
                // Copies the argument, at most size bytes, before the same area is overwritten
                // with the answer, so snprintf never reads what it is writing.
                const std::string argument(static_cast<char*>(value),
                                           strnlen(static_cast<char*>(value), size));
                // "now" becomes "reset now", cut to the area's size.
                std::snprintf(static_cast<char*>(value), size, "reset %s", argument.c_str());
            }
            return 0;
        }
        return Mcu::Node::set(wanted, value, size);
    }

    // Tests replace this with a long text to check cutting.
    std::string text = "ZR2S";
    int32_t levelValue = 3;
    int gets = 0;
};

// The audio settings node's side of an analog audio port: its limits, and what it sends.
class AudioSettingsFake final : public AudioVolumeLogic::Callback {
public:
    // Keeps the last volume pair and counts the calls.
    void applyVolume(float leftdB, float rightdB) override
    {
        left = leftdB;
        right = rightdB;
        ++volumes;
    }
    void applyMute(bool on) override { muted = on ? 1 : 0; }
    void applyGain(float dB) override { gain = dB; }
    // Fixed limits: volume from -95.625 to 0 dB in 0.375 dB steps, gain from -12 to 35 dB.
    float minVolumedB() override { return -95.625f; }
    float maxVolumedB() override { return 0.0f; }
    float minGaindB() override { return -12.0f; }
    float maxGaindB() override { return 35.0f; }
    float volumeStepdB() override { return 0.375f; }

    // Left and right start at 1.0, above the 0 dB maximum, and muted starts at -1, so a test can
    // tell they were never set.
    float left = 1.0f;
    float right = 1.0f;
    float gain = 1.0f;
    int muted = -1;
    int volumes = 0;
};
