#include "vlesclientd/EndpointSecurityClient/FullDiskAccess.h"

#include "vlesclientd/EnablingConditions.h"
#include "vlesclientd/Notification/EnablingConditionChanged.h"
#include "vlesclientd/Notification/OnAccessScanningStateChanged.h"

#include "endpointsecurity/FanotifyPort.h"
#include "endpointsecurity/StandInPort.h"
#include "testing/TempRoot.h"

#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Util/Application.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

using Veltra::EnablingConditions;
using Veltra::EndpointSecurityClient::FullDiskAccess;
using State = Veltra::Notification::OnAccessScanningStateChanged::State;
using VELTRA::ESPort::StandInPort;
namespace NewClientResult = VELTRA::ESPort::NewClientResult;
using namespace std::chrono_literals;

namespace {

// Poco's getBool without a default throws when the key is absent, so this works only once the
// condition has been given a value. It also needs the fixture's application object to be alive.
bool Granted()
{
    return Poco::Util::Application::instance().config().getBool(
        "EndpointSecurityClient.EnablingConditions.FullDiskAccess");
}

class FullDiskAccessTest : public ::testing::Test {
protected:
    using StateObserver = Poco::NObserver<FullDiskAccessTest, Veltra::Notification::OnAccessScanningStateChanged>;
    using ConditionObserver = Poco::NObserver<FullDiskAccessTest, Veltra::Notification::EnablingConditionChanged>;

    void SetUp() override
    {
        Poco::NotificationCenter::defaultCenter().addObserver(StateObserver(*this, &FullDiskAccessTest::OnState));
        Poco::NotificationCenter::defaultCenter().addObserver(
            ConditionObserver(*this, &FullDiskAccessTest::OnCondition));
    }
    void TearDown() override
    {
        // Poco finds the observer to remove by comparing target and method, so a fresh temporary
        // equal to the one added is enough. The center outlives the fixture, and an observer left
        // behind would be called on a destroyed object.
        Poco::NotificationCenter::defaultCenter().removeObserver(StateObserver(*this, &FullDiskAccessTest::OnState));
        Poco::NotificationCenter::defaultCenter().removeObserver(
            ConditionObserver(*this, &FullDiskAccessTest::OnCondition));
    }
    void OnCondition(const Poco::AutoPtr<Veltra::Notification::EnablingConditionChanged>&)
    {
        // The flag itself is not guarded by m_mutex. Taking the mutex here keeps the wake-up from
        // falling between WaitUntilGranted's check and its sleep, where it would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }
    void OnState(const Poco::AutoPtr<Veltra::Notification::OnAccessScanningStateChanged>& notification)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back(notification->NewState());
        m_changed.notify_all();
    }
    std::vector<State> States()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }
    // Counts from the start of the test, since m_states is not emptied: to wait for one more
    // state, pass the present size plus one. Returns false on timeout, which a caller can also use
    // to show that nothing came.
    bool WaitForStates(size_t count, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_states.size() >= count; });
    }
    // Waits on the flag rather than on a state, because a successful test posts no state.
    bool WaitUntilGranted()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return Granted(); });
    }

    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    std::shared_ptr<StandInPort> port = std::make_shared<StandInPort>();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<State> m_states;
};

} // namespace

TEST_F(FullDiskAccessTest, TheConditionIsFalseUntilTested)
{
    FullDiskAccess access(port);
    EXPECT_FALSE(Granted());
    EXPECT_EQ(port->ClientsCreated(), 0u);
}

TEST_F(FullDiskAccessTest, GrantedAtStartTakesOneClientAndNoRetry)
{
    FullDiskAccess access(port, 10);
    EXPECT_TRUE(access.IsGranted());
    EXPECT_TRUE(Granted());
    EXPECT_EQ(port->ClientsCreated(), 1u);
    EXPECT_EQ(port->LiveClients(), 0u) << "the test client is destroyed at once";
    EXPECT_TRUE(States().empty());
}

TEST_F(FullDiskAccessTest, EachCreationFailurePostsItsState)
{
    struct Case {
        uint32_t result;
        State state;
    };
    const std::vector<Case> cases = {
        {NewClientResult::NotPermitted, State::NotPermitted},   {NewClientResult::NotEntitled, State::NotEntitled},
        {NewClientResult::TooManyClients, State::TooManyClients}, {NewClientResult::NotPrivileged, State::NotPrivileged},
        {NewClientResult::Internal, State::NotPrivileged},        {NewClientResult::InvalidArgument, State::NotPrivileged},
    };
    FullDiskAccess access(port, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        port->SetNewClientResult(c.result);
        // Turned on before each case, so that a false flag afterwards comes from this test and not
        // from the case before.
        EnablingConditions::Set(FullDiskAccess::ConditionName, true);
        EXPECT_FALSE(access.TestAndSetStatus());
        EXPECT_FALSE(Granted());
        ASSERT_FALSE(States().empty());
        EXPECT_EQ(States().back(), c.state);
    }
}

TEST_F(FullDiskAccessTest, AFailedTestIsRepeatedUntilItFirstSucceeds)
{
    port->SetNewClientResult(NewClientResult::NotPermitted);
    FullDiskAccess access(port, 10);
    EXPECT_FALSE(access.IsGranted());
    // The timer posts the failure again at every period.
    ASSERT_TRUE(WaitForStates(3));
    // States() returns a copy, so the timer can go on appending while the loop runs.
    for (State state : States())
        EXPECT_EQ(state, State::NotPermitted);

    port->SetNewClientResult(NewClientResult::Success);
    ASSERT_TRUE(WaitUntilGranted());
    // Once granted, the test is never repeated: a later failure is not noticed by it.
    port->SetNewClientResult(NewClientResult::NotPermitted);
    const size_t created = port->ClientsCreated();
    // The baseline for the wait below: the port now refuses again, so one more test would post
    // NotPermitted and bring the count to posted + 1.
    const size_t posted = States().size();
    EXPECT_FALSE(WaitForStates(posted + 1, 100ms)) << "tested again after it was granted";
    EXPECT_EQ(port->ClientsCreated(), created);
    EXPECT_TRUE(Granted());
}

TEST_F(FullDiskAccessTest, OnLinuxItIsGrantedWhereFanotifyPermissionEventsAreAllowed)
{
    VeltraTesting::TempDir folder;
    VELTRA::ESPort::FanotifySettings settings;
    settings.protectedPaths = {folder.path()}; // nothing is marked: the test only creates a client
    auto fanotify = std::make_shared<VELTRA::ESPort::FanotifyPort>(settings);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The ids are dropped in a child because the parent needs root again further down. The child
    // reports by exit code: 0 for the expected refusal, 1 for another outcome, 2 when the ids
    // could not be dropped. If it hangs, the alarm kills it and WIFEXITED is false in the parent.
    if (child == 0) {
        ::alarm(10);
        // Without CAP_SYS_ADMIN (here: as nobody) the entitlement counts as missing.
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        FullDiskAccess access(fanotify, 0);
        const bool granted = access.IsGranted();
        const auto states = States();
        ::_exit(!granted && !Granted() && states == std::vector<State>{State::NotEntitled} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused as NotEntitled without the capability";

    // Checked only after the child's half, so a run without root still tests the refusal.
    if (::geteuid() != 0)
        GTEST_SKIP() << "creating a fanotify client needs root";
    FullDiskAccess access(fanotify, 0);
    EXPECT_TRUE(access.IsGranted());
    EXPECT_TRUE(Granted());
}
