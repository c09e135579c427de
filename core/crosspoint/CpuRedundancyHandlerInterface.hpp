#pragma once

// The hook that receives every state-changing command the command processors execute and
// tells the crosspoint layers whether to drive the chips. The object in use is a plain
// instance: it forwards nothing and never suppresses switching.
class CpuRedundancyHandlerInterface {
public:
    virtual ~CpuRedundancyHandlerInterface() = default;
    virtual bool isSwitchingSuppressed() { return false; }
    // One QX3 request line ending in CR LF.
    virtual void forwardQx3Command(const char* line) { (void)line; }
    virtual void forwardQx2Command(const char* roomName, const char* command)
    {
        (void)roomName;
        (void)command;
    }
    virtual void forwardSisCommand(const char* roomName, const char* command)
    {
        (void)roomName;
        (void)command;
    }
};
