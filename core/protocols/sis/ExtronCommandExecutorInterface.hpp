#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"
#include "String/String.hpp"

class ExtronProtocolMessage;
class Log;
class RoomNameNode;

// Executes SIS-compatible commands on one room. One process-wide instance; room and message are
// set before every operation under its mutex, held for a whole request.
class ExtronCommandExecutorInterface {
public:
    ExtronCommandExecutorInterface() = default;
    virtual ~ExtronCommandExecutorInterface() = default;
    ExtronCommandExecutorInterface(const ExtronCommandExecutorInterface&) = delete;
    ExtronCommandExecutorInterface& operator=(const ExtronCommandExecutorInterface&) = delete;

    virtual void information(String& out);
    virtual void partNumber(String& out);
    virtual void version(String& out);
    virtual void currentProtocol(String& out);
    virtual void selectProtocol(String& out);
    virtual void muteStatus(String& out);
    virtual void outputStatus(int output, char letter, String& out);
    virtual int tie(int input, int output);
    virtual int tieAll(int input);
    virtual uint32_t mute(int output, bool on);

    void setRoom(RoomNameNode* room) { room_ = room; }
    void setMessage(ExtronProtocolMessage* message) { message_ = message; }
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

    static void setInstance(ExtronCommandExecutorInterface* executor);
    static ExtronCommandExecutorInterface* getInstance();
    // Null (the start) means the core log.
    static void setLog(Log* log);
    static Log* getLog();

private:
    bool validInput(int input);
    bool validOutput(int output);

    RoomNameNode* room_ = nullptr;
    ExtronProtocolMessage* message_ = nullptr;
    Mutex mutex_;
};
