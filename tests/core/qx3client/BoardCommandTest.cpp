/*
 * Checks the board command classes. AsyncBoardCommand joins a prefix and a node path into its
 * remote path. When complete() is called it parses the response set on it into an answer record
 * chosen by command kind, then reports to its owner interface. SyncBoardCommand lets one thread
 * block in wait() until another thread completes it. The fixture keeps every command it makes in a
 * vector of unique pointers, so the raw pointers handed to each test stay valid until the fixture
 * is destroyed.
 */
#include "protocols/qx3client/BoardCommand.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "protocols/qx3client/AsyncBoardCommand.hpp"
#include "protocols/qx3client/Qx3CommandGenerator.hpp"
#include "protocols/qx3client/Qx3ResponseParser.hpp"

namespace {

// Records the order of the two owner callbacks, and whether the command already counted as done
// when the tagged callback ran.
class RecordingOwner : public AsyncBoardCommandOwnerInterface {
public:
    void onTaggedCommandCompleted(AsyncBoardCommand* command) override
    {
        calls.push_back("tagged");
        doneWhenTagged = command->isDone();
    }
    void onCommandCompleted(AsyncBoardCommand*) override { calls.push_back("completed"); }

    std::vector<std::string> calls;
    bool doneWhenTagged = false;
};

class AsyncBoardCommandTest : public ::testing::Test {
protected:
    // Every command made here shares the fixture's owner, parser, generator, prefix and node path
    // "/A"; only the kind number and the name differ.
    AsyncBoardCommand* make(Qx3ClientCommandKind kind, const char* name = "")
    {
        commands_.push_back(std::make_unique<AsyncBoardCommand>(&owner, &parser, &generator, prefix, 1, kind,
                                                                &path, name, ""));
        return commands_.back().get();
    }

    RecordingOwner owner;
    Qx3ResponseParser parser;
    Qx3CommandGenerator generator;
    String prefix{"/BOARD1"};
    NodePath path{"/A"};

private:
    std::vector<std::unique_ptr<AsyncBoardCommand>> commands_;
};

TEST_F(AsyncBoardCommandTest, RemotePathIsPrefixPlusPathAndThePrefixStaysAsGiven)
{
    // Building a second command from the same prefix string gives the same "/BOARD1/A" and leaves
    // the prefix as it was, so the remote path is not made by appending into the shared prefix.
    AsyncBoardCommand* first = make(1);
    AsyncBoardCommand* second = make(1);
    EXPECT_STREQ(first->getRemotePath().c_str(), "/BOARD1/A");
    EXPECT_STREQ(second->getRemotePath().c_str(), "/BOARD1/A");
    EXPECT_STREQ(prefix.c_str(), "/BOARD1");
}

// With result 8 set before complete(), the answer record stays empty (kind 0, no children) even
// though a child line was given. The command is still done, and the owner hears the general
// callback first and then the tagged one.
TEST_F(AsyncBoardCommandTest, TimedOutCommandHasAnEmptyRecordButIsReportedAndDone)
{
    AsyncBoardCommand* command = make(6);
    command->setTag(4);
    command->setResponse("n- /A/B\r\n");
    command->setResult(8);
    command->complete();
    EXPECT_TRUE(command->isDone());
    EXPECT_EQ(command->getAnswer().kind, 0u);
    EXPECT_EQ(command->getAnswer().childNames.count(), 0u);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"completed", "tagged"}));
    EXPECT_TRUE(owner.doneWhenTagged);
}

// Without setTag() only onCommandCompleted is called, and an "o-" line leaves the answer's result
// at 0.
TEST_F(AsyncBoardCommandTest, UntaggedCommandReachesOnlyTheGeneralOperation)
{
    AsyncBoardCommand* command = make(30);
    command->setResponse("o- /A\r\n");
    command->complete();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"completed"}));
    EXPECT_EQ(command->getAnswer().result, 0u);
}

TEST_F(AsyncBoardCommandTest, AnswerIsParsedByKind)
{
    // Kind 6 copies the tag into the record and sorts the three lines into one child name, one
    // property and one method.
    AsyncBoardCommand* getAll = make(6);
    getAll->setTag(9);
    getAll->setResponse("n- /A/B\r\npw /A.X=1\r\nm- /A:go\r\n");
    getAll->complete();
    const Qx3AnswerRecord& listing = getAll->getAnswer();
    EXPECT_EQ(listing.kind, 6u);
    EXPECT_EQ(listing.tag, 9u);
    EXPECT_EQ(listing.childNames.count(), 1u);
    EXPECT_EQ(listing.properties.count(), 1u);
    EXPECT_EQ(listing.methods.count(), 1u);

    // Of the "pv" line and the "pw" line, this kind keeps one entry in the property list.
    AsyncBoardCommand* query = make(7);
    query->setResponse("pv /A.V=/X\r\npw /A.X=1\r\n");
    query->complete();
    EXPECT_EQ(query->getAnswer().properties.count(), 1u);

    AsyncBoardCommand* property = make(3, "X");
    property->setResponse("pw /A.X=1\r\n");
    property->complete();
    EXPECT_STREQ(property->getAnswer().propertyPath.c_str(), "/A");

    AsyncBoardCommand* call = make(11, "go");
    call->setResponse("mO /A:go=done\r\n");
    call->complete();
    EXPECT_STREQ(call->getAnswer().methodName.c_str(), "go");
    EXPECT_STREQ(call->getAnswer().methodResult.c_str(), "done");

    // The %E004 code of the error line becomes result 4.
    AsyncBoardCommand* failed = make(10, "X");
    failed->setResponse("pE /A.X %E004: Invalid value\r\n");
    failed->complete();
    EXPECT_EQ(failed->getAnswer().result, 4u);
}

TEST(SyncBoardCommandTest, WaitReturnsOnceAnotherThreadCompletesIt)
{
    NodePath path("/A");
    // The owner and the generator are null because the command is only filled and completed here,
    // never sent.
    SyncBoardCommand command(nullptr, nullptr, 2, 1, &path, "", "");
    std::thread sender([&command] {
        command.setResponse("n- /A/B\r\n");
        command.complete();
    });
    // wait() is called before join(), so it has to return by itself once the sender thread calls
    // complete(). It returns true in that case.
    EXPECT_TRUE(command.wait());
    sender.join();
    EXPECT_EQ(command.getResponseLines().size(), 1u);
}

} // namespace
