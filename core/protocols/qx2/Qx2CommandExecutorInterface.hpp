#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"
#include "String/String.hpp"

class Log;
class Qx2ProtocolMessage;
class RoomNameNode;

// Executes QX2 commands on one room's crosspoints. One process-wide instance; its room and
// message are set before every operation under its mutex, which a request holds throughout.
// The device-specific answers are the product class's.
class Qx2CommandExecutorInterface {
public:
    Qx2CommandExecutorInterface() = default;
    virtual ~Qx2CommandExecutorInterface() = default;
    Qx2CommandExecutorInterface(const Qx2CommandExecutorInterface&) = delete;
    Qx2CommandExecutorInterface& operator=(const Qx2CommandExecutorInterface&) = delete;

    virtual void identity(String& out) = 0;
    virtual void serialNumber(String& out) = 0;
    virtual void firmwareVersion(String& out) = 0;
    virtual void buildTime(String& out) = 0;
    virtual void currentProtocol(String& out) = 0;
    virtual void selectProtocol(String& out) = 0;
    virtual void size(String& out) = 0;
    virtual void maxSlots(String& out) = 0;
    virtual void slotList(String& out) = 0;
    virtual void cpuFirmwareVersion(String& out) = 0;
    virtual void status(String& out) = 0;
    virtual void errorList(String& out) = 0;
    virtual void timeInfo(String& out, char letter);
    virtual void listConnections(const String& argument);
    virtual void listMutes(const String& argument);
    virtual void portStatus(String& out);
    virtual void connectionStatus(String& out, int output, int layer);
    virtual void muteStatus(String& out, int layer);
    virtual uint8_t switchPorts(int input, int output, uint16_t layerMask);
    virtual uint8_t switchToAll(int input, uint16_t layerMask, char letter);
    virtual uint8_t lockOutput(int output, bool on, uint16_t layerMask);
    virtual uint8_t muteOutput(int output, bool on, uint16_t layerMask);
    virtual uint8_t recallPreset(const String& name);

    void setRoom(RoomNameNode* room) { room_ = room; }
    void setMessage(Qx2ProtocolMessage* message) { message_ = message; }
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

    // The registered executor (not owned); null until the boot makes one.
    static void setInstance(Qx2CommandExecutorInterface* executor);
    static Qx2CommandExecutorInterface* getInstance();
    // Where QX2 logs; null (the start) means the core log.
    static void setLog(Log* log);
    static Log* getLog();

protected:
    RoomNameNode* getRoom() const { return room_; }
    Qx2ProtocolMessage* getMessage() const { return message_; }

private:
    bool isSelected(int layer, uint16_t layerMask) const;
    uint16_t maxSources(uint16_t layerMask) const;
    uint16_t maxDestinations(uint16_t layerMask) const;
    void setError(const char* text);
    // Logs a command that selects no layer the room has: it answers as if it had worked.
    void reportNothingSelected(const char* what, uint16_t layerMask) const;

    RoomNameNode* room_ = nullptr;
    Qx2ProtocolMessage* message_ = nullptr;
    Mutex mutex_;
};
