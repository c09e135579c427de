#pragma once

#include <cstdint>

#include "String/String.hpp"
#include "nodes/PropertySnapshotList.hpp"
#include "nodes/StringList.hpp"
#include "protocols/qx3client/BoardCommand.hpp"

class AsyncBoardCommand;

// Told when an asynchronous command has completed.
class AsyncBoardCommandOwnerInterface {
public:
    virtual ~AsyncBoardCommandOwnerInterface() = default;
    // After onCommandCompleted, for commands with a non-zero tag.
    virtual void onTaggedCommandCompleted(AsyncBoardCommand* command) = 0;
    virtual void onCommandCompleted(AsyncBoardCommand* command) = 0;
};

// The parsed answer of an asynchronous command.
struct Qx3AnswerRecord {
    Qx3ClientCommandKind kind = 0;
    uint32_t tag = 0;
    Qx3ErrorCode result = Qx3Error::success;
    NameList childNames;
    PropertySnapshotList properties;
    MethodNameList methods;
    String methodName;
    String methodResult;
    String text;
    String propertyPath;
};

// A command whose answer is parsed on completion and reported to its owner.
class AsyncBoardCommand : public BoardCommand {
public:
    // The remote path is prefix followed by the command's path; prefix is copied.
    AsyncBoardCommand(AsyncBoardCommandOwnerInterface* owner, Qx3ResponseParser* parser,
                      Qx3CommandGenerator* generator, const String& prefix, uint16_t signature,
                      Qx3ClientCommandKind kind, const NodePath* path, const String& name,
                      const String& value);

    // Unless the result is 8 (no answer), parses the answer into the record; then the owner
    // hears of it and the command is done.
    void complete() override;
    bool isDone() const { return done_; }

    const String& getRemotePath() const { return remotePath_; }
    uint32_t getTag() const { return tag_; }
    void setTag(uint32_t tag) { tag_ = tag; }
    const Qx3AnswerRecord& getAnswer() const { return answer_; }

private:
    void parseAnswer();

    AsyncBoardCommandOwnerInterface* owner_;
    String remotePath_;
    uint32_t tag_ = 0;
    Qx3AnswerRecord answer_;
};
