// Who may change the whole machine's protection, against the real vlavclientd with a
// stand-in on-access daemon on its control socket: a local user who is neither root nor an
// administrator sees the guarding permissions withdrawn, may send back what he was shown,
// and changes neither the monitor switch nor the on-access settings nor the update
// settings nor the options password; an administrator (a member of "AdminGroups") may.
#include "WordsTestSupport.h"

#include "testing/FakeOnAccessDaemon.h"
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/PasswordForms.h"
#include "vlavcommon/UglyCryptor.h"

#include <functional>

#include <grp.h>

namespace {

using namespace Words;
using OnAccessTest::Frame;

std::string B64(const std::string& text) { return VELTRA::FastBase64::Encode(text); }

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The name of the group of uid 65534 ("nogroup" on Debian).
std::string GroupOfNobody()
{
    const group* entry = ::getgrgid(Nobody);
    return entry ? entry->gr_name : "nogroup";
}

class ProtectionWords : public WordsTest {
protected:
    std::string settings() const override
    {
        return administrator() ? "AdminGroups = wheel, " + GroupOfNobody() + ", no-such-group\n" : std::string();
    }
    virtual bool administrator() const { return false; }

    // The reply's settings text, stamps and dates masked, without the on-access state.
    std::string Read(uid_t uid, const std::string& word)
    {
        const auto reply = Send(uid, word + "\n");
        if (!reply)
            return "no reply";
        return DaemonTest::WithoutOnAccessStatus(Masked(VELTRA::FastBase64::Decode(*reply), started));
    }
    static std::string Monitor(const std::string& members) { return "{}" + C + "{}" + C + "{" + members + "}"; }
    bool SawFrame(const std::string& body)
    {
        for (const auto& frame : onAccess.Frames())
            if (frame.body.find(body) != std::string::npos)
                return true;
        return false;
    }
    // Waits for the frame that root's own change of the exclusions brings: every frame a
    // user's earlier change could have caused has come by then.
    void AnchorOnRootsExclusion()
    {
        EXPECT_FALSE(Send(Root, "SOACONFIG\n" + B64(R"({"ProfileID":"SOA","ExcludePaths":"/root-anchor"})")));
        EXPECT_TRUE(onAccess.WaitForFrame([](const Frame& f) { return f.body.find("/root-anchor") != std::string::npos; }))
            << DaemonTest::ReadLog(root);
    }

    OnAccessTest::FakeOnAccessDaemon onAccess{root("/var/run/veltra/vlesclientsock")};
    const std::string S = R"("MAPSETTINGSUPDATETIMESTAMP":"S")";
};

TEST_F(ProtectionWords, AUserWhoIsNoAdministratorSeesTheLockAndChangesNothingThatProtectsTheMachine)
{
    ASSERT_TRUE(onAccess.WaitForConnections(1));
    const std::string proxySecret = VELTRA::UglyCryptor::Encrypt("proxy secret");
    const std::string update = R"({"UpdateMode":"1"})" + C + R"({"UserName":"bob"})" + C +
                               R"({"ProxyAddress":"proxy.corp","ProxyPassword":")" + proxySecret + R"("})";
    ASSERT_FALSE(Send(Root, "SIGUPDATESETTING\n" + B64(update)));
    const std::string soa = Read(Root, "GETSOACONFIG");
    const std::string storedUpdate = Read(Root, "GETSIGUPDATESETTING");
    ASSERT_FALSE(Send(Root, "PGMUPDATESETTING\n" + B64(R"({"UpdateMode":"1"})" + C + "{}" + C + "{}")));
    const std::string storedProgramUpdate = Read(Root, "GETPGMUPDATESETTING");
    ASSERT_NE(storedProgramUpdate.find(R"("UpdateMode":"1")"), std::string::npos) << storedProgramUpdate;

    // Root's view is the stored one; the user's shows the permissions that guard the
    // machine's protection withdrawn.
    EXPECT_EQ(Read(Root, "GETCONFIG"),
              "{}" + C + R"({"AllowUserSetting":"TRUE","AllowUserUpdate":"TRUE",)" + S + "}" + C + "{}");
    const std::string shown = Read(Nobody, "GETCONFIG");
    EXPECT_EQ(shown, "{}" + C + R"({"AllowUserMonitor":"FALSE","AllowUserSetting":"FALSE","AllowUserUpdate":"FALSE",)" +
                         S + "}" + C + "{}");

    const std::string typedPassword = VELTRA::UglyCryptor::Encrypt("users choice");
    Run({
        // The monitor switch and the timed disable.
        {Nobody, "CONFIG\n" + B64(Monitor(R"("Enable":"FALSE")")), "no reply"},
        {Nobody, "CONFIG\n" + B64(Monitor(R"("DisableMinutes":"600000","DisableType":"2")")), "no reply"},
        // The options password and the permissions.
        {Nobody, "CONFIG\n" + B64("{}" + C + R"({"OptionPassword":")" + typedPassword + R"("})" + C + "{}"), "no reply"},
        // The on-access exclusions and the update settings.
        {Nobody,
         "SOACONFIG\n" +
             B64(R"({"ExcludePaths":"/home|/tmp|/srv","MaxArchiveSize":"300","MaxFileSize":"0","ProfileID":"SOA"})"),
         "no reply"},
        {Nobody, "SIGUPDATESETTING\n" + B64(R"({"UpdateMode":"3"})" + C + "{}" + C + "{}"), "no reply"},
        // The program-update settings are update settings too (mode 4: a full update at once).
        {Nobody, "PGMUPDATESETTING\n" + B64(R"({"UpdateMode":"4"})" + C + "{}" + C + "{}"), "no reply"},
        {Root, "log CONFIG refused for user 65534: it changes Enable, which only root and administrators may",
         "logged"},
        {Root, "log CONFIG refused for user 65534: it changes DisableType,DisableMinutes", "logged"},
        {Root, "log CONFIG refused for user 65534: it changes OptionPassword", "logged"},
        {Root, "log SOACONFIG refused for user 65534: it changes ExcludePaths, which", "logged"},
        {Root, "log SIGUPDATESETTING refused for user 65534: it changes UpdateMode", "logged"},
        {Root, "log PGMUPDATESETTING refused for user 65534: it changes UpdateMode", "logged"},
    });
    EXPECT_EQ(Read(Root, "GETCONFIG"),
              "{}" + C + R"({"AllowUserSetting":"TRUE","AllowUserUpdate":"TRUE",)" + S + "}" + C + "{}");
    EXPECT_EQ(Read(Root, "GETSOACONFIG"), soa);
    EXPECT_EQ(Read(Root, "GETSIGUPDATESETTING"), storedUpdate);
    EXPECT_EQ(Read(Root, "GETPGMUPDATESETTING"), storedProgramUpdate);

    // What his front end was shown, sent back, is taken (the configuration's reply is the
    // configuration as he sees it), and changes nothing either.
    const std::string before = DaemonTest::ReadLog(root);
    const auto config = Send(Nobody, "GETCONFIG\n");
    ASSERT_TRUE(config);
    const auto reply = Send(Nobody, "CONFIG\n" + *config);
    ASSERT_TRUE(reply) << DaemonTest::ReadLog(root);
    EXPECT_EQ(DaemonTest::WithoutOnAccessStatus(Masked(VELTRA::FastBase64::Decode(*reply), started)), shown);
    for (const char* word : {"SOACONFIG", "SIGUPDATESETTING", "PGMUPDATESETTING"}) {
        const auto text = Send(Nobody, std::string("GET") + word + "\n");
        ASSERT_TRUE(text) << word;
        EXPECT_FALSE(Send(Nobody, std::string(word) + "\n" + *text)) << word;
    }
    EXPECT_EQ(Read(Root, "GETSOACONFIG"), soa);
    EXPECT_EQ(Read(Root, "GETSIGUPDATESETTING"), storedUpdate);
    EXPECT_EQ(Read(Root, "GETPGMUPDATESETTING"), storedProgramUpdate);
    const std::string after = DaemonTest::ReadLog(root);
    for (const std::string word : {"CONFIG", "SOACONFIG", "SIGUPDATESETTING", "PGMUPDATESETTING"}) {
        const std::string refusal = word + " refused for user 65534";
        EXPECT_EQ(Count(after, refusal), Count(before, refusal)) << word;
    }

    // The on-access daemon heard of none of it.
    AnchorOnRootsExclusion();
    EXPECT_FALSE(SawFrame("/srv"));
    EXPECT_FALSE(SawFrame(R"({"Enabled":false})"));
}

// His front end asks for the configuration every second and takes each changed answer
// for a new configuration (its windows then act on it): the view he is given changes
// only when the stored configuration does, the second of the asking aside.
TEST_F(ProtectionWords, AUsersViewChangesOnlyWithTheStoredConfiguration)
{
    ASSERT_TRUE(onAccess.WaitForConnections(1));
    // Every table of both layers filled, and an options password (which he sees hashed).
    ASSERT_TRUE(Send(Root, "CONFIG\n" + B64(R"({"MainHQS":"hqs.example:8443"})" + C +
                                            R"({"AllowUserScan":"TRUE","OptionPassword":")" +
                                            VELTRA::UglyCryptor::Encrypt("Sesam-42") + R"("})" + C +
                                            R"({"DisableMinutes":"5"})")));
    ASSERT_FALSE(Send(Root, "HQSCONFIG\n" + B64(R"({"MainHQS":"hqs.example:8443"})" + C +
                                                R"({"AllowUserMonitor":"TRUE","AllowUserSetting":"TRUE"})" + C +
                                                R"({"Enable":"TRUE"})")));
    for (const std::string word : {"GETCONFIG", "GETHQSCONFIG"}) {
        SCOPED_TRACE(word);
        const auto first = Send(Nobody, word + "\n");
        ASSERT_TRUE(first);
        const std::string shown = VELTRA::FastBase64::Decode(*first);
        EXPECT_NE(shown.find(R"("AllowUserSetting":"FALSE")"), std::string::npos) << shown;
        // 1.1 s later the daemon's clock reads another second.
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(Eventually([&] { return std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(1100); }));
        const auto again = Send(Nobody, word + "\n");
        ASSERT_TRUE(again);
        EXPECT_EQ(VELTRA::FastBase64::Decode(*again), shown);
    }

    // A change of the stored configuration reaches him.
    const std::string before = Read(Nobody, "GETCONFIG");
    ASSERT_TRUE(Send(Root, "CONFIG\n" + B64(Monitor(R"("DisableMinutes":"10")"))));
    const std::string after = Read(Nobody, "GETCONFIG");
    EXPECT_NE(after, before);
    EXPECT_NE(after.find(R"("DisableMinutes":"10")"), std::string::npos) << after;
    EXPECT_NE(after.find(R"("AllowUserSetting":"FALSE")"), std::string::npos) << after;
}

class AdministratorProtectionWords : public ProtectionWords {
protected:
    bool administrator() const override { return true; }
};

TEST_F(AdministratorProtectionWords, AnAdministratorChangesTheProtectionAsHisPermissionsAllow)
{
    ASSERT_TRUE(onAccess.WaitForConnections(1));
    EXPECT_EQ(Read(Nobody, "GETCONFIG"),
              "{}" + C + R"({"AllowUserSetting":"TRUE","AllowUserUpdate":"TRUE",)" + S + "}" + C + "{}");
    ASSERT_TRUE(Send(Nobody, "CONFIG\n" + B64(Monitor(R"("Enable":"FALSE")"))));
    EXPECT_TRUE(onAccess.WaitForFrame([](const Frame& f) { return f.body == R"({"Enabled":false})"; }))
        << DaemonTest::ReadLog(root);
    EXPECT_FALSE(Send(Nobody, "SOACONFIG\n" + B64(R"({"ProfileID":"SOA","ExcludePaths":"/srv"})")));
    EXPECT_TRUE(onAccess.WaitForFrame([](const Frame& f) { return f.body.find("/srv") != std::string::npos; }));

    EXPECT_FALSE(Send(Nobody, "PGMUPDATESETTING\n" + B64(R"({"UpdateMode":"2"})" + C + "{}" + C + "{}")));
    EXPECT_NE(Read(Root, "GETPGMUPDATESETTING").find(R"("UpdateMode":"2")"), std::string::npos);

    // Without AllowUserSetting, no administrator changes the settings or the password.
    ASSERT_TRUE(Send(Root, "CONFIG\n" + B64("{}" + C + R"({"AllowUserSetting":"FALSE"})" + C + "{}")));
    Run({
        {Nobody, "SOACONFIG\n" + B64(R"({"ProfileID":"SOA","ExcludePaths":"/home"})"), "no reply"},
        {Nobody,
         "CONFIG\n" + B64("{}" + C + R"({"OptionPassword":")" + VELTRA::UglyCryptor::Encrypt("x") + R"("})" + C + "{}"),
         "no reply"},
        {Root, "log command SOACONFIG refused for user 65534", "logged"},
        {Root, "log CONFIG refused for user 65534: it changes OptionPassword", "logged"},
    });
    EXPECT_EQ(Read(Root, "GETCONFIG"),
              "{}" + C + R"({"AllowUserSetting":"FALSE","AllowUserUpdate":"TRUE",)" + S + "}" + C +
                  R"({"Enable":"FALSE",)" + S + "}");
}

// "Delete password" of the settings page: the page sends its configuration with the
// options password cleared (the settings text names it in its removal list), or a client
// sends it empty. An administrator who may change settings clears it that way; a
// configuration without it keeps it.
TEST_F(AdministratorProtectionWords, AnAdministratorClearsTheOptionsPasswordAndATextWithoutItKeepsIt)
{
    const std::string password = VELTRA::UglyCryptor::Encrypt("Sesam-42");
    const auto setPassword = [&] {
        ASSERT_TRUE(Send(Root, "CONFIG\n" + B64("{}" + C + R"({"OptionPassword":")" + password + R"("})" + C + "{}")));
        ASSERT_NE(Read(Root, "GETCONFIG").find(password), std::string::npos);
    };
    // What the settings page sends: the configuration it was given, the password cleared.
    const auto pageText = [&] {
        const auto given = Send(Nobody, "GETCONFIG\n");
        auto value = std::make_shared<VELTRA::ConfigSetting>();
        VELTRA::ConfigSettingParser page(value, nullptr, nullptr);
        EXPECT_TRUE(given && page.ParseConfig(*given));
        value->UserChangeAllowed(true);
        value->OptionsPassword("");
        return page.ConfigToString();
    };
    struct Case {
        const char* name;
        std::function<std::string()> text; // Base64
    };
    const Case cases[] = {
        {"the settings page's delete password", pageText},
        {"an empty value", [] { return B64("{}" + C + R"({"OptionPassword":""})" + C + "{}"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPassword();
        // A configuration that does not name the password keeps it.
        ASSERT_TRUE(Send(Nobody, "CONFIG\n" + B64(Monitor(R"("Enable":"TRUE")"))));
        EXPECT_NE(Read(Root, "GETCONFIG").find(password), std::string::npos);
        const std::string text = c.text();
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(Send(Nobody, "CONFIG\n" + text));
        const std::string stored = Read(Root, "GETCONFIG");
        EXPECT_EQ(stored.find("OptionPassword"), std::string::npos) << stored;
    }
}

} // namespace
