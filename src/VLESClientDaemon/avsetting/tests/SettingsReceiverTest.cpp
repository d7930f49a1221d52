/*
 * Checks how control frames become settings, conditions and cache clears. Most tests call
 * ParseSettingMessage directly, so everything happens on the test's own thread and the counters
 * can be read at once; one test posts frames through the notification centre and has to wait for
 * the worker. The fixture supplies a Poco application for the configuration and counts the
 * notifications that the code under test posts.
 */
#include "vlesclientd/AVSetting/MessageReceiver.h"
#include "vlesclientd/AVSetting/Subsystem.h"
#include "vlesclientd/AVSetting/User.h"
#include "vlesclientd/EnablingConditions.h"
#include "vlesclientd/Notification/ClearEndpointSecurityCache.h"
#include "vlesclientd/Notification/EnablingConditionChanged.h"
#include "vlesclientd/Notification/Observer.h"
#include "vlesclientd/Notification/ReceivedControlMessage.h"

#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/MessageFactory.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/ServiceShutdownMessage.h"

#include "testing/LogCapture.h"

#include <Poco/NotificationCenter.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/MapConfiguration.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using Veltra::AVSetting::MessageReceiver;
using Veltra::AVSetting::User;
namespace Protocol = VELTRA::CommunicationProtocol;
namespace RTP = VELTRA::CommunicationProtocol::RealTimeProtection;
namespace Notification = Veltra::Notification;

namespace {

// Builds the frame a real sender would: type and body come from the message itself, and the length
// is the body's size in bytes.
Protocol::MessageFrame FrameOf(Protocol::Message& message)
{
    Protocol::MessageFrame frame;
    frame.type = static_cast<int32_t>(message.Type());
    frame.body = message.Serialize();
    frame.length = static_cast<int32_t>(frame.body.size());
    return frame;
}

// Allows types and bodies that the message classes would not produce, such as type 9 or text that
// is not JSON.
Protocol::MessageFrame Raw(int type, const std::string& body)
{
    Protocol::MessageFrame frame;
    frame.type = type;
    frame.body = body;
    frame.length = static_cast<int32_t>(body.size());
    return frame;
}

// Each test gets a fresh fixture, hence a fresh configuration and counters at 0. The notification
// centre is shared by the whole process, so TearDown must take the observers out before the
// fixture goes.
class SettingsReceiverTest : public ::testing::Test {
protected:
    using ChangeObserver = Notification::Observer<SettingsReceiverTest, Notification::EnablingConditionChanged>;
    using ClearObserver = Notification::Observer<SettingsReceiverTest, Notification::ClearEndpointSecurityCache>;
    void SetUp() override
    {
        auto& center = Poco::NotificationCenter::defaultCenter();
        center.addObserver(ChangeObserver(*this, &SettingsReceiverTest::OnChange));
        center.addObserver(ClearObserver(*this, &SettingsReceiverTest::OnClear));
    }
    void TearDown() override
    {
        auto& center = Poco::NotificationCenter::defaultCenter();
        // A newly built observer serves for removal, since observers compare equal by object and
        // method.
        center.removeObserver(ChangeObserver(*this, &SettingsReceiverTest::OnChange));
        center.removeObserver(ClearObserver(*this, &SettingsReceiverTest::OnClear));
    }
    void OnChange(const Poco::AutoPtr<Notification::EnablingConditionChanged>&) { Count(changes); }
    void OnClear(const Poco::AutoPtr<Notification::ClearEndpointSecurityCache>&) { Count(clears); }
    // Runs on whichever thread posted the notification, the test's or the receiver's worker, hence
    // the lock.
    void Count(int& counter)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++counter;
        m_changed.notify_all();
    }
    // Returns at once when the count is already reached, and false after 10 seconds without
    // reaching it. The counter is passed by reference so that the predicate sees it grow.
    bool WaitFor(int& counter, int value)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return counter >= value; });
    }
    // Spells the key out instead of asking EnablingConditions, so a change of the stored name
    // would fail the tests. A missing condition reads as false.
    static bool Condition()
    {
        return Poco::Util::Application::instance().config().getBool(
            "EndpointSecurityClient.EnablingConditions.UserEnabled", false);
    }

    // User and EnablingConditions reach their configuration through Application::instance(), so
    // this must exist before either is used.
    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    int changes = 0;
    int clears = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace

TEST_F(SettingsReceiverTest, TheUsersSwitchBecomesTheSettingAndItsCondition)
{
    MessageReceiver receiver;
    RTP::ChangeStatus on;
    on.Enabled(true);
    EXPECT_TRUE(receiver.ParseSettingMessage(FrameOf(on)));
    EXPECT_TRUE(User::Enabled());
    EXPECT_TRUE(Condition());
    // The condition did not exist before, so creating it as true is the first change.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(receiver.ParseSettingMessage(FrameOf(on)));
    EXPECT_EQ(changes, 1) << "the same choice again changes nothing";
    // The value is the text "false", not a JSON boolean, and still switches the condition off.
    EXPECT_TRUE(receiver.ParseSettingMessage(Raw(2, R"({"Enabled":"false"})")));
    EXPECT_FALSE(Condition());
    EXPECT_EQ(changes, 2);

    VeltraTesting::LogCapture log("AVSetting.MessageReceiver");
    // The object is valid JSON but holds no "Enabled": the failure comes when the value is read,
    // which is logged, and before anything is stored.
    EXPECT_FALSE(receiver.ParseSettingMessage(Raw(2, "{}")));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "Error parsing incoming settings message: "));
    EXPECT_FALSE(Condition());
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsReceiverTest, ExclusionPathsAreNumberedInOrderAndReplacedWhole)
{
    MessageReceiver receiver;
    RTP::ExcludePathMessage paths;
    // Given out of order on purpose: the set sorts them, so "/a" gets number 1 and "/b" number 2.
    paths.ExcludePaths({"/b", "/a"});
    EXPECT_TRUE(receiver.ParseSettingMessage(FrameOf(paths)));
    auto& config = app->config();
    EXPECT_EQ(config.getString("ExcludePaths.1"), "/a");
    EXPECT_EQ(config.getString("ExcludePaths.2"), "/b");
    EXPECT_EQ(User::ExcludePaths(), (std::set<std::string>{"/a", "/b"}));
    paths.ExcludePaths({});
    EXPECT_TRUE(receiver.ParseSettingMessage(FrameOf(paths)));
    EXPECT_FALSE(config.has("ExcludePaths.1"));
    EXPECT_TRUE(User::ExcludePaths().empty());
}

// Paths are bytes: one that is no UTF-8 is taken byte for byte; a frame whose bytes are no
// Base64 is one error line and leaves the paths as they were.
TEST_F(SettingsReceiverTest, ExclusionPathsOfAnyBytesAreTakenAsTheyAre)
{
    MessageReceiver receiver;
    RTP::ExcludePathMessage paths;
    paths.ExcludePaths({"/data/bad\xff\xfe", "/data/plain"});
    EXPECT_TRUE(receiver.ParseSettingMessage(FrameOf(paths)));
    EXPECT_EQ(User::ExcludePaths(), (std::set<std::string>{"/data/bad\xff\xfe", "/data/plain"}));

    VeltraTesting::LogCapture log("AVSetting.MessageReceiver");
    // The valid "/x" must not be stored either: the bad entry fails the whole frame before the old
    // paths are removed.
    EXPECT_FALSE(receiver.ParseSettingMessage(Raw(1, R"({"ExcludePath":["/x"],"ExcludePathBase64":["#"]})")));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "Error parsing incoming settings message: "));
    EXPECT_EQ(User::ExcludePaths(), (std::set<std::string>{"/data/bad\xff\xfe", "/data/plain"}));

    // A folder's name, not a setting's text: "${...}" in it names no other setting.
    app->config().setString("probe", "elsewhere");
    // With "probe" set, a read that expands references would return "/data/elsewhere".
    paths.ExcludePaths({"/data/${probe}"});
    EXPECT_TRUE(receiver.ParseSettingMessage(FrameOf(paths)));
    EXPECT_EQ(User::ExcludePaths(), (std::set<std::string>{"/data/${probe}"}));
    app->config().remove("probe");
}

TEST_F(SettingsReceiverTest, FramesNotUnderstoodChangeNothingAndLogNothing)
{
    MessageReceiver receiver;
    VeltraTesting::LogCapture log("AVSetting.MessageReceiver");
    // These three are refused before the try block, whose handler is the receiver's only log
    // output.
    EXPECT_FALSE(receiver.ParseSettingMessage(Raw(9, "{}")));
    EXPECT_FALSE(receiver.ParseSettingMessage(Raw(2, "not json")));
    EXPECT_FALSE(receiver.ParseSettingMessage(Raw(2, "[true]")));
    RTP::CurrentStatus status;
    EXPECT_TRUE(receiver.ParseSettingMessage(FrameOf(status))) << "a frame this daemon only sends is ignored";
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(changes, 0);
}

TEST_F(SettingsReceiverTest, ACacheClearEmptiesThePlatformsCache)
{
    MessageReceiver receiver;
    RTP::ClearCacheMessage clear;
    EXPECT_TRUE(receiver.ParseSettingMessage(FrameOf(clear)));
    // No wait is needed: the post delivers on the calling thread before ParseSettingMessage
    // returns.
    EXPECT_EQ(clears, 1);
}

TEST_F(SettingsReceiverTest, PostedFramesAreAppliedInArrivalOrder)
{
    Veltra::AVSetting::Subsystem subsystem;
    subsystem.initialize(*app);
    RTP::ChangeStatus on;
    on.Enabled(true);
    RTP::ChangeStatus off;
    off.Enabled(false);
    for (auto* message : {&on, &off, &on}) {
        // The notification only refers to the frame, so the frame must outlive the post; the
        // receiver copies it during delivery.
        const Protocol::MessageFrame frame = FrameOf(*message);
        Poco::NotificationCenter::defaultCenter().postNotification(new Notification::ReceivedControlMessage(frame));
    }
    // Construction creates the condition as false (1) and initialize finds it unchanged; on, off,
    // on then give 2, 3 and 4. Applied as on, on, off they would give only 3, and the wait would
    // fail.
    ASSERT_TRUE(WaitFor(changes, 4)); // the start's own evaluation, then three switches
    EXPECT_TRUE(Condition());
    subsystem.uninitialize();
    const Protocol::MessageFrame late = FrameOf(off);
    Poco::NotificationCenter::defaultCenter().postNotification(new Notification::ReceivedControlMessage(late));
    // Can be checked at once, because no worker is left that could apply the frame later.
    EXPECT_TRUE(Condition()) << "no longer received";
}

TEST_F(SettingsReceiverTest, AFilesSwitchHoldsFromTheStartAndMasksTheRunTimeValue)
{
    Poco::AutoPtr<Poco::Util::MapConfiguration> file(new Poco::Util::MapConfiguration);
    file->setString("UserEnabled", "true");
    app->config().add(file, -100, false);
    // Construction alone sets the condition; initialize is not called here.
    Veltra::AVSetting::Subsystem subsystem;
    EXPECT_TRUE(Condition()) << "before any client daemon connected";
    // Writes to another layer, while reads find the file's layer first.
    User::Enabled(false);
    EXPECT_TRUE(User::Enabled()) << "the file's value stays";
}
