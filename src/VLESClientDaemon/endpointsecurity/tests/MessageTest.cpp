/*
 * Checks the message classes and the values read from them: copying and ownership, answers, header
 * fields, process facts, and the flag, event type and file conversions. Tests based on the fixture
 * get a message either by delivering it through a Client, whose callback keeps a clone, or by
 * wrapping a raw platform message that the test holds itself. In the second case the wrapper
 * borrows, so the raw message must live as long as the wrapper. StandInPort counts the copies made
 * and freed and records each answer.
 */
#include "vlesclientd/EndpointSecurity/Client.h"
#include "vlesclientd/EndpointSecurity/Exceptions.h"
#include "vlesclientd/EndpointSecurity/Messages.h"

#include "endpointsecurity/StandInPort.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace VELTRA::EndpointSecurity;
using VELTRA::ESPort::StandInPort;
namespace ESPort = VELTRA::ESPort;

namespace {

// Members are destroyed in reverse order, so the kept copy goes first, then the handle, and the
// client and its port last.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<Client>(port);
        handle = client->RegisterMessageHandlerCallback([this](std::shared_ptr<Message> message) {
            // Keeps the borrowing wrapper next to its clone. The tests compare its pointers but do
            // not read message data through it after the delivery.
            delivered = message;
            kept = message->Clone();
        });
        ASSERT_TRUE(client->SubscribeEvents({EventTypes::AuthOpen, EventTypes::NotifyClose}));
    }
    // Delivers an open authorisation and returns the copy the callback kept.
    std::shared_ptr<Messages::AuthOpen> Open(const std::string& path = "/Users/a/file")
    {
        port->Deliver(port->AuthOpen(path, process));
        // Returns the same object that kept holds, so both must be dropped before its copy is
        // freed. Null if the last message was of another type.
        return std::dynamic_pointer_cast<Messages::AuthOpen>(kept);
    }

    std::shared_ptr<StandInPort> port = std::make_shared<StandInPort>();
    ESPort::ProcessInfo process = StandInPort::MakeProcess(4242, 501);
    std::unique_ptr<Client> client;
    std::shared_ptr<void> handle;
    std::shared_ptr<Message> delivered;
    std::shared_ptr<Message> kept;
};

// A message object without a platform message.
class EmptyMessage : public Message {
public:
    // Reaches the state with neither client nor message, which Factory() would refuse with an
    // exception.
    EmptyMessage() : Message(nullptr, nullptr) {}
    std::shared_ptr<Message> Clone() const override { return std::make_shared<EmptyMessage>(*this); }
};

} // namespace

// The answers have to show the flags form, with 0x7fffffff for allow and 0 for deny, and the cache
// choice must arrive independently of the verdict.
TEST_F(MessageTest, AuthorizeAnswersWithTheFlagsWordAndTheCacheFlag)
{
    auto first = Open("/a");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Authorize(true, false), RespondResultTypes::Success);
    auto second = Open("/b");
    EXPECT_EQ(second->Authorize(false, true), RespondResultTypes::Success);
    const auto answers = port->Answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].flagsForm);
    EXPECT_EQ(answers[0].flags, 0x7fffffffu);
    EXPECT_FALSE(answers[0].cache);
    EXPECT_TRUE(answers[0].allowed);
    EXPECT_EQ(answers[1].flags, 0u);
    EXPECT_TRUE(answers[1].cache);
    EXPECT_FALSE(answers[1].allowed);
    // The message was already answered with allow; a later deny is reported as a duplicate.
    EXPECT_EQ(first->Authorize(false, false), RespondResultTypes::DuplicateResponse);
}

TEST_F(MessageTest, RespondAuthorizationAnswersAllowOrDeny)
{
    auto message = Open();
    EXPECT_EQ(message->RespondAuthorization(false, true), RespondResultTypes::Success);
    // Looked up by message id, which the copy has to share with the delivered message for the
    // answer to be found.
    const auto answer = port->AnswerFor(message->PlainMessage()->id);
    ASSERT_TRUE(answer);
    // Shows that this path sends allow or deny and not a flags word, as Authorize() does.
    EXPECT_FALSE(answer->flagsForm);
    EXPECT_EQ(answer->authResult, ESPort::AuthResult::Deny);
    EXPECT_TRUE(answer->cache);
}

TEST_F(MessageTest, PlatformRespondResultsAreMappedInTheLayersOrder)
{
    struct Case {
        uint32_t platform;
        RespondResultTypes local;
    };
    // Written as plain numbers to pin the platform's numbering itself; 1 is InvalidArgument there
    // and 4 is DuplicateResponse.
    const std::vector<Case> cases = {{0, RespondResultTypes::Success},
                                     {4, RespondResultTypes::DuplicateResponse},
                                     {2, RespondResultTypes::InternalError},
                                     {1, RespondResultTypes::InvalidArgument},
                                     {3, RespondResultTypes::MessageNotFound},
                                     {5, RespondResultTypes::WrongEventType}};
    auto message = Open();
    for (const Case& c : cases) {
        // The port returns the number set here, so one message can serve for all the cases.
        port->SetRespondResult(c.platform);
        EXPECT_EQ(message->Authorize(true, false), c.local) << c.platform;
    }
    // The first number past the known results must throw and not be taken for one of them.
    port->SetRespondResult(6);
    EXPECT_THROW(message->Authorize(true, false), InvalidRespondResultTypeException);
}

TEST_F(MessageTest, ACloneOwnsItsCopyAndCanBeAnsweredFromAnotherThreadLater)
{
    auto message = Open("/Users/a/file");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->IsCopy());
    EXPECT_FALSE(delivered->IsCopy()) << "the delivered object wraps the platform's message";
    EXPECT_NE(message->PlainMessage(), delivered->PlainMessage());
    // One copy, made by the callback's Clone(); fetching the message through Open() adds none.
    EXPECT_EQ(port->CopiesMade(), 1u);
    EXPECT_EQ(message->Event().File().Path(), "/Users/a/file");
    EXPECT_EQ(message->Client(), delivered->Client());

    RespondResultTypes result = RespondResultTypes::InternalError;
    // Joining at once makes the result written by the other thread readable below.
    std::thread([&] { result = message->Authorize(true, true); }).join();
    EXPECT_EQ(result, RespondResultTypes::Success);

    // The delivered object borrows and frees nothing. The other two pointers share one object, so
    // its copy is freed once, when the second of them goes.
    delivered.reset();
    kept.reset();
    message.reset();
    EXPECT_EQ(port->CopiesFreed(), 1u);
}

TEST_F(MessageTest, CopiesAndAssignmentsBuildTheirOwnEvent)
{
    auto a = Open("/a");
    auto b = Open("/b");
    Messages::AuthOpen copy(*a);
    EXPECT_TRUE(copy.IsCopy());
    EXPECT_EQ(copy.Event().File().Path(), "/a");
    copy = *b;
    EXPECT_EQ(copy.Event().File().Path(), "/b");
    // Self-assignment must neither free the event's message nor make a further copy.
    copy = copy;
    EXPECT_EQ(copy.Event().File().Path(), "/b");
    // Both pointers to the second message go, which frees its copy; the assigned object must still
    // read the path from its own.
    b.reset();
    kept.reset();
    EXPECT_EQ(copy.Event().File().Path(), "/b");
    // Made: one for each Open(), one for the copy construction and one for the assignment, 4 in
    // all. Freed: the "/a" copy that the assignment replaced, and the one behind b and kept.
    EXPECT_EQ(port->CopiesMade(), 4u);
    EXPECT_EQ(port->CopiesFreed(), 2u) << "only a and the copy are alive";
}

TEST_F(MessageTest, AClassRefusesAMessageOfAnotherEventType)
{
    auto open = port->AuthOpen("/a", process);
    // A class for one event must not be built over the data of another, so the constructor already
    // throws.
    EXPECT_THROW(Messages::NotifyClose(port->CurrentClient(), &open), InvalidEventTypeException);
    EXPECT_THROW(Messages::AuthOpen(port->CurrentClient(), nullptr), NoMessageException);
    EXPECT_NO_THROW(Messages::Generic(port->CurrentClient(), &open));
    // The temporary lives until the end of the statement, so the pointer from Event() is still
    // valid for the comparison.
    EXPECT_EQ(Messages::Generic(port->CurrentClient(), &open).Event()->open.file->path, "/a");
}

// The raw message is changed between the checks, and each wrapper borrows it, so a new wrapper
// sees the new values.
TEST_F(MessageTest, HeaderFields)
{
    auto raw = port->AuthOpen("/a", process);
    raw.version = 1;
    raw.seqNum = 9;
    raw.machTime = 123456;
    raw.deadline = 999999;
    raw.time = {1700000001, 5};
    Messages::AuthOpen v1(port->CurrentClient(), &raw);
    EXPECT_EQ(v1.Version(), 1u);
    // seqNum is 9, but a version 1 message has to report 0; the same field counts once the version
    // is 2.
    EXPECT_EQ(v1.SequenceNumber(), 0u);
    EXPECT_EQ(v1.MachTime(), 123456u);
    EXPECT_EQ(v1.Deadline(), 999999u);
    EXPECT_EQ(v1.Time().tv_sec, 1700000001);
    EXPECT_EQ(v1.ActionType(), ActionTypes::Authorization);
    EXPECT_EQ(v1.EventType(), EventTypes::AuthOpen);
    raw.version = 2;
    EXPECT_EQ(Messages::AuthOpen(port->CurrentClient(), &raw).SequenceNumber(), 9u);
    // Neither of the known actions. The wrapper can still be built, and the exception comes from
    // asking for the action.
    raw.actionType = 2;
    EXPECT_THROW(Messages::AuthOpen(port->CurrentClient(), &raw).ActionType(), InvalidActionTypeException);
}

TEST_F(MessageTest, WithoutAMessageEveryAccessorThrows)
{
    EmptyMessage empty;
    EXPECT_FALSE(empty.IsCopy());
    EXPECT_EQ(empty.PlainMessage(), nullptr);
    EXPECT_THROW(empty.Version(), NoMessageException);
    EXPECT_THROW(empty.EventType(), NoMessageException);
    EXPECT_THROW(empty.Process(), NoMessageException);
    EXPECT_THROW(empty.RespondAuthorization(true, false), NoMessageException);
    // Cloning an empty message gives another empty one instead of throwing.
    auto clone = empty.Clone();
    EXPECT_FALSE(clone->IsCopy());
    EXPECT_THROW(clone->MachTime(), NoMessageException);
}

TEST_F(MessageTest, CloseNotificationsTellWhetherTheFileWasModified)
{
    port->Deliver(port->NotifyClose("/a", process, false));
    auto close = std::dynamic_pointer_cast<Messages::NotifyClose>(kept);
    ASSERT_TRUE(close);
    EXPECT_FALSE(close->Modified());
    EXPECT_EQ(close->Event().Target().Path(), "/a");
    EXPECT_EQ(close->ActionType(), ActionTypes::Notification);
    // A notification takes no answer; this comes back as a result and not as an exception.
    EXPECT_EQ(close->RespondAuthorization(true, false), RespondResultTypes::WrongEventType);
    port->Deliver(port->NotifyClose("/a", process, true));
    EXPECT_TRUE(std::dynamic_pointer_cast<Messages::NotifyClose>(kept)->Modified());
}

TEST_F(MessageTest, ProcessFacts)
{
    // The arguments are the process id, real and effective user, then real and effective group,
    // all different so that a swapped getter is noticed.
    process.auditToken = ESPort::MakeAuditToken(321, 501, 0, 20, 80);
    process.ppid = 1;
    process.originalPpid = 2;
    process.groupId = 3;
    process.sessionId = 4;
    process.isPlatformBinary = true;
    process.isEsClient = true;
    process.cdHash[0] = 0xab;
    process.signingId = "xx.veltra.tool";
    process.teamId = "TEAM";
    auto raw = port->AuthOpen("/a", process);
    // The wrapper is a temporary, so the process object must hold its own values to be readable
    // below.
    const Process p = Messages::AuthOpen(port->CurrentClient(), &raw).Process();
    EXPECT_EQ(p.ProcessId(), 321);
    EXPECT_EQ(p.RealUserId(), 501u);
    EXPECT_EQ(p.EffectiveUserId(), 0u);
    EXPECT_EQ(p.RealGroupId(), 20u);
    EXPECT_EQ(p.EffectiveGroupId(), 80u);
    EXPECT_EQ(p.AuditToken(), process.auditToken);
    EXPECT_EQ(p.ParentProcessId(), 1);
    EXPECT_EQ(p.OriginalParentProcessId(), 2);
    EXPECT_EQ(p.GroupId(), 3);
    EXPECT_EQ(p.SessionId(), 4);
    EXPECT_TRUE(p.IsPlatformBinary());
    EXPECT_TRUE(p.IsEndpointSecurityClient());
    ASSERT_EQ(p.CodeDirectoryHash().size(), 20u);
    EXPECT_EQ(p.CodeDirectoryHash()[0], 0xab);
    EXPECT_EQ(p.SigningId(), "xx.veltra.tool");
    EXPECT_EQ(p.TeamId(), "TEAM");
    EXPECT_EQ(p.Executable().Path(), "/usr/bin/test");

    // A message without a process can still be wrapped; the exception comes from asking for the
    // process.
    raw.process.reset();
    EXPECT_THROW(Messages::AuthOpen(port->CurrentClient(), &raw).Process(), NoProcessException);
    EXPECT_THROW(Process(nullptr), NoProcessException);
}

TEST(CodeSigningFlagsTest, AFlagIsSetWhenAnyBitOfItsMaskIs)
{
    using F = CodeSigningFlags;
    struct Case {
        uint32_t word;
        std::set<F> flags;
    };
    // 0x800 and 0x2 also lie in the combined mask 0x13f02, and 0x80000000 in 0x8000800c, so each
    // gives two flags. 0x20000 is in no mask and gives none.
    const std::vector<Case> cases = {
        {0x1, {F::Valid}},
        {0x800, {F::Restrict, F::AllowedMachO}},
        {0x2, {F::AdHoc, F::AllowedMachO}},
        {0x80000000, {F::DataVaultController, F::EntitlementFlags}},
        {0x20000, {}},
        {0x0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeSigningFlagsConverter::ToLocal(c.word), c.flags) << std::hex << c.word;
    // With all bits set every entry of the table matches, the two combined masks included.
    EXPECT_EQ(CodeSigningFlagsConverter::ToLocal(0xffffffff).size(), 29u);
}

TEST(EventTypesTest, NumbersUpTo84AreEventTypes)
{
    // The lowest number is valid too; the range has no lower limit to check.
    EXPECT_EQ(EventTypesConverter::ToLocal(0), static_cast<EventTypes>(0));
    EXPECT_EQ(EventTypesConverter::ToLocal(12), EventTypes::NotifyClose);
    EXPECT_EQ(EventTypesConverter::ToLocal(84), EventTypes::Last);
    EXPECT_THROW(EventTypesConverter::ToLocal(85), InvalidEventTypeException);
}

TEST(FileTest, AFileIsItsPath)
{
    ESPort::FileInfo info;
    info.path = "/Users/a/b c";
    info.pathTruncated = true;
    info.stat.st_size = 42;
    File file(&info);
    EXPECT_EQ(file.Path(), "/Users/a/b c");
    EXPECT_TRUE(file.PathTruncated());
    EXPECT_EQ(file.Stat().st_size, 42);
    EXPECT_EQ(static_cast<std::string>(file), "/Users/a/b c");
    std::ostringstream out;
    out << file;
    EXPECT_EQ(out.str(), "/Users/a/b c");
    // A null file is an empty path and not an error.
    EXPECT_EQ(File(nullptr).Path(), "");

    // The event has no file, which is allowed and gives an empty path, while a missing event
    // throws.
    ESPort::OpenEvent open;
    // Sets the read and the write bit together, so both getters must be true.
    open.fflag = 0x3;
    EXPECT_TRUE(Events::Open(&open).Read());
    EXPECT_TRUE(Events::Open(&open).Write());
    EXPECT_EQ(Events::Open(&open).File().Path(), "");
    EXPECT_THROW(Events::Open(nullptr), NoEventException);
    EXPECT_THROW(Events::Close(nullptr), NoEventException);
}
