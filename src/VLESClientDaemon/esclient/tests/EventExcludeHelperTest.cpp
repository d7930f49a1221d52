#include "EventSource.h"

#include "vlesclientd/EndpointSecurityClient/EventExcludeHelper.h"

#include "vlesclientd/EndpointSecurity/CodeSigningFlags.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

using Veltra::EndpointSecurityClient::EventExcludeHelper;
using VELTRA::ESPort::StandInPort;

namespace {

class EventExcludeHelperTest : public ::testing::Test {
protected:
    // An open by a process with these code-signing facts.
    std::shared_ptr<EsTest::ES::Message> OpenBy(int32_t pid, const std::string& signingId, const std::string& teamId,
                                                uint32_t flags, bool esClient = false)
    {
        auto process = StandInPort::MakeProcess(pid, 501);
        process.signingId = signingId;
        process.teamId = teamId;
        process.codeSigningFlags = flags;
        process.isEsClient = esClient;
        return Take(source.port->AuthOpen("/data/f", process));
    }
    // Delivers a message and returns an owning copy taken in the client's handler, so that it
    // outlives the delivery. The result is null if the message never reaches the handler.
    std::shared_ptr<EsTest::ES::Message> Take(VELTRA::ESPort::PlatformMessage message)
    {
        std::shared_ptr<EsTest::ES::Message> copy;
        // The handle is kept in a local through the delivery. The callback fills `copy` by
        // reference, so it counts on being called before Take() returns.
        auto handle = source.client->RegisterMessageHandlerCallback(
            [&](std::shared_ptr<EsTest::ES::Message> m) { copy = m->Clone(); });
        source.port->Deliver(std::move(message));
        return copy;
    }

    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    EsTest::EventSource source;
};

// Flag bit that must be set before a team or signing id counts: TEAM1 is trusted with it and
// refused with flags 0.
constexpr uint32_t Valid = 0x1;

} // namespace

TEST_F(EventExcludeHelperTest, ExclusionPathsCoverThemselvesAndWhatLiesBelow)
{
    struct Case {
        const char* file;
        const char* exclusion;
        bool excluded;
    };
    // A match ends at a name boundary, so /Users/a covers /Users/a/x/y but not /Users/ab. A
    // trailing slash leaves out the folder itself, a missing leading slash is supplied, and dots
    // and doubled slashes are resolved first: /tmp/../var stands for /var and covers /var/x. Case
    // counts.
    const Case cases[] = {
        {"/Users/a", "/Users/a", true},     {"/Users/a/x/y", "/Users/a", true},   {"/Users/ab", "/Users/a", false},
        {"/Users/a/x", "/Users/a/", true},  {"/Users/a", "/Users/a/", false},     {"/tmp/x", "tmp", true},
        {"/var/x", "/tmp/../var", true},    {"/tmp/x", "/tmp/../var", false},     {"/Users/a/x", "/users/a", false},
        {"/anything/at/all", "/", true},    {"/a/./b//c", "/a/b", true},          {"/a/b/../c", "/a/c", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventExcludeHelper::IsFileNameMatchedByPath(c.file, c.exclusion), c.excluded)
            << c.file << " by " << c.exclusion;
}

TEST_F(EventExcludeHelperTest, ConfiguredAndReceivedPathsAreBothConsulted)
{
    app->config().setString("ExcludeSettings.one.PathPrefix", "/configured");
    // Taken literally, an empty prefix would match every path and exclude everything.
    app->config().setString("ExcludeSettings.two.PathPrefix", "");
    app->config().setString("ExcludePaths.1", "/received");
    app->config().setString("ExcludePaths.2", "");
    EventExcludeHelper helper;
    helper.LoadSettingFromConfig();
    EXPECT_TRUE(helper.IsPathExcluded("/configured/x"));
    EXPECT_TRUE(helper.IsPathExcluded("/received/x"));
    EXPECT_FALSE(helper.IsPathExcluded("/elsewhere/x")) << "an empty value excludes nothing";
    // The received paths are read at every check.
    app->config().remove("ExcludePaths");
    // The same helper, not reloaded, no longer excludes the path.
    EXPECT_FALSE(helper.IsPathExcluded("/received/x"));
}

// A received path is a folder's name, not a setting's text: "${...}" in it is part of the
// name, never a reference to another setting.
TEST_F(EventExcludeHelperTest, AReceivedPathIsTakenAsItStands)
{
    // Defined so that an expansion would succeed: Poco's getString() would turn the stored value
    // into /data/elsewhere, and the two expectations below would swap.
    app->config().setString("probe", "elsewhere");
    app->config().setString("ExcludePaths.1", "/data/${probe}");
    EventExcludeHelper helper;
    helper.LoadSettingFromConfig();
    EXPECT_TRUE(helper.IsPathExcluded("/data/${probe}/x"));
    EXPECT_FALSE(helper.IsPathExcluded("/data/elsewhere/x"));
    app->config().remove("ExcludePaths");
    app->config().remove("probe");
}

TEST_F(EventExcludeHelperTest, TrustedProcessesAreTheDaemonOtherClientsAndValidlySignedNamedOnes)
{
    app->config().setString("ExcludeSettings.team.TeamID", "TEAM1");
    app->config().setString("ExcludeSettings.both.TeamID", "TEAM2");
    // This record names both ids, so they are required together; the record above has only a team
    // and accepts any signing id with it.
    app->config().setString("ExcludeSettings.both.CodeSigningID", "xx.veltra.tool");
    app->config().setString("ExcludeSettings.muted.ProcessPathPrefix", "/opt/muted");
    EventExcludeHelper helper;
    helper.LoadSettingFromConfig();
    EXPECT_TRUE(helper.ProcessIsWhitelisted(nullptr));
    EXPECT_TRUE(helper.ProcessIsWhitelisted(OpenBy(::getpid(), "", "", 0)));
    // Neither signature nor pid speaks for this process; being an Endpoint Security client is
    // enough.
    EXPECT_TRUE(helper.ProcessIsWhitelisted(OpenBy(1000, "", "", 0, true)));
    EXPECT_TRUE(helper.ProcessIsWhitelisted(OpenBy(1000, "any.app", "TEAM1", Valid)));
    EXPECT_FALSE(helper.ProcessIsWhitelisted(OpenBy(1000, "any.app", "TEAM1", 0))) << "signature not valid";
    EXPECT_TRUE(helper.ProcessIsWhitelisted(OpenBy(1000, "xx.veltra.tool", "TEAM2", Valid)));
    EXPECT_FALSE(helper.ProcessIsWhitelisted(OpenBy(1000, "other.tool", "TEAM2", Valid))) << "both must match";
    // The record with the path prefix names neither id, and its missing values must not match the
    // empty ids of this process.
    EXPECT_FALSE(helper.ProcessIsWhitelisted(OpenBy(1000, "", "", Valid))) << "the record of a prefix alone trusts none";

    VeltraTesting::LogCapture log("EndpointSecurityClient.EventExcludeHelper");
    source.port->SetMuteFails(true);
    // Added after `helper` was loaded: only `failing` knows /opt/other, so `helper` later mutes
    // just /opt/muted.
    app->config().setString("ExcludeSettings.second.ProcessPathPrefix", "/opt/other");
    EventExcludeHelper failing;
    failing.LoadSettingFromConfig();
    failing.MuteProcessPathPrefix(*source.client);
    EXPECT_TRUE(log.contains("Could not mute events on /opt/muted", Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(log.contains("Could not mute events on /opt/other", Poco::Message::PRIO_ERROR))
        << "one failure does not stop the others";
    source.port->SetMuteFails(false);
    helper.MuteProcessPathPrefix(*source.client);
    EXPECT_EQ(source.port->CurrentClient()->MutedPrefixes(), (std::set<std::string>{"/opt/muted"}));
}

TEST_F(EventExcludeHelperTest, AllowOpenAnswersOpensAndReleasesClosesUnremembered)
{
    auto open = source.Open("/data/a");
    auto close = source.Close("/data/b");
    EventExcludeHelper::AllowOpen(nullptr, true, true);
    EXPECT_TRUE(source.port->Answers().empty());
    // A close let pass unscanned (an excluded path, a trusted writer) is never taken for clean.
    EventExcludeHelper::AllowOpen(close, true, true);
    ASSERT_TRUE(source.AnswerOf(close));
    // Remembering was asked for, yet the recorded answer says no.
    EXPECT_FALSE(source.AnswerOf(close)->cache);
    EventExcludeHelper::AllowOpen(open, false, false);
    ASSERT_TRUE(source.AnswerOf(open));
    EXPECT_FALSE(source.AnswerOf(open)->allowed);
}
