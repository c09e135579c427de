#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CallJournal.hpp"
#include "FakeCrosspointHardware.hpp"
#include "RecordingHdcpManager.hpp"
#include "RecordingLog.hpp"
#include "RecordingPortConfig.hpp"
#include "RecordingPortMute.hpp"
#include "RecordingSleep.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/VideoLayer.hpp"

// An 8x8 VIDEO crosspoint with recording chips, I/O side and sleep, all journalling into one
// list. The process-wide pieces it touches (the port configuration pointer, the manager's log)
// are put back afterwards.
class VideoCrosspointTest : public ::testing::Test {
protected:
    using Op = PhysicalCrosspointOperation;

    void SetUp() override
    {
        PhysicalCrosspointManager::instance().setLogger(&log);
        auto layer = std::make_unique<VideoLayer>(nullptr, &hdcp);
        video = layer.get();
        video->setHardware(&hardware);
        video->setSwitchWaitTimeGetter(&delay);
        video->setSleepFunction(recordingSleep(journal));
        VideoLayer::portConfigInterface = &portConfig;
        crosspoint = std::make_unique<PhysicalCrosspoint>(std::move(layer), 8, 8);
    }

    void TearDown() override
    {
        VideoLayer::portConfigInterface = nullptr;
        PhysicalCrosspointManager::instance().setLogger(nullptr);
        PhysicalCrosspoint::notifyImmediately = true;
    }

    PhysicalPort* in(uint16_t number) { return crosspoint->getPort(PortDirection::Input, number, 0); }
    PhysicalPort* out(uint16_t number) { return crosspoint->getPort(PortDirection::Output, number, 0); }

    // Runs one batch and answers its result, the journal of the batch and nothing else.
    Qx3ErrorCode run(PhysicalCrosspointOperationList operations)
    {
        last = std::move(operations);
        return crosspoint->execute(last);
    }

    // Connects without looking at the journal of the set-up.
    void connect(uint16_t input, uint16_t output)
    {
        ASSERT_EQ(0u, run({{Op::Connect, in(input), out(output)}}));
        journal.clear();
    }

    std::vector<std::string> sourcesOf(uint16_t output)
    {
        std::vector<std::string> names;
        for (const PhysicalPort* port : crosspoint->getSourcesOf(out(output))) {
            names.emplace_back(port->getName());
        }
        return names;
    }

    std::vector<Qx3ErrorCode> results() const
    {
        std::vector<Qx3ErrorCode> codes;
        for (const Op& operation : last) {
            codes.push_back(operation.result);
        }
        return codes;
    }

    CallJournal journal;
    FakeCrosspointHardware hardware{journal, 8, 8};
    RecordingPortConfig portConfig{journal};
    RecordingPortMute portMute{journal};
    RecordingHdcpManager hdcp;
    FixedSwitchDelay delay;
    RecordingLog log;
    VideoLayer* video = nullptr;
    std::unique_ptr<PhysicalCrosspoint> crosspoint;
    PhysicalCrosspointOperationList last;
};

using Journal = std::vector<std::string>;
