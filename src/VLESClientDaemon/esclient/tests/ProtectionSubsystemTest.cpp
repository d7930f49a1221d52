#include "vlesclientd/EndpointSecurityClient/Subsystem.h"

#include "vlesclientd/EnablingConditions.h"
#include "vlesclientd/Notification/OnAccessScanningStateChanged.h"

#include "endpointsecurity/StandInPort.h"
#include "testing/LogCapture.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Util/Application.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

using Veltra::EnablingConditions;
using Veltra::EndpointSecurityClient::Subsystem;
using State = Veltra::Notification::OnAccessScanningStateChanged::State;
using VELTRA::ESPort::StandInPort;
namespace ESPort = VELTRA::ESPort;
using namespace std::chrono_literals;

namespace {

class ProtectionSubsystemTest : public ::testing::Test {
protected:
    using Observer = Poco::NObserver<ProtectionSubsystemTest, Veltra::Notification::OnAccessScanningStateChanged>;
    void SetUp() override
    {
        // Set before the test body runs, so whatever asks for the platform port while a subsystem
        // is built or started gets this one.
        ESPort::SetPlatformEndpointSecurityPort(port);
        Poco::NotificationCenter::defaultCenter().addObserver(Observer(*this, &ProtectionSubsystemTest::OnState));
    }
    void TearDown() override
    {
        Poco::NotificationCenter::defaultCenter().removeObserver(Observer(*this, &ProtectionSubsystemTest::OnState));
        ESPort::SetPlatformEndpointSecurityPort(nullptr);
    }
    void OnState(const Poco::AutoPtr<Veltra::Notification::OnAccessScanningStateChanged>& notification)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back(notification->NewState());
        m_changed.notify_all();
    }
    // Empties the record as it reads it, so each comparison covers exactly the states posted since
    // the previous call, and an unexpected extra one makes it fail.
    std::vector<State> TakeStates()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_states, {});
    }
    // Looks only at the newest state, so one that is quickly replaced can be missed. It suits
    // states that last or are posted repeatedly.
    bool WaitForState(State state)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return !m_states.empty() && m_states.back() == state; });
    }

    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    std::shared_ptr<StandInPort> port = std::make_shared<StandInPort>();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<State> m_states;
};

// True once thread `tid` of this process sleeps on a lock (a futex); false when it did not
// within 10 s.
bool WaitsOnALock(const std::atomic<pid_t>& tid)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Zero means that the thread has not stored its id yet.
        if (tid != 0) {
            const std::string task = "/proc/self/task/" + std::to_string(tid.load());
            std::string stat;
            std::string wchan;
            std::getline(std::ifstream(task + "/stat"), stat);
            std::getline(std::ifstream(task + "/wchan"), wchan);
            // The line reads like "77 (name) S 1 ...", and the name may itself contain spaces or
            // parentheses. For "77 (a) b) S 1" the last ')' is the one that ends the name, and the
            // state letter follows it after a space. An unreadable file leaves the string empty
            // and the search gives npos.
            const auto close = stat.rfind(')');
            // State S alone would also match a thread in a timed sleep or waiting for input, so
            // the kernel function it sleeps in must be a futex one too.
            if (close != std::string::npos && stat.compare(close, 3, ") S") == 0 &&
                wchan.find("futex") != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

} // namespace

TEST_F(ProtectionSubsystemTest, ProtectionRunsExactlyWhileEveryConditionHolds)
{
    Subsystem subsystem(port, 0);
    EnablingConditions::Set("UserEnabled", true);
    EXPECT_TRUE(TakeStates().empty()) << "not observed before the start";
    subsystem.initialize(*app);
    EXPECT_TRUE(subsystem.Running());
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Running});
    // Held past the stop, so that the client can still be asked whether it was deleted.
    auto client = port->CurrentClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->SubscribedTypes().size(), 2u);

    EnablingConditions::Set("ScanServerAvailable", true); // still all met: nothing happens
    EXPECT_TRUE(TakeStates().empty());
    EXPECT_EQ(port->LiveClients(), 1u);

    // Nobody answers this open before the stop, so the answer checked below has to come from
    // stopping.
    port->Deliver(port->AuthOpen("/data/held", StandInPort::MakeProcess(4242, 501)));
    EnablingConditions::Set("UserEnabled", false);
    EXPECT_FALSE(subsystem.Running());
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Stopped});
    EXPECT_TRUE(client->Deleted());
    ASSERT_TRUE(port->AnswerFor(port->LastMessageId())) << "an open held when protection stopped is answered";
    EXPECT_TRUE(port->AnswerFor(port->LastMessageId())->allowed);

    // A change that leaves some condition unmet posts Stopped even when protection is already off.
    EnablingConditions::Set("ScanServerAvailable", false); // off, and still not all met
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Stopped});

    EnablingConditions::Set("UserEnabled", true);
    EnablingConditions::Set("ScanServerAvailable", true);
    EXPECT_TRUE(subsystem.Running());
    // Two changes, two states: after the first, ScanServerAvailable is still off, so Stopped is
    // posted again; the second completes the conditions and gives Running.
    EXPECT_EQ(TakeStates(), (std::vector<State>{State::Stopped, State::Running}));
    EXPECT_EQ(port->ClientsCreated(), 3u) << "the Full Disk Access test, then one client per start";

    subsystem.uninitialize();
    EXPECT_FALSE(subsystem.Running());
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Stopped});
    EXPECT_EQ(port->LiveClients(), 0u);
    EnablingConditions::Set("UserEnabled", false); // no longer observed
    EXPECT_TRUE(TakeStates().empty());
}

TEST_F(ProtectionSubsystemTest, AFailedStartIsUndoneAndReportedAsStopped)
{
    VeltraTesting::LogCapture log(std::vector<std::string>{"EndpointSecurityClient.Subsystem",
                                                           "EndpointSecurityClient.EndpointEventDispatcher"});
    Subsystem subsystem(port, 0);
    EnablingConditions::Set("UserEnabled", true);
    // Makes the start fail after its client has been created, so there is something to undo: no
    // client may stay alive.
    port->SetSubscribeFails(true);
    subsystem.initialize(*app);
    EXPECT_FALSE(subsystem.Running());
    EXPECT_EQ(TakeStates(), std::vector<State>{State::Stopped});
    EXPECT_EQ(port->LiveClients(), 0u);
    const auto texts = log.texts();
    const auto failed = std::find(texts.begin(), texts.end(), "Could not subscribe to Endpoint Security events.");
    ASSERT_NE(failed, texts.end());
    // Searches from the failure onwards, so a shutdown message logged before it would not count.
    EXPECT_NE(std::find(failed, texts.end(), "Successfully shut down the Endpoint Security client."), texts.end());
    subsystem.uninitialize();
}

TEST_F(ProtectionSubsystemTest, AccessGrantedLaterStartsProtectionFromTheRetry)
{
    port->SetNewClientResult(ESPort::NewClientResult::NotPermitted);
    Subsystem subsystem(port, 5);
    EnablingConditions::Set("UserEnabled", true);
    subsystem.initialize(*app);
    ASSERT_TRUE(WaitForState(State::NotPermitted));
    EXPECT_FALSE(subsystem.Running());
    // The test changes no condition after this, so only the access retry can bring about the
    // start.
    port->SetNewClientResult(ESPort::NewClientResult::Success);
    ASSERT_TRUE(WaitForState(State::Running));
    EXPECT_TRUE(subsystem.Running());
    subsystem.uninitialize();
}

// The conditions change on several threads (the control connection, the scan server's
// watch, the access retry). A thread that saw a condition off must not stop protection
// after another thread has turned it back on and started protection.
TEST_F(ProtectionSubsystemTest, AStopDecidedOnAConditionSinceTurnedBackOnDoesNotEndTheStart)
{
    Subsystem subsystem(port, 0);
    EnablingConditions::Set("UserEnabled", true);
    // Keeps initialize from starting protection, so that the start happens later, with the hook in
    // place.
    EnablingConditions::Set("ScanServerAvailable", false);
    subsystem.initialize(*app);
    ASSERT_FALSE(subsystem.Running());

    std::atomic<pid_t> stopperTid{0};
    std::thread stopper;
    bool stopperWaited = false;
    port->SetBeforeSubscribe([&] {
        // In the middle of the start: the user's switch goes off on another thread, which
        // then waits for the subsystem, and comes back on before the start has ended.
        port->SetBeforeSubscribe({});
        // This thread turns the condition off and then blocks on the subsystem, which is busy
        // starting. When it gets its turn, the condition it acted on is already back on.
        stopper = std::thread([&] {
            stopperTid = ::gettid();
            EnablingConditions::Set("UserEnabled", false);
        });
        // Kept in a variable and asserted after the join: an ASSERT in here would leave only the
        // lambda, and one failing before the join would destroy a joinable thread, which
        // terminates the process.
        stopperWaited = WaitsOnALock(stopperTid);
        // Set from within the start, before it has returned. This must not block on the start, or
        // neither would end.
        EnablingConditions::Set("UserEnabled", true);
    });
    // Completes the conditions and so begins the start that runs the hook.
    EnablingConditions::Set("ScanServerAvailable", true);
    ASSERT_TRUE(stopper.joinable());
    stopper.join();
    ASSERT_TRUE(stopperWaited) << "the other thread never waited for the subsystem";

    EXPECT_TRUE(EnablingConditions::AllMet());
    EXPECT_TRUE(subsystem.Running()) << "every condition holds, yet protection is off";
    const std::vector<State> states = TakeStates();
    ASSERT_FALSE(states.empty());
    // Only the last state is compared, because what matters is that observers end up with the same
    // answer as Running().
    EXPECT_EQ(states.back(), State::Running) << "the last state told is not the one taken";
    subsystem.uninitialize();
}
