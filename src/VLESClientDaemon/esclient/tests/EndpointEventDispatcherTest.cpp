#include "EventSource.h"

#include "vlesclientd/ControlPeer.h"
#include "vlesclientd/EndpointSecurityClient/EndpointEventDispatcher.h"
#include "vlesclientd/Notification/ClearEndpointSecurityCache.h"
#include "vlesclientd/Notification/EndpointSecurityMessage.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <unistd.h>

using Veltra::EndpointSecurityClient::EndpointEventDispatcher;
using VELTRA::ESPort::StandInPort;
namespace Notification = Veltra::Notification;
namespace ESPort = VELTRA::ESPort;

namespace {

// Plays the scanning side: OnMessage keeps each posted message without answering it, so an open
// that lands there has no verdict until the test or the end of the client supplies one. Members
// are destroyed in reverse order, so the kept messages go before the port and the application.
class EndpointEventDispatcherTest : public ::testing::Test {
protected:
    using Observer = Poco::NObserver<EndpointEventDispatcherTest, Notification::EndpointSecurityMessage>;
    void SetUp() override
    {
        VELTRA::ESPort::SetPlatformEndpointSecurityPort(port);
        Poco::NotificationCenter::defaultCenter().addObserver(Observer(*this, &EndpointEventDispatcherTest::OnMessage));
    }
    void TearDown() override
    {
        // Poco finds the observer to remove by comparing target object and method, so a fresh
        // Observer equal to the one added will do. Left registered, it would call into a destroyed
        // fixture during a later test.
        Poco::NotificationCenter::defaultCenter().removeObserver(
            Observer(*this, &EndpointEventDispatcherTest::OnMessage));
        // Dispatchers are locals of the test bodies and have ended by now, so none is left to use
        // the port.
        VELTRA::ESPort::SetPlatformEndpointSecurityPort(nullptr);
    }
    void OnMessage(const Poco::AutoPtr<Notification::EndpointSecurityMessage>& notification)
    {
        posted.push_back(notification->Message());
    }

    // A new application per test keeps the settings of one test out of the next.
    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    std::shared_ptr<StandInPort> port = std::make_shared<StandInPort>();
    ESPort::ProcessInfo other = StandInPort::MakeProcess(4242, 501, "/usr/bin/cat");
    std::vector<std::shared_ptr<EsTest::ES::Message>> posted;
};

} // namespace

TEST_F(EndpointEventDispatcherTest, StartingSubscribesToOpensAndClosesWithAFreshCache)
{
    app->config().setString("ExcludeSettings.tools.ProcessPathPrefix", "/opt/tools/");
    EndpointEventDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.Initialize());
    auto client = port->CurrentClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->SubscribedTypes(), (std::set<uint32_t>{ESPort::EventType::AuthOpen, ESPort::EventType::NotifyClose}));
    // The one clear belongs to the start itself.
    EXPECT_EQ(client->CacheClears(), 1u);
    EXPECT_EQ(client->MutedPrefixes(), (std::set<std::string>{"/opt/tools/"}));

    // Capturing starts only now, so the line looked for must come from the second registration.
    VeltraTesting::LogCapture log("EndpointSecurityClient.EndpointEventDispatcher");
    // Registering again reports success but keeps the existing client, which is why the count of
    // created clients stays at 1.
    EXPECT_TRUE(dispatcher.RegisterEndpointSecurityClient());
    EXPECT_TRUE(log.contains("Endpoint Security Client is already registered."));
    EXPECT_EQ(port->ClientsCreated(), 1u);
}

TEST_F(EndpointEventDispatcherTest, EachMessageIsAnsweredAtOnceOrPostedForScanning)
{
    app->config().setString("ExcludePaths.1", "/data/excluded");
    EndpointEventDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.Initialize());
    VeltraTesting::LogCapture log("EndpointSecurityClient.EndpointEventDispatcher");

    port->Deliver(port->AuthOpen("/data/excluded/a", other));
    // Read right after the delivery, because the next one moves the last id on.
    const uint64_t excluded = port->LastMessageId();
    port->Deliver(port->AuthOpen("", other));
    const uint64_t unnamed = port->LastMessageId();
    // The last argument tells whether the file was modified. /data/excluded/b was, so only the
    // exclusion keeps it from a scan; /data/unchanged is not excluded, so only its unmodified
    // state does.
    port->Deliver(port->NotifyClose("/data/excluded/b", other, true));
    port->Deliver(port->NotifyClose("/data/unchanged", other, false));
    EXPECT_TRUE(posted.empty());
    for (uint64_t id : {excluded, unnamed}) {
        ASSERT_TRUE(port->AnswerFor(id));
        EXPECT_TRUE(port->AnswerFor(id)->allowed);
        // Letting an open pass without a scan is no verdict on the file, so the platform is not to
        // remember the answer.
        EXPECT_FALSE(port->AnswerFor(id)->cache);
    }
    EXPECT_TRUE(log.contains("No file path extracted from event, just letting it pass.", Poco::Message::PRIO_WARNING));

    port->Deliver(port->AuthOpen("/data/a", other));
    port->Deliver(port->NotifyClose("/data/b", other, true));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_TRUE(posted[0]->IsCopy()) << "an owning copy, valid after the delivery";
    EXPECT_EQ(posted[0]->EventType(), EsTest::ES::EventTypes::AuthOpen);
    EXPECT_EQ(posted[1]->EventType(), EsTest::ES::EventTypes::NotifyClose);
    // The close was delivered last, so the id before it is that of the open of /data/a.
    EXPECT_FALSE(port->AnswerFor(port->LastMessageId() - 1)) << "the open waits for its scan";
}

// The product's own state files (here the report database, into whose rows users write)
// are allowed to any process at once and never scanned, but only root's: a file a user
// made under such a name in a folder he may write is his. Files beside them are scanned.
TEST_F(EndpointEventDispatcherTest, TheProductsStateFilesAreAllowedToAnyProcessAtOnce)
{
    VeltraTesting::TempRoot root;
    EndpointEventDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.Initialize());
    const std::string database = root("/usr/local/share/ScanReport.db");
    // The database, a companion named after it with a suffix, and a log in another folder: each is
    // allowed when opened and passed over when closed after a write.
    for (const std::string& file : {database, database + "-wal", root("/var/log/veltra/vlavclientd.log")}) {
        port->Deliver(port->AuthOpen(file, other));
        ASSERT_TRUE(port->AnswerFor(port->LastMessageId())) << file;
        EXPECT_TRUE(port->AnswerFor(port->LastMessageId())->allowed) << file;
        port->Deliver(port->NotifyClose(file, other, true));
    }
    EXPECT_TRUE(posted.empty());

    auto planted = port->AuthOpen(database + "-journal", other);
    // The name belongs to the database's family, but the owner is now uid 501. It is changed in
    // the message before delivery, since the message carries the file's stat.
    planted.event.open.file->stat.st_uid = 501;
    port->Deliver(planted);
    port->Deliver(port->AuthOpen(root("/usr/local/share/other.db"), other));
    // The two are the planted journal and other.db; the six events on the state files added
    // nothing.
    EXPECT_EQ(posted.size(), 2u);
}

// A trusted process (here the daemon itself) is muted and its open allowed, but the answer
// is not remembered: a remembered answer would let the unscanned file through to anyone.
TEST_F(EndpointEventDispatcherTest, TheDaemonsOwnOpensAreMutedAndAllowedUnremembered)
{
    EndpointEventDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.Initialize());
    VeltraTesting::LogCapture log("EndpointSecurityClient.EndpointEventDispatcher");
    // The test's own pid is what makes this the daemon's own open.
    port->Deliver(port->AuthOpen("/data/own", StandInPort::MakeProcess(::getpid(), 0, "/usr/sbin/VLESClientDaemon")));
    ASSERT_TRUE(port->AnswerFor(port->LastMessageId()));
    EXPECT_TRUE(port->AnswerFor(port->LastMessageId())->allowed);
    EXPECT_FALSE(port->AnswerFor(port->LastMessageId())->cache);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(log.contains("Muted Veltra process: /usr/sbin/VLESClientDaemon"));
    // The first open muted the process, not the file: an open of another path by the same pid no
    // longer reaches the client.
    EXPECT_EQ(port->Deliver(port->AuthOpen("/data/again", StandInPort::MakeProcess(::getpid(), 0))),
              StandInPort::Delivery::Muted);
    EXPECT_EQ(port->Deliver(port->AuthOpen("/data/own", other)), StandInPort::Delivery::Delivered)
        << "another process's open of the file is asked";
}

// The client daemon connected to the control socket is muted for as long as it is
// connected, whether it connected before protection started or while it runs; its opens
// are neither scanned nor remembered. Another process of the same program is not muted.
TEST_F(EndpointEventDispatcherTest, TheConnectedClientDaemonIsMutedWhileItIsConnected)
{
    const ESPort::ProcessInfo clientDaemon = StandInPort::MakeProcess(5151, 0, "/usr/sbin/vlavclientd");
    const ESPort::ProcessInfo usersScan = StandInPort::MakeProcess(5252, 501, "/usr/sbin/vlavclientd");
    // All three run the same program under different pids; the mute goes by audit token, not by
    // path.
    const ESPort::ProcessInfo restarted = StandInPort::MakeProcess(5353, 0, "/usr/sbin/vlavclientd");
    auto& peer = Veltra::ControlPeer::Instance();
    // Connected before the dispatcher exists, so the start itself has to pick the peer up and mute
    // it.
    peer.Connected(clientDaemon.auditToken);
    {
        EndpointEventDispatcher dispatcher;
        ASSERT_TRUE(dispatcher.Initialize());
        auto client = port->CurrentClient();
        std::vector<ESPort::AuditToken> muted;
        EXPECT_EQ(client->MutedProcesses(muted), ESPort::ReturnCode::Success);
        EXPECT_EQ(muted, std::vector<ESPort::AuditToken>{clientDaemon.auditToken});
        EXPECT_EQ(port->Deliver(port->AuthOpen("/data/detected.com", clientDaemon)), StandInPort::Delivery::Muted);
        EXPECT_EQ(port->Deliver(port->AuthOpen("/data/detected.com", usersScan)), StandInPort::Delivery::Delivered);
        // Neither open left a remembered answer: the first was muted, the second waits for its
        // scan.
        EXPECT_EQ(client->CachedAnswers(), 0u);

        // It goes, and another connects while protection runs.
        peer.Disconnected(clientDaemon.auditToken);
        EXPECT_EQ(client->MutedProcesses(muted), ESPort::ReturnCode::Success);
        EXPECT_TRUE(muted.empty());
        EXPECT_EQ(port->Deliver(port->AuthOpen("/data/detected.com", clientDaemon)), StandInPort::Delivery::Delivered);
        // Nothing is initialised again here: the running dispatcher follows the change of peer by
        // itself.
        peer.Connected(restarted.auditToken);
        EXPECT_EQ(port->Deliver(port->AuthOpen("/data/detected.com", restarted)), StandInPort::Delivery::Muted);
        // A late end of the earlier connection leaves the newer one alone.
        peer.Disconnected(clientDaemon.auditToken);
        EXPECT_EQ(port->Deliver(port->AuthOpen("/data/detected.com", restarted)), StandInPort::Delivery::Muted);
    }
    // The peer is a process-wide instance that outlives the dispatcher, so the connection is ended
    // here to leave none for other tests.
    peer.Disconnected(restarted.auditToken);
    EXPECT_FALSE(peer.Current());
}

TEST_F(EndpointEventDispatcherTest, FailuresToCreateOrSubscribeEndTheStart)
{
    VeltraTesting::LogCapture log("EndpointSecurityClient.EndpointEventDispatcher");
    port->SetNewClientResult(ESPort::NewClientResult::NotPermitted);
    {
        EndpointEventDispatcher dispatcher;
        EXPECT_FALSE(dispatcher.Initialize());
    }
    EXPECT_TRUE(log.contains("Could not register Endpoint Security client due to low-level exception: The current user "
                             "is not permitted to connect to Endpoint Security.",
                             Poco::Message::PRIO_ERROR));
    port->SetNewClientResult(ESPort::NewClientResult::Success);
    // Creating a client succeeds again, so this second failure can come only from the
    // subscription.
    port->SetSubscribeFails(true);
    EndpointEventDispatcher dispatcher;
    EXPECT_FALSE(dispatcher.Initialize());
    EXPECT_TRUE(log.contains("Could not subscribe to Endpoint Security events.", Poco::Message::PRIO_ERROR));
}

TEST_F(EndpointEventDispatcherTest, ACacheClearRequestReachesTheRunningClient)
{
    EndpointEventDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.Initialize());
    port->Deliver(port->AuthOpen("/data/a", other));
    // The test plays the scanner: it answers the posted copy directly at the client and asks for
    // the answer to be remembered, which gives the clear something to remove.
    port->CurrentClient()->RespondAuthResult(*posted[0]->PlainMessage(), ESPort::AuthResult::Allow, true);
    EXPECT_EQ(port->CurrentClient()->CachedAnswers(), 1u);
    // Poco calls the observers within postNotification(), so the result can be checked on the next
    // line without waiting.
    Poco::NotificationCenter::defaultCenter().postNotification(new Notification::ClearEndpointSecurityCache);
    EXPECT_EQ(port->CurrentClient()->CachedAnswers(), 0u);
    // One clear from the start and one from the request.
    EXPECT_EQ(port->CurrentClient()->CacheClears(), 2u);
}

TEST_F(EndpointEventDispatcherTest, EndingTheDispatcherEndsItsClient)
{
    {
        EndpointEventDispatcher dispatcher;
        ASSERT_TRUE(dispatcher.Initialize());
        // Left unanswered, with the copy still held in `posted` when the dispatcher goes.
        port->Deliver(port->AuthOpen("/data/open", other));
    }
    EXPECT_EQ(port->LiveClients(), 0u);
    ASSERT_TRUE(port->AnswerFor(port->LastMessageId()));
    // The open is not left hanging: the end of the client answered it, and the port records that
    // as an answer at deletion.
    EXPECT_TRUE(port->AnswerFor(port->LastMessageId())->atDeletion);
    EXPECT_EQ(port->Deliver(port->AuthOpen("/data/later", other)), StandInPort::Delivery::NoClient);
}
