/*
 * Counts HDCP port-status notifications atomically, so tests can compare counts before and after.
 */
#pragma once

#include <atomic>

#include "crosspoint/HDCPManagerInterface.hpp"

class RecordingHdcpManager : public HDCPManagerInterface {
public:
    void onPortStatusChanged() override { ++calls; }
    std::atomic<int> calls{0};
};
