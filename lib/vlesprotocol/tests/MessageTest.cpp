// The JSON message classes: the exact text each sends, how received texts are read.
#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/MessageFactory.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/ServiceShutdownMessage.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <functional>
#include <memory>
#include <optional>

using namespace VELTRA::CommunicationProtocol;
using namespace VELTRA::CommunicationProtocol::RealTimeProtection;

namespace {

// One expected text. `make` builds the message when the case runs and returns it as the base
// class, so a single table covers the different message classes.
struct SerializeCase {
    const char* name;
    std::function<std::shared_ptr<Message>()> make;
    std::string expected;
};

// Compares whole strings, not parsed values, so member order, spacing and escaping are all part of
// what is checked.
TEST(ControlMessages, EachMessageSerialisesToItsExactText)
{
    const SerializeCase cases[] = {
        {"no exclusions", [] { auto m = std::make_shared<ExcludePathMessage>(); m->ExcludePaths({}); return m; },
         R"({"ExcludePath":[]})"},
        {"exclusions sorted, duplicates merged",
         [] {
             auto m = std::make_shared<ExcludePathMessage>();
             // The std::set argument has already merged the second "/dev" and sorted the rest
             // before the message sees them.
             m->ExcludePaths({"/private/var/db", "/dev", "/dev"});
             return m;
         },
         R"({"ExcludePath":["/dev","/private/var/db"]})"},
        // A path that is no UTF-8: the shown forms for a reader that knows no better, every
        // path's bytes in Base64 beside them, in the same order.
        {"exclusions as bytes",
         [] {
             auto m = std::make_shared<ExcludePathMessage>();
             // "/a\xff" sorts before "/dev". Because of it "/dev" is encoded as well, to
             // "L2Rldg==", though it is plain text. The doubled backslash in the expected text is
             // JSON's escape for the single one in the shown form.
             m->ExcludePaths({"/dev", "/a\xff"});
             return m;
         },
         R"({"ExcludePath":["/a\\xff","/dev"],"ExcludePathBase64":["L2H/","L2Rldg=="]})"},
        {"enable", [] { auto m = std::make_shared<ChangeStatus>(); m->Enabled(true); return m; }, R"({"Enabled":true})"},
        {"disable", [] { auto m = std::make_shared<ChangeStatus>(); m->Enabled(false); return m; },
         R"({"Enabled":false})"},
        {"status", [] { auto m = std::make_shared<CurrentStatus>(); m->Status(CurrentStatus::RUNNING); return m; },
         R"({"Status":3})"},
        {"report members in key order",
         [] {
             auto m = std::make_shared<ReportMessage>();
             // Set in a different order from the expected text: the object sorts its members by
             // key.
             m->UserID(501);
             m->ReportResponse("INFECTED\tEngineA : /Users/a/x.zip : EICAR");
             m->FileName("/Users/a/x.zip");
             return m;
         },
         R"({"FileName":"/Users/a/x.zip","ReportResponse":"INFECTED\tEngineA : /Users/a/x.zip : EICAR","UserID":501})"},
        {"shutdown", [] { return std::make_shared<ServiceShutdownMessage>(); }, "{}"},
        {"clear cache", [] { return std::make_shared<ClearCacheMessage>(); }, "{}"},
        // Quote, backslash and control characters are escaped; the solidus and bytes
        // beyond ASCII travel unchanged.
        {"escaping",
         [] {
             auto m = std::make_shared<ReportMessage>();
             // Eleven bytes, among them a quote, a backslash, the control character 1 and a
             // newline. \xc3\xa9 is one valid UTF-8 character, so no Base64 member appears.
             m->FileName(std::string("/a\"b\\c\x01/\xc3\xa9\n", 11));
             m->ReportResponse("");
             m->UserID(0);
             return m;
         },
         "{\"FileName\":\"/a\\\"b\\\\c\\u0001/\xc3\xa9\\n\",\"ReportResponse\":\"\",\"UserID\":0}"},
        // A name that is no UTF-8: its shown form for a reader that knows no better, its
        // bytes in Base64 beside it (the answer names the file too).
        {"bytes",
         [] {
             auto m = std::make_shared<ReportMessage>();
             m->FileName("/a\xff");
             // The shown form writes the tab as a backslash and a t, which JSON doubles to \\t; an
             // answer that is UTF-8 keeps the real tab, written \t. In the Base64 the nine bytes
             // up to the tab fill twelve characters, so the path's own "L2H/" follows unchanged.
             m->ReportResponse("INFECTED\t/a\xff");
             m->UserID(2);
             return m;
         },
         R"({"FileName":"/a\\xff","FileNameBase64":"L2H/","ReportResponse":"INFECTED\\t/a\\xff",)"
         R"("ReportResponseBase64":"SU5GRUNURUQJL2H/","UserID":2})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.make()->Serialize(), c.expected) << c.name;
}

// Sends each name through the text and back, alone and inside the answer, and expects the same
// bytes whether or not they are UTF-8.
TEST(ControlMessages, AReportCarriesAnyFileNameByteForByte)
{
    std::string every;
    // Starts at 1 because a zero byte cannot occur in a file name.
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    // \xc0\xaf is an overlong form of '/', which is not valid UTF-8. The 5000 bytes encode to 6668
    // Base64 characters, long enough to show whether line breaks from the encoder are removed.
    for (const std::string& name : {std::string("/plain"), std::string("/bad\xff\xfe.com"), std::string("/tab\there"),
                                    std::string("/\xc0\xaf"), every, std::string(5000, '\x80')}) {
        ReportMessage sent;
        sent.FileName(name);
        sent.ReportResponse("INFECTED\tEngineA : " + name + " : EICAR");
        sent.UserID(7);
        ReportMessage received;
        ASSERT_TRUE(received.Deserialize(sent.Serialize())) << sent.Serialize();
        EXPECT_EQ(received.FileName(), name);
        EXPECT_EQ(received.ReportResponse(), "INFECTED\tEngineA : " + name + " : EICAR");
    }
    // A name set again as text drops the bytes set before.
    ReportMessage message;
    message.FileName("/a\xff");
    // The second call has to remove "FileNameBase64"; if it stayed, the text below would differ
    // and the getter would return the old name.
    message.FileName("/a");
    message.ReportResponse("x");
    message.UserID(1);
    EXPECT_EQ(message.Serialize(), R"({"FileName":"/a","ReportResponse":"x","UserID":1})");
}

TEST(ControlMessages, ExclusionPathsTravelByteForByte)
{
    std::string every;
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    // A set of plain text, a mixed one, one with hard cases and an empty one. "/a\\xff" is
    // ordinary text that looks like a shown form; it must come back with its backslash and not as
    // the byte ff.
    const std::set<std::set<std::string>> sets{{"/plain", "/tab\there"},
                                               {"/plain", "/bad\xff\xfe"},
                                               {every, std::string(4096, '\x80'), "/\xc0\xaf", "/a\\xff"},
                                               {}};
    for (const auto& paths : sets) {
        ExcludePathMessage sent;
        sent.ExcludePaths(paths);
        ExcludePathMessage received;
        ASSERT_TRUE(received.Deserialize(sent.Serialize())) << sent.Serialize();
        EXPECT_EQ(received.ExcludePaths(), paths);
    }
    // Paths set again as text drop the bytes set before.
    ExcludePathMessage message;
    message.ExcludePaths({"/a\xff"});
    message.ExcludePaths({"/a"});
    EXPECT_EQ(message.Serialize(), R"({"ExcludePath":["/a"]})");

    // What an older sender wrote, and a Base64 member that is none.
    const struct {
        // A body as it might be received, with the paths it must give; without paths, reading must
        // throw.
        const char* body;
        // In the second body the Base64 array has two entries and the plain one has one: the
        // Base64 array decides, and "" stands for an empty path. The unreadable ones hold a text
        // of three characters, a number among the texts, and a string in place of the array.
        std::optional<std::set<std::string>> paths; // none: unreadable
    } bodies[] = {{R"({"ExcludePath":["/b","/a"]})", std::set<std::string>{"/a", "/b"}},
                  {R"({"ExcludePath":["/a\\xff"],"ExcludePathBase64":["L2H/",""]})",
                   std::set<std::string>{"/a\xff", ""}},
                  {R"({"ExcludePath":[],"ExcludePathBase64":["L2H"]})", std::nullopt},
                  {R"({"ExcludePath":[],"ExcludePathBase64":["L2H/",7]})", std::nullopt},
                  {R"({"ExcludePath":[],"ExcludePathBase64":"L2H/"})", std::nullopt}};
    for (const auto& body : bodies) {
        ExcludePathMessage read;
        // Succeeds for the unreadable bodies too: Deserialize accepts any JSON object, and the
        // types of members are judged when a getter reads them.
        ASSERT_TRUE(read.Deserialize(body.body)) << body.body;
        if (body.paths)
            EXPECT_EQ(read.ExcludePaths(), *body.paths) << body.body;
        else
            EXPECT_THROW(read.ExcludePaths(), Poco::DataFormatException) << body.body;
    }
}

TEST(ControlMessages, TheIdentifierNeverReachesTheText)
{
    ChangeStatus message;
    message.ID("request-7");
    message.Enabled(true);
    EXPECT_EQ(message.ID(), "request-7");
    EXPECT_EQ(message.Serialize(), R"({"Enabled":true})");
}

// Loads a good report, lets several texts fail on the same object and then reads the first content
// again.
TEST(ControlMessages, DeserializeTakesOnlyOneWholeObjectAndKeepsTheOldOneOtherwise)
{
    ReportMessage message;
    ASSERT_TRUE(message.Deserialize(R"({"FileName":"/f","ReportResponse":"INFECTED","UserID":"501"})"));
    // "[1,2]" is valid JSON but no object; the text with "trailing" starts with a complete object
    // and is refused for what follows it.
    for (const std::string text : {"", "[1,2]", R"({"UserID":1} trailing)", "not json", "{\"UserID\":", "42"})
        EXPECT_FALSE(message.Deserialize(text)) << text;
    EXPECT_EQ(message.FileName(), "/f");
    // A string of digits reads as a number.
    EXPECT_EQ(message.UserID(), 501u);
    EXPECT_EQ(message.KeyNames(), (std::vector<std::string>{"FileName", "ReportResponse", "UserID"}));
    // A new object replaces every earlier member.
    ASSERT_TRUE(message.Deserialize("{}"));
    // The second object is not merged into the first: none of the three earlier members remains.
    EXPECT_TRUE(message.KeyNames().empty());
}

// A received body and the switch position it must give.
struct BoolCase {
    std::string body;
    bool expected;
};

// Texts are compared without regard to case, so "FALSE" is false, while another non-empty text
// such as "yes" is true. Among numbers 0 is false and 2 is true.
TEST(ControlMessages, TheSwitchReadsBooleansNumbersAndTheirTexts)
{
    const BoolCase cases[] = {
        {R"({"Enabled":true})", true},   {R"({"Enabled":false})", false}, {R"({"Enabled":"false"})", false},
        {R"({"Enabled":"FALSE"})", false}, {R"({"Enabled":"0"})", false},  {R"({"Enabled":""})", false},
        {R"({"Enabled":"yes"})", true},  {R"({"Enabled":0})", false},     {R"({"Enabled":2})", true},
    };
    for (const auto& c : cases) {
        ChangeStatus message;
        ASSERT_TRUE(message.Deserialize(c.body)) << c.body;
        EXPECT_EQ(message.Enabled(), c.expected) << c.body;
    }
}

TEST(ControlMessages, MissingOrUnconvertibleMembersThrowTheLibraryError)
{
    ChangeStatus status;
    ASSERT_TRUE(status.Deserialize("{}"));
    try {
        // The member is absent, so the getter converts an empty value, which throws.
        status.Enabled();
        FAIL() << "no exception";
    } catch (const Poco::Exception& e) {
        // Pins the library's own wording; a Poco release that words it differently would fail here
        // although the message class still behaves the same.
        EXPECT_EQ(e.message(), "Can not convert empty value.");
    }
    EXPECT_EQ(status.GetType("Enabled"), typeid(void));

    ExcludePathMessage paths;
    EXPECT_THROW(paths.ExcludePaths(), Poco::NullPointerException);
    ASSERT_TRUE(paths.Deserialize(R"({"ExcludePath":"/dev"})"));
    // A string where an array belongs gives the same exception as the absent member above.
    EXPECT_THROW(paths.ExcludePaths(), Poco::NullPointerException);
    ASSERT_TRUE(paths.Deserialize(R"({"ExcludePath":["/b","/a","/b"]})"));
    EXPECT_EQ(paths.ExcludePaths(), (std::set<std::string>{"/a", "/b"}));

    CurrentStatus current;
    ASSERT_TRUE(current.Deserialize(R"({"Status":"three"})"));
    EXPECT_THROW(current.Status(), Poco::Exception);
    ASSERT_TRUE(current.Deserialize(R"({"Status":-1})"));
    // -1 must throw and not wrap to a large unsigned number, which Status would quietly read as
    // NO_STATUS.
    EXPECT_THROW(current.Status(), Poco::Exception);
}

// Runs over the four known states and two numbers beyond them; 4 is the first past RUNNING.
TEST(ControlMessages, UnknownStatesReadAsNoStatus)
{
    const std::pair<unsigned, CurrentStatus::RTPStatus> cases[] = {
        {0, CurrentStatus::NO_STATUS}, {1, CurrentStatus::NOT_PERMITTED}, {2, CurrentStatus::STOPPED},
        {3, CurrentStatus::RUNNING},   {4, CurrentStatus::NO_STATUS},     {7, CurrentStatus::NO_STATUS}};
    for (const auto& [stored, expected] : cases) {
        CurrentStatus message;
        // Written through the general setter because Status takes the enumeration, which has no
        // names for 4 and 7.
        message.SetUIntValue("Status", stored);
        EXPECT_EQ(message.Status(), expected) << stored;
    }
}

// Checks the class made for each type, then numbers outside the range, then that Type returns the
// number asked for.
TEST(ControlMessages, TheFactoryKnowsExactlyTheSixTypes)
{
    EXPECT_TRUE(std::dynamic_pointer_cast<ExcludePathMessage>(MessageFactory::CreateMessage(Message::EXCLUDE_PATH)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ChangeStatus>(MessageFactory::CreateMessage(Message::CHANGE_STATUS)));
    EXPECT_TRUE(std::dynamic_pointer_cast<CurrentStatus>(MessageFactory::CreateMessage(Message::CURRENT_STATUS)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ReportMessage>(MessageFactory::CreateMessage(Message::REPORT)));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<ServiceShutdownMessage>(MessageFactory::CreateMessage(Message::SERVICE_SHUTDOWN)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ClearCacheMessage>(MessageFactory::CreateMessage(Message::CLEAR_CACHE)));
    // 0 and 7 lie directly beside the valid range. The enumeration has a fixed underlying type, so
    // casting such numbers to it is well defined.
    for (int type : {0, 7, 9, -1}) {
        EXPECT_FALSE(MessageFactory::CreateMessage(static_cast<Message::MessageType>(type))) << type;
    }
    for (int type = 1; type <= 6; ++type) {
        auto message = MessageFactory::CreateMessage(static_cast<Message::MessageType>(type));
        EXPECT_EQ(message->Type(), type);
        // A new message has no members, also in the classes that have accessors.
        EXPECT_EQ(message->Serialize(), "{}");
    }
}

} // namespace
