#pragma once

#include <cstdint>
#include <vector>

#include "Lock/Event.hpp"
#include "String/String.hpp"
#include "nodes/Qx3ErrorCode.hpp"
#include "protocols/qx3client/Qx3ClientCommand.hpp"

class Qx3CommandGenerator;
class Qx3ResponseParser;

// One request to another QX3 device and its answer. The sender sets the result (0 when the
// answer arrived, 8 on time-out), hands over the answer text and then calls complete().
class BoardCommand : public Qx3ClientCommand {
public:
    static constexpr uint8_t defaultTimeoutSeconds = 5;

    // parser and generator are not owned.
    BoardCommand(Qx3ResponseParser* parser, Qx3CommandGenerator* generator, uint16_t signature,
                 Qx3ClientCommandKind kind, const NodePath* path, const String& name, const String& value);
    ~BoardCommand() override = default;

    // The answer block's text: split at LF, each line losing its CR.
    virtual void setResponse(const String& text);
    virtual void complete() = 0;

    // "SSSS#" and the request line with its CR LF; empty when the command cannot be sent.
    const String& getRequestText() const { return requestText_; }
    Qx3ErrorCode getResult() const { return result_; }
    void setResult(Qx3ErrorCode result) { result_ = result; }
    const std::vector<String>& getResponseLines() const { return responseLines_; }
    uint8_t getTimeoutSeconds() const { return timeoutSeconds_; }

    void touch();
    // Now minus the last activity above the time-out.
    bool isIdleTooLong() const;
    // Made more than 10 seconds ago.
    bool isOld() const;

protected:
    Qx3ResponseParser* parser_;
    Qx3CommandGenerator* generator_;
    uint32_t created_;
    uint32_t lastActivity_ = 0;
    uint8_t timeoutSeconds_ = defaultTimeoutSeconds;
    bool done_ = false;
    String requestText_;
    std::vector<String> responseLines_;
    Qx3ErrorCode result_ = Qx3Error::success;
};

// A command whose asker blocks in wait() until the sender completes it.
class SyncBoardCommand : public BoardCommand {
public:
    SyncBoardCommand(Qx3ResponseParser* parser, Qx3CommandGenerator* generator, uint16_t signature,
                     Qx3ClientCommandKind kind, const NodePath* path, const String& name,
                     const String& value);

    void complete() override;
    // True when completed, false after the time-out (5 s).
    bool wait();

private:
    static constexpr uint32_t completedFlag = 1;
    Event event_;
};
