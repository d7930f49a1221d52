/*
 * Runs Client on top of StandInPort, where a test sets the platform's results and delivers
 * messages by hand. The tests check what reaches the registered callbacks, and which platform
 * failures become exceptions and which become false. A delivery test registers a callback,
 * subscribes and then calls Deliver(). The handle from the registration has to be kept, because
 * releasing it ends the callback. Results that the constructor depends on must be set on the port
 * before the Client is built.
 */
#include "vlesclientd/EndpointSecurity/Client.h"
#include "vlesclientd/EndpointSecurity/Exceptions.h"
#include "vlesclientd/EndpointSecurity/Messages.h"

#include "endpointsecurity/StandInPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using namespace VELTRA::EndpointSecurity;
using VELTRA::ESPort::StandInPort;
namespace ESPort = VELTRA::ESPort;

namespace {

// The port is shared with the Client under test, so its answers and client count can still be read
// after the Client is gone.
class ClientTest : public ::testing::Test {
protected:
    std::shared_ptr<StandInPort> port = std::make_shared<StandInPort>();
    ESPort::ProcessInfo process = StandInPort::MakeProcess(4242, 501);
};

// The exception a function throws, as its what() text ("" when none).
std::string Thrown(const std::function<void()>& f)
{
    // Compares by text, so a changed message breaks the tests. Anything not derived from
    // std::exception passes through and fails the calling test.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

// The last case, 7, stands for a result without a name of its own: it must fail with the same text
// as Internal.
TEST_F(ClientTest, CreationFailuresBecomeTheirExceptions)
{
    struct Case {
        uint32_t result;
        std::string text;
    };
    const std::vector<Case> cases = {
        {ESPort::NewClientResult::InvalidArgument, "Invalid argument to es_new_client(); client or handler was null."},
        {ESPort::NewClientResult::Internal, "Failed to connect to the Endpoint Security subsystem."},
        {ESPort::NewClientResult::NotEntitled, "Extension is missing the Endpoint Security entitlement."},
        {ESPort::NewClientResult::NotPermitted, "The current user is not permitted to connect to Endpoint Security."},
        {ESPort::NewClientResult::NotPrivileged, "Extension is not running as root."},
        {ESPort::NewClientResult::TooManyClients, "Exceeded maximum number of simultaneously-connected ES clients."},
        {7, "Failed to connect to the Endpoint Security subsystem."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Has to precede the construction, since the Client's constructor is what throws.
        port->SetNewClientResult(c.result);
        EXPECT_EQ(Thrown([&] { Client client(port); }), c.text);
    }
    // The loop compares texts only; this checks the exception's type for one of them.
    EXPECT_THROW({ port->SetNewClientResult(ESPort::NewClientResult::NotPermitted); Client client(port); },
                 NotPermittedException);
    // The same port accepts a client after all the refusals.
    port->SetNewClientResult(ESPort::NewClientResult::Success);
    EXPECT_EQ(Thrown([&] { Client client(port); }), "");
}

TEST_F(ClientTest, EachEventTypeIsDeliveredAsItsClass)
{
    Client client(port);
    // Holds type names instead of messages, so nothing refers to a message after its delivery.
    std::vector<std::string> classes;
    auto handle = client.RegisterMessageHandlerCallback(
        [&](std::shared_ptr<Message> message) { classes.push_back(typeid(*message).name()); });
    // Type 2 has no message class of its own and is expected as Generic.
    ASSERT_TRUE(client.SubscribeEvents({EventTypes::AuthOpen, EventTypes::NotifyOpen, EventTypes::NotifyClose,
                                        EventTypes::NotifyWrite, static_cast<EventTypes>(2)}));
    port->Deliver(port->AuthOpen("/a", process));
    port->Deliver(port->NotifyOpen("/a", process));
    port->Deliver(port->NotifyClose("/a", process, true));
    port->Deliver(port->NotifyWrite("/a", process));
    port->Deliver(port->WithEventType(2, process));
    EXPECT_EQ(classes, (std::vector<std::string>{typeid(Messages::AuthOpen).name(), typeid(Messages::NotifyOpen).name(),
                                                 typeid(Messages::NotifyClose).name(),
                                                 typeid(Messages::NotifyWrite).name(),
                                                 typeid(Messages::Generic).name()}));
}

TEST_F(ClientTest, CallbacksRunInRegistrationOrderUntilTheirHandleIsReleased)
{
    Client client(port);
    std::vector<int> calls;
    auto first = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message>) { calls.push_back(1); });
    auto second = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message>) { calls.push_back(2); });
    // An empty function may be registered. It takes a place in the count but must not be called,
    // which would throw std::bad_function_call.
    auto empty = client.RegisterMessageHandlerCallback(Client::Callback());
    ASSERT_TRUE(client.SubscribeEvent(EventTypes::NotifyClose));
    port->Deliver(port->NotifyClose("/a", process, true));
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    // Releasing clears the caller's handle at once, while the entry stays until the next delivery
    // sweeps it out: the count goes from 3 to 2, leaving the second and the empty callback.
    client.UnregisterMessageHandlerCallback(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(client.RegisteredCallbacks(), 3u) << "removed at the next delivery, not before";
    calls.clear();
    port->Deliver(port->NotifyClose("/a", process, true));
    EXPECT_EQ(calls, std::vector<int>{2});
    EXPECT_EQ(client.RegisteredCallbacks(), 2u);
}

TEST_F(ClientTest, CallbacksMayRegisterAndReleaseDuringDelivery)
{
    Client client(port);
    std::vector<std::string> calls;
    // Both handles are declared before the first callback because its lambda refers to them.
    std::shared_ptr<void> late;
    std::shared_ptr<void> victim;
    auto first = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message>) {
        calls.push_back("first");
        // Releases a callback that is still waiting for its turn in this very delivery; it must
        // not run any more.
        victim.reset();
        // Registers once only, or each delivery would replace the handle and with it the callback.
        if (!late)
            late = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message>) { calls.push_back("late"); });
    });
    victim = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message>) { calls.push_back("victim"); });
    ASSERT_TRUE(client.SubscribeEvent(EventTypes::NotifyClose));
    port->Deliver(port->NotifyClose("/a", process, true));
    // The callback added during this delivery has to wait for the next one, where it runs after
    // the first.
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    calls.clear();
    port->Deliver(port->NotifyClose("/a", process, true));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST_F(ClientTest, AnEventTypeOutOfRangeIsReportedAndNotDelivered)
{
    Client client(port);
    int calls = 0;
    auto handle = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message>) { ++calls; });
    ASSERT_TRUE(client.SubscribeEvents({static_cast<EventTypes>(84)}));
    // 84 is the highest valid number, so this one is delivered and counted.
    port->Deliver(port->WithEventType(84, process));
    EXPECT_EQ(calls, 1);

    // Capturing has to start before the two failing calls, whose output is compared below.
    testing::internal::CaptureStderr();
    // The handler is called directly, so that a null message can be passed.
    client.MessageHandlerBlock(port->CurrentClient(), nullptr);
    auto message = port->WithEventType(85, process);
    client.MessageHandlerBlock(port->CurrentClient(), &message);
    const std::string written = testing::internal::GetCapturedStderr();
    // Neither bad message reached the callback, and neither exception left the handler: both ended
    // as a line on stderr.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(written, "Exception while creating new message: There is no valid message available.\n"
                       "Exception while creating new message: Invalid event type provided for this message class.\n");
}

TEST_F(ClientTest, DestructionUnsubscribesEndsTheClientAndAllowsWhatIsOpen)
{
    // Declared outside the block so that the copy outlives the Client.
    std::shared_ptr<Message> kept;
    {
        Client client(port);
        // A clone is needed because the delivered object only borrows the platform's message.
        auto handle = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message> m) { kept = m->Clone(); });
        ASSERT_TRUE(client.SubscribeEvents({EventTypes::AuthOpen, EventTypes::NotifyClose}));
        // Deliberately left unanswered, so that the Client's end has an open request to deal with.
        port->Deliver(port->AuthOpen("/a", process));
        // AuthOpen is number 1 and NotifyClose number 12 on the platform side.
        EXPECT_EQ(port->CurrentClient()->SubscribedTypes(), (std::set<uint32_t>{1, 12}));
        EXPECT_EQ(port->LiveClients(), 1u);
    }
    EXPECT_EQ(port->LiveClients(), 0u);
    // Exactly one answer, an allow given when the client was deleted, so the waiting open is not
    // left hanging.
    ASSERT_EQ(port->Answers().size(), 1u);
    EXPECT_TRUE(port->Answers()[0].atDeletion);
    EXPECT_TRUE(port->Answers()[0].allowed);
    // An answer through a copy that outlived its client never reaches it.
    ASSERT_TRUE(kept);
    // The deny comes too late and is refused with a result, not an exception.
    EXPECT_EQ(std::static_pointer_cast<Messages::AuthOpen>(kept)->Authorize(false, false),
              RespondResultTypes::MessageNotFound);
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", process)), StandInPort::Delivery::NoClient);
}

TEST_F(ClientTest, PlatformFailuresAreFalseResults)
{
    Client client(port);
    ESPort::AuditToken token = process.auditToken;
    // The failed subscription must leave nothing behind: after the second attempt the list holds
    // AuthOpen once.
    port->SetSubscribeFails(true);
    EXPECT_FALSE(client.SubscribeEvents({EventTypes::AuthOpen}));
    port->SetSubscribeFails(false);
    EXPECT_TRUE(client.SubscribeEvents({EventTypes::AuthOpen}));
    EXPECT_EQ(client.Subscriptions(), std::vector<EventTypes>{EventTypes::AuthOpen});
    EXPECT_TRUE(client.UnsubscribeEvent(EventTypes::AuthOpen));
    EXPECT_TRUE(client.Subscriptions().empty());

    port->SetMuteFails(true);
    EXPECT_FALSE(client.MuteProcess(&token));
    EXPECT_FALSE(client.MutePathPrefix("/opt/veltra/"));
    port->SetMuteFails(false);
    // The port no longer fails here, so the false comes from the null token alone.
    EXPECT_FALSE(client.MuteProcess(nullptr));
    EXPECT_TRUE(client.MuteProcess(&token));
    EXPECT_EQ(client.MutedProcesses(), std::vector<ESPort::AuditToken>{token});
    EXPECT_TRUE(client.UnmuteProcess(&token));
    // The token was removed by the call before, and unmuting one that is not muted is a failure.
    EXPECT_FALSE(client.UnmuteProcess(&token));
    EXPECT_TRUE(client.MutePathPrefix("/opt/veltra/"));
    EXPECT_TRUE(client.MutePathLiteral("/usr/bin/tool"));
    // The literal path muted just before must not appear among the prefixes.
    EXPECT_EQ(port->CurrentClient()->MutedPrefixes(), std::set<std::string>{"/opt/veltra/"});
    EXPECT_TRUE(client.UnmuteAllPaths());
    EXPECT_TRUE(port->CurrentClient()->MutedPrefixes().empty());
}

TEST_F(ClientTest, ClearCacheReportsOnlyUnknownResults)
{
    Client client(port);
    // Internal and Throttle are failures too, but known ones, and do not throw.
    for (uint32_t result : {ESPort::ClearCacheResult::Success, ESPort::ClearCacheResult::Internal,
                            ESPort::ClearCacheResult::Throttle}) {
        port->SetClearCacheResult(result);
        EXPECT_NO_THROW(client.ClearCache()) << result;
    }
    port->SetClearCacheResult(3);
    EXPECT_THROW(client.ClearCache(), InvalidClearCacheResultTypeException);
    // Three known results and the unknown one make 4: the request reaches the port even when its
    // result then throws.
    EXPECT_EQ(port->CurrentClient()->CacheClears(), 4u);
}

TEST_F(ClientTest, MutedProcessesAndPathsAreNotDelivered)
{
    Client client(port);
    int calls = 0;
    auto handle = client.RegisterMessageHandlerCallback([&](std::shared_ptr<Message>) { ++calls; });
    ASSERT_TRUE(client.SubscribeEvents({EventTypes::AuthOpen}));
    ESPort::AuditToken token = process.auditToken;
    ASSERT_TRUE(client.MuteProcess(&token));
    // Muted by its audit token, whatever its path.
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", process)), StandInPort::Delivery::Muted);
    // A different process whose token is not muted, so only the prefix of its executable can stop
    // it.
    auto scanner = StandInPort::MakeProcess(77, 0, "/opt/veltra/bin/vlavserver");
    ASSERT_TRUE(client.MutePathPrefix("/opt/veltra/"));
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", scanner)), StandInPort::Delivery::Muted);
    // Neither the token nor the default executable path matches a mute, so this is the single call
    // counted below.
    EXPECT_EQ(port->Deliver(port->AuthOpen("/a", StandInPort::MakeProcess(78))), StandInPort::Delivery::Delivered);
    EXPECT_EQ(calls, 1);
}
