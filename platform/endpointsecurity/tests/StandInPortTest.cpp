// The stand-in behaves like the platform where the daemon relies on it.
#include "endpointsecurity/StandInPort.h"

#include <gtest/gtest.h>

using namespace VELTRA::ESPort;
using Delivery = StandInPort::Delivery;

namespace {

// Each test starts with one client that has no subscription. The callback stores a copy of the
// message so that a test can answer it later. Tests read `delivered` straight after Deliver, which
// relies on the callback having run by then.
class StandInPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(port->NewClient(
                      [this](const std::shared_ptr<IClient>& from, const PlatformMessage* message) {
                          // The lambda captures `this`, so `client` is read when a message comes,
                          // after NewClient has filled it in, and not when the lambda is made.
                          EXPECT_EQ(from, client);
                          delivered.push_back(*message);
                      },
                      client),
                  NewClientResult::Success);
    }

    std::shared_ptr<StandInPort> port = std::make_shared<StandInPort>();
    std::shared_ptr<IClient> client;
    std::vector<PlatformMessage> delivered;
    ProcessInfo process = StandInPort::MakeProcess(100, 501);
};

} // namespace

TEST_F(StandInPortTest, NothingIsDeliveredBeforeASubscriptionOrAfterDeletion)
{
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", process)), Delivery::NotSubscribed);
    ASSERT_EQ(client->Subscribe({EventType::AuthOpen}), ReturnCode::Success);
    // The subscription covers AuthOpen alone, so a close is turned away while an open passes.
    EXPECT_EQ(port->Deliver(port->NotifyClose("/a", process, true)), Delivery::NotSubscribed);
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", process)), Delivery::Delivered);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(port->OpenAuthorisations(), 1u);
    EXPECT_EQ(client->Delete(), ReturnCode::Success);
    // Deleting the client settles the open it never answered: an answer marked atDeletion is
    // recorded and none stays open.
    EXPECT_EQ(port->OpenAuthorisations(), 0u);
    ASSERT_EQ(port->Answers().size(), 1u);
    EXPECT_TRUE(port->Answers()[0].atDeletion);
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", process)), Delivery::NoClient);
    EXPECT_EQ(client->RespondAuthResult(delivered[0], AuthResult::Deny, false), RespondResult::NotFound);
}

TEST_F(StandInPortTest, EachAuthorisationIsAnsweredOnce)
{
    ASSERT_EQ(client->Subscribe({EventType::AuthOpen, EventType::NotifyClose}), ReturnCode::Success);
    port->Deliver(port->AuthOpen("/a", process));
    port->Deliver(port->NotifyClose("/a", process, true));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(client->RespondAuthResult(delivered[0], AuthResult::Deny, false), RespondResult::Success);
    EXPECT_EQ(client->RespondAuthResult(delivered[0], AuthResult::Allow, false), RespondResult::DuplicateResponse);
    // delivered[1] is the close, a notification, which takes no answer.
    EXPECT_EQ(client->RespondAuthResult(delivered[1], AuthResult::Allow, false), RespondResult::EventType);
    PlatformMessage unknown = delivered[0];
    unknown.id = 999;
    EXPECT_EQ(client->RespondAuthResult(unknown, AuthResult::Allow, false), RespondResult::NotFound);
    const auto answer = port->AnswerFor(delivered[0].id);
    ASSERT_TRUE(answer);
    // The Deny stands: the later Allow was refused as a duplicate and changed nothing.
    EXPECT_FALSE(answer->allowed);
    EXPECT_EQ(answer->path, "/a");
}

TEST_F(StandInPortTest, RememberedAnswersAreGivenAgainUntilCleared)
{
    ASSERT_EQ(client->Subscribe({EventType::AuthOpen}), ReturnCode::Success);
    port->Deliver(port->AuthOpen("/a", process));
    port->Deliver(port->AuthOpen("/b", process));
    // The last argument asks for the answer to be remembered. These non-zero flags count as
    // allowed and zero as denied, as answers 2 and 3 show below.
    client->RespondFlagsResult(delivered[0], 0x7fffffff, true);
    client->RespondFlagsResult(delivered[1], 0, true);
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", process)), Delivery::Cached);
    EXPECT_EQ(port->Deliver(port->AuthOpen("/b", process)), Delivery::Cached);
    const auto answers = port->Answers();
    // Two answers from the client plus two given from the cache: a cached open does not reach the
    // client but is still recorded.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[2].fromCache);
    EXPECT_TRUE(answers[2].allowed);
    EXPECT_FALSE(answers[3].allowed);
    EXPECT_EQ(client->ClearCache(), ClearCacheResult::Success);
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", process)), Delivery::Delivered);
}

TEST_F(StandInPortTest, TheClockIsTheTestsOnceSet)
{
    port->SetMachTime(1000);
    EXPECT_EQ(port->MachAbsoluteTime(), 1000u);
    port->AdvanceMachTime(500);
    EXPECT_EQ(port->MachAbsoluteTime(), 1500u);
    // A message takes the clock's value when it is built: 1000 + 500 = 1500.
    EXPECT_EQ(port->AuthOpen("/a", process).machTime, 1500u);
    ASSERT_EQ(client->Subscribe({EventType::AuthOpen}), ReturnCode::Success);
    port->Deliver(port->AuthOpen("/a", process));
    port->AdvanceMachTime(250);
    client->RespondAuthResult(delivered[0], AuthResult::Allow, false);
    // An answer is stamped when it is given, not with its message's time: 1500 + 250 = 1750.
    EXPECT_EQ(port->Answers()[0].machTime, 1750u);
    port->SetTimebase({125, 3});
    EXPECT_EQ(port->Timebase().numer, 125u);
    EXPECT_EQ(port->Timebase().denom, 3u);
}
