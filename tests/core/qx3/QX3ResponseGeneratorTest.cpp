// Error lines and their texts, and the lines of tree changes.
#include "protocols/qx3/QX3ResponseGenerator.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/ChangeEvent.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/qx3/Qx3CommandParser.hpp"
#include "protocols/qx3/Qx3Notification.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

namespace {

// Codes 0 to 12 have their own texts. Code 13, the first one past them, and the largest code both
// answer "Unknown error".
TEST(Qx3ErrorText, NamesEveryCode)
{
    const char* const texts[] = {"Unknown error",
                                 "Syntax error",
                                 "Not exists",
                                 "Already exists",
                                 "Invalid value",
                                 "Illegal parameter count",
                                 "Illegal operation",
                                 "Access denied",
                                 "Timeout",
                                 "Command too long",
                                 "Internal error",
                                 "Not implemented",
                                 "Node disabled or standby mode active",
                                 "Unknown error"};
    for (uint32_t code = 0; code < std::size(texts); ++code) {
        EXPECT_STREQ(qx3ErrorText(code), texts[code]) << code;
    }
    EXPECT_STREQ(qx3ErrorText(0xFFFFFFFFu), "Unknown error");
}

// An error recorded on a parsed request, answered on its own.
std::string errorAnswer(const char* line, Qx3ErrorCode code, uint32_t answerKind)
{
    // Parsing first fills the message's fields and cuts its text. The error is recorded
    // afterwards, as if execution had failed, with the answer kind that picks the form of the
    // error line.
    Qx3ProtocolMessage message(line, nullptr);
    Qx3CommandParser parser;
    parser.parse(&message);
    message.recordError(code, answerKind);
    QX3ResponseGenerator generator;
    generator.generate(&message);
    // The message is both a Command and a Response, so the qualified name picks the response text
    // that the generator wrote.
    return message.Response::getText();
}

TEST(QX3ResponseGenerator, ErrorLineFormPerAnswerKind)
{
    // Kinds 1 and 2 echo the request text after a leading -E. For kind 1 that text has lost its
    // ')' and line end, since the parser cut them.
    EXPECT_EQ(errorAnswer("CALL /A/B:m(1)\r\n", 5, 1), "-E CALL /A/B:m(1 %E005: Illegal parameter count\r\n")
        << "the request text as the parser left it";
    EXPECT_EQ(errorAnswer("SERVICE X\r\n", 2, 2), "-E SERVICE X %E002: Not exists\r\n");
    // Kinds 3, 4 and 5 start with nE, pE and mE and name the node, property or method path. The
    // method path loses its parentheses.
    EXPECT_EQ(errorAnswer("GET /A/B\r\n", 2, 3), "nE /A/B %E002: Not exists\r\n");
    EXPECT_EQ(errorAnswer("GET /A.B\r\n", 7, 4), "pE /A.B %E007: Access denied\r\n");
    EXPECT_EQ(errorAnswer("CALL /A:m()\r\n", 8, 5), "mE /A:m %E008: Timeout\r\n");
}

TEST(QX3ResponseGenerator, CodesOutsideTheTableShowTheirLowestByte)
{
    // Code 13 has no text of its own, but its number is still shown as it is.
    EXPECT_EQ(errorAnswer("GET /A\r\n", 13, 3), "nE /A %E013: Unknown error\r\n");
    // 0x123 is 291, and its lowest byte 0x23 is 35, so the line shows E035 with the fallback text.
    EXPECT_EQ(errorAnswer("GET /A\r\n", 0x123, 3), "nE /A %E035: Unknown error\r\n");
}

TEST(QX3ResponseGenerator, AnswerKindOutsideOneToFiveWritesNoErrorLine)
{
    // Kinds 0 and 6 produce no error line at all.
    EXPECT_EQ(errorAnswer("GET /A\r\n", 2, 0), "");
    EXPECT_EQ(errorAnswer("GET /A\r\n", 2, 6), "");
    // A signed request still gets its signature block: the four digits in braces, with the empty
    // answer between them.
    EXPECT_EQ(errorAnswer("00F1#GET /A\r\n", 2, 6), "{00F1\r\n}\r\n") << "only the signature block";
}

TEST(QX3ResponseGenerator, KeepsNothingBetweenRequests)
{
    // One generator serves both messages, as it would across one client's requests.
    QX3ResponseGenerator generator;
    Qx3CommandParser parser;
    Qx3ProtocolMessage first("GET /A\r\n", nullptr);
    parser.parse(&first);
    first.recordError(2, 3);
    generator.generate(&first);
    Qx3ProtocolMessage second("OPEN\r\n", nullptr);
    parser.parse(&second);
    generator.generate(&second);
    // The second request recorded no error, so nothing of the first one's error line reappears.
    EXPECT_STREQ(second.Response::getText(), "");
}

// The notification lines, formatted straight from change events.
class Qx3NotificationTest : public testing::Test {
protected:
    Qx3NotificationTest()
        : root_(std::make_shared<Qx3Node>("")), a_(std::make_shared<Qx3Node>("A")),
          text_(std::make_shared<PropertyText>("T", "", 2047)),
          ro_(std::make_shared<PropertyInteger>("RO", 3))
    {
        // Builds the tree / -> A, with a writable text property T and a read-only integer RO of
        // value 3. The add and remove lines report these as pw and pr.
        root_->addChild(a_);
        a_->addProperty(text_);
        ro_->setReadOnly(true);
        a_->addProperty(ro_);
    }

    static std::string format(const ChangeEvent& event)
    {
        ProtocolNotification notification("key");
        // The preloaded text shows whether formatting replaces the text;
        // OtherKindLeavesTheTextEmpty relies on this.
        notification.setText("stale");
        formatQx3Notification(event, notification);
        return notification.getText();
    }

    std::shared_ptr<Qx3Node> root_;
    std::shared_ptr<Qx3Node> a_;
    std::shared_ptr<PropertyText> text_;
    std::shared_ptr<PropertyInteger> ro_;
};

TEST_F(Qx3NotificationTest, ChangedValueIsEscapedButNotFiltered)
{
    // The value holds a pair of parentheses, a control byte, a two-byte UTF-8 character and CR LF.
    text_->setFromString("x(\x01)\xC3\xA9\r\n", 100);
    // Parentheses get a backslash, and CR LF become two-character escapes, while the control byte
    // and the UTF-8 bytes pass unchanged. Only the final CR LF is a real line end.
    EXPECT_EQ(format(ChangeEvent(ChangeKind::Changed, a_.get(), text_.get())),
              "CHG /A.T=x\\(\x01\\)\xC3\xA9\\r\\n\r\n");
}

TEST_F(Qx3NotificationTest, AddedAndRemovedPropertiesAndNodes)
{
    EXPECT_EQ(format(ChangeEvent(ChangeKind::Added, a_.get(), ro_.get())), "NEW pr /A.RO=3\r\n");
    text_->setFromString("v", 1);
    EXPECT_EQ(format(ChangeEvent(ChangeKind::Added, a_.get(), text_.get())), "NEW pw /A.T=v\r\n");
    EXPECT_EQ(format(ChangeEvent(ChangeKind::Removed, a_.get(), text_.get())), "DEL pw /A.T\r\n");
    EXPECT_EQ(format(ChangeEvent(ChangeKind::Removed, a_.get(), ro_.get())), "DEL pr /A.RO\r\n");
    // A null property turns the event into a node line, with no access letters and no value.
    EXPECT_EQ(format(ChangeEvent(ChangeKind::Added, a_.get(), nullptr)), "NEW /A\r\n");
    EXPECT_EQ(format(ChangeEvent(ChangeKind::Removed, a_.get(), nullptr)), "DEL /A\r\n");
}

TEST_F(Qx3NotificationTest, OtherKindLeavesTheTextEmpty)
{
    // Kind 9 is none of the three kinds formatted above, and the stale text is still cleared.
    EXPECT_EQ(format(ChangeEvent(static_cast<ChangeKind>(9), a_.get(), text_.get())), "");
}

// An unbounded string reads as up to 8191 characters; all of them escaped still fit.
TEST_F(Qx3NotificationTest, LongestValueIsEscapedWhole)
{
    // 9000 characters, more than the 8191 that the unbounded string is read as.
    auto unbounded = std::make_shared<PropertyString>("S", std::string(9000, '}').c_str());
    a_->addProperty(unbounded);
    std::string expected = "CHG /A.S=";
    // Each '}' escapes to two characters, so the value part is 16382 characters long.
    for (size_t i = 0; i < 8191; ++i) {
        expected += "\\}";
    }
    EXPECT_EQ(format(ChangeEvent(ChangeKind::Changed, a_.get(), unbounded.get())), expected + "\r\n");
}

} // namespace
