/*
 * Fixture that sets the process-wide PhysicalCrosspointManager up with an 8x8 VIDEO layer and one
 * MEDIA room over it, routing manager log lines to a RecordingLog and room refreshes to a
 * RecordingXpNode. Tests drive the room through command(), which turns a verb and argument into
 * the matching LogicalCrosspoint call, and read state back as status texts. TearDown removes every
 * layer and restores logger, port counts and notifyImmediately, so each test starts from the same
 * process-wide state.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RecordingLog.hpp"
#include "RecordingXpNode.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

// A logical crosspoint without a room around it, over the process-wide manager's layers of an
// 8x8 frame: the VIDEO layer with every input and output assigned, as the router room has it.
// Everything process-wide it touches is put back afterwards.
class RoomHarness : public ::testing::Test {
protected:
    static constexpr const char* kInputs = "I1;I2;I3;I4;I5;I6;I7;I8;";
    static constexpr const char* kOutputs = "O1;O2;O3;O4;O5;O6;O7;O8;";

    void SetUp() override
    {
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        manager.setLogger(&log);
        manager.setPortCounts(8, 8);
        manager.createLayer(LayerType_video);
        room = makeRoom(LayerType_video, kInputs, kOutputs);
        // Clearing after makeRoom drops whatever construction and list loading sent, so tests see
        // only the refreshes their own steps cause.
        xp.clear();
    }

    void TearDown() override
    {
        // The room goes first: it holds a pointer to the VIDEO layer destroyed below.
        room.reset();
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        // Every layer type is destroyed, including those makeRoom created for other types, since
        // the manager outlives each test.
        for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
            manager.destroyLayer(static_cast<LayerType>(type));
        }
        manager.setPortCounts(0, 0);
        manager.setLogger(nullptr);
        // Tests may clear this static flag; restoring it keeps later tests from inheriting the
        // change.
        PhysicalCrosspoint::notifyImmediately = true;
    }

    // A room on a layer the manager has (created here when missing), with its lists loaded.
    std::unique_ptr<LogicalCrosspoint> makeRoom(LayerType type, const char* inputs, const char* outputs,
                                                const char* vcps = nullptr)
    {
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        // Creating only when missing lets another room share the fixture's VIDEO layer instead of
        // replacing it.
        if (manager.getLayer(type) == nullptr) {
            manager.createLayer(type);
        }
        auto made = std::make_unique<LogicalCrosspoint>("MEDIA", manager.getLayer(type));
        made->setPropertyUpdateInterface(&xp);
        // Zero means the list loaded; on failure the list text is printed with the test failure
        // and the room is still returned.
        EXPECT_EQ(0u, made->loadAssignList(PortDirection::Input, inputs)) << inputs;
        EXPECT_EQ(0u, made->loadAssignList(PortDirection::Output, outputs)) << outputs;
        if (vcps != nullptr) {
            EXPECT_EQ(0u, made->loadAssignList(PortDirection::Vcp, vcps)) << vcps;
        }
        return made;
    }

    static PhysicalCrosspoint* physical(LayerType type = LayerType_video)
    {
        return PhysicalCrosspointManager::instance().getPhysicalCrosspoint(type);
    }
    static PhysicalPort* in(uint16_t number) { return physical()->getPort(PortDirection::Input, number, 0); }
    static PhysicalPort* out(uint16_t number)
    {
        return physical()->getPort(PortDirection::Output, number, 0);
    }

    // "verb text" as the XP methods name the commands; "preset" and "salvo" take
    // "sources|destinations".
    static Qx3ErrorCode command(LogicalCrosspoint& target, const std::string& line)
    {
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        // Without a space the whole line is the verb and the argument is empty; "switch I1:O2"
        // gives verb "switch" and argument "I1:O2".
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        const String text(argument.c_str());
        if (verb == "preset" || verb == "salvo") {
            const size_t bar = argument.find('|');
            const String sources(argument.substr(0, bar).c_str());
            // Without a bar every name goes to sources and destinations stay empty; "I1;I2|O1;O2"
            // splits into "I1;I2" and "O1;O2".
            const String destinations(bar == std::string::npos ? "" : argument.substr(bar + 1).c_str());
            return verb == "preset" ? target.applyPreset(sources, destinations, true)
                                    : target.applySalvo(sources, destinations);
        }
        if (verb == "switch") {
            return target.xpSwitch(text);
        }
        if (verb == "switchAll") {
            return target.switchAll(text);
        }
        if (verb == "switchMulti") {
            return target.switchMulti(text, true);
        }
        if (verb == "connect") {
            return target.connect(text);
        }
        // Each verb is tried plain with on true, then with "un" and on false, so
        // "unmuteDestination O2" reaches muteDestination(text, false).
        for (const bool on : {true, false}) {
            const std::string prefix = on ? "" : "un";
            if (verb == prefix + "muteSource") {
                return target.muteSource(text, on);
            }
            if (verb == prefix + "muteDestination") {
                return target.muteDestination(text, on);
            }
            if (verb == prefix + "lockSource") {
                return target.lockSource(text, on);
            }
            if (verb == prefix + "lockDestination") {
                return target.lockDestination(text, on);
            }
        }
        ADD_FAILURE() << "no command " << verb;
        // An unknown verb records a non-fatal failure and returns 99, which also fails any
        // caller's ASSERT_EQ(0u, ...).
        return 99;
    }
    Qx3ErrorCode command(const std::string& line) { return command(*room, line); }

    // The texts of the XP node's status properties.
    static std::string connections(const LogicalCrosspoint& target)
    {
        // Starts empty, so the result is only what the getter writes.
        String text;
        target.getDestinationConnectionStatus(text);
        return text.c_str();
    }
    std::string connections() const { return connections(*room); }
    std::string portStatus(PortRole role) const
    {
        String text;
        room->getPortStatus(role, text);
        return text.c_str();
    }

    RecordingLog log;
    RecordingXpNode xp;
    std::unique_ptr<LogicalCrosspoint> room;
};
