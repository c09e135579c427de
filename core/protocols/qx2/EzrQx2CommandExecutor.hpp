#pragma once

#include "protocols/dispatch/ControlInterface.hpp"
#include "protocols/qx2/Qx2CommandExecutorInterface.hpp"

// The device's own QX2 answers: identity, versions, size and slots from the identity record and
// the selected frame; fixed texts for protocol, status and error list.
class EzrQx2CommandExecutor : public Qx2CommandExecutorInterface {
public:
    void identity(String& out) override;
    void serialNumber(String& out) override;
    void firmwareVersion(String& out) override;
    void buildTime(String& out) override;
    void currentProtocol(String& out) override;
    void selectProtocol(String& out) override;
    void size(String& out) override;
    void maxSlots(String& out) override;
    void slotList(String& out) override;
    void cpuFirmwareVersion(String& out) override;
    void status(String& out) override;
    void errorList(String& out) override;
};

// Every QX2 client controls the router room.
class EzrQx2ControlInterface : public ControlInterface {
public:
    String getRoomName(ProtocolClient* client) override;
};
