// The real daemon against an unprivileged local user (uid 65534) who tries to stall it,
// flood it, rewrite its log or read its secrets over the command socket.
#include "vlavclientdtest/DaemonFixture.h"

#include "vlavclientd/SocketDispatcher.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/PasswordForms.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <grp.h>

using DaemonTest::Nobody;
using DaemonTest::Request;
using DaemonTest::RequestAs;
using DaemonTest::TricklingClient;
using VELTRA::FastBase64;
using VELTRA::PasswordForms;
using VELTRA::UglyCryptor;

namespace {

const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
const std::string S = "\"MAPSETTINGSUPDATETIMESTAMP\":\"S\"";

std::string B64(const std::string& text) { return FastBase64::Encode(text); }

using DaemonHostilePeer = DaemonTest::DaemonFixture;

TEST_F(DaemonHostilePeer, ClientsThatTrickleOrStaySilentHoldOnlyTheirOwnConnections)
{
    // A byte now and then keeps each receive within its time-out, for ever.
    std::vector<std::unique_ptr<TricklingClient>> slow;
    for (auto interval : {std::chrono::milliseconds(50), std::chrono::milliseconds(50), std::chrono::milliseconds(std::chrono::hours(1))}) {
        slow.push_back(std::make_unique<TricklingClient>(daemon.SocketPath(), Nobody, interval));
        ASSERT_TRUE(slow.back()->Connected());
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "information") << i;
    EXPECT_EQ(GetAs("GETSODCONFIG", Nobody), "{" + S + ",\"ProfileID\":\"SOD\"}");
}

TEST_F(DaemonHostilePeer, OneUserCannotTieUpTheDaemonWithConnections)
{
    // The held requests are given up at the read deadline, which starts when the daemon
    // takes each one up: the daemon must hold all of them (it has read their first bytes)
    // well within it, or it has room again when the extra one comes. A connection only
    // connected may still wait to be accepted. The clients are made first and connect
    // together, so that the time a busy machine takes to start their processes does not
    // count. A machine too busy even so gets another try.
    std::vector<std::unique_ptr<TricklingClient>> held;
    for (int attempt = 1;; ++attempt) {
        held.clear();
        int gate[2];
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        for (std::size_t i = 0; i < RequestReader::MaxPendingPerUser; ++i)
            held.push_back(std::make_unique<TricklingClient>(daemon.SocketPath(), Nobody, std::chrono::hours(1), 1000,
                                                             gate[0]));
        ::close(gate[0]);
        const auto start = std::chrono::steady_clock::now();
        const std::string go(held.size(), 'g');
        const bool released = ::write(gate[1], go.data(), go.size()) == static_cast<ssize_t>(go.size());
        ::close(gate[1]);
        ASSERT_TRUE(released);
        for (std::size_t i = 0; i < held.size(); ++i)
            ASSERT_TRUE(held[i]->Connected()) << i;
        bool all = true;
        for (std::size_t i = 0; i < held.size() && all; ++i)
            all = held[i]->HeldByDaemon(std::chrono::seconds(60));
        if (all &&
            std::chrono::steady_clock::now() - start < std::chrono::seconds(SocketDispatcher::RequestReadTimeoutSeconds / 2))
            break;
        ASSERT_LT(attempt, 5) << "the daemon never held the connections quickly enough";
    }
    // One more of the same user is dropped at once (perhaps before its first byte);
    // root is still served.
    TricklingClient extra(daemon.SocketPath(), Nobody, std::chrono::milliseconds(10));
    EXPECT_EQ(Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "information");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!extra.Dropped() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(extra.Dropped());
    EXPECT_FALSE(held.front()->Dropped());
    held.clear();
    ASSERT_EQ(daemon.Terminate(), 0);
    EXPECT_TRUE(LogInOrder({"too many requests of user 65534 at once, connection dropped"}));
}

TEST_F(DaemonHostilePeer, LogLevelIsRootsAndPeerTextCannotForgeLogLines)
{
    // "none" from a user would hide every later refusal.
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "LOGLEVEL\nnone", Nobody));
    EXPECT_EQ(Request(daemon.SocketPath(), "GETLOGLEVEL\n").value_or("no reply"), "information");
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "CHANGEHQS\nevil.test", Nobody));
    // Line breaks and control characters of a peer's text are escaped in the log.
    EXPECT_TRUE(NoReply("LOGLEVEL\nxx\n2024-01-01 12:00:00 forged line"));
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "BAD\x1b[2J\rWORD\n", Nobody));
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "NO LINE FEED\r2024-01-01 forged", Nobody));
    ASSERT_EQ(daemon.Terminate(), 0);
    EXPECT_TRUE(LogInOrder({"command LOGLEVEL refused for user 65534", "command CHANGEHQS refused for user 65534",
                            "can not parse log level xx\\n2024-01-01 12:00:00 forged line : ",
                            "Command BAD\\x1b[2J\\rWORD could bot be parsed",
                            "Command NO LINE FEED\\r2024-01-01 forged could bot be parsed"}))
        << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find("\n2024-01-01"), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

// The value of `key` in a reply's settings text.
std::string ValueIn(const std::string& reply, const std::string& key)
{
    auto settings = VELTRA::ConfigSettingParser::CreateConfigSettingPointer();
    auto update = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
    const std::string text = FastBase64::Decode(reply);
    if (settings->fromString(text) && settings->hasKey(key))
        return settings->getString(key, "");
    if (update->fromString(text) && update->hasKey(key))
        return update->getString(key, "");
    return "unreadable";
}

// The other user is an administrator here: one who may change the settings that hold
// passwords.
class DaemonAdministratorPeer : public DaemonTest::DaemonFixture {
protected:
    std::string configuration() const override
    {
        const group* entry = ::getgrgid(Nobody);
        return std::string("AdminGroups = ") + (entry ? entry->gr_name : "nogroup") + "\n";
    }
};

TEST_F(DaemonAdministratorPeer, UsersNeverReceiveAPasswordAndSendingTheirFormBackKeepsIt)
{
    const std::string option = UglyCryptor::Encrypt("open sesame");
    const std::string account = UglyCryptor::Encrypt("account secret");
    const std::string proxy = UglyCryptor::Encrypt("proxy secret");
    const std::string config = "{}" + C + "{\"OptionPassword\":\"" + option + "\"}" + C + "{}";
    const std::string update = "{\"UpdateMode\":\"1\"}" + C + "{\"Password\":\"" + account +
                               "\",\"UserName\":\"bob\"}" + C + "{\"ProxyPassword\":\"" + proxy +
                               "\",\"ProxyUserName\":\"pat\"}";
    ASSERT_TRUE(Request(daemon.SocketPath(), "CONFIG\n" + B64(config)));
    for (const char* word : {"HQSCONFIG\n", "SIGUPDATESETTING\n", "HQSSIGUPDATESETTING\n"})
        EXPECT_TRUE(NoReply(word + B64(std::string(word) == "HQSCONFIG\n" ? config : update))) << word;

    struct ReadCase {
        const char* word;
        std::string key;
    };
    for (const ReadCase& c : {ReadCase{"GETCONFIG", "OptionPassword"}, ReadCase{"GETHQSCONFIG", "OptionPassword"},
                              ReadCase{"GETSIGUPDATESETTING", "Password"},
                              ReadCase{"GETSIGUPDATESETTING", "ProxyPassword"},
                              ReadCase{"GETHQSSIGUPDATESETTING", "Password"},
                              ReadCase{"GETHQSSIGUPDATESETTING", "ProxyPassword"}}) {
        const auto reply = RequestAs(daemon.SocketPath(), std::string(c.word) + "\n", Nobody);
        ASSERT_TRUE(reply) << c.word;
        const std::string text = FastBase64::Decode(*reply);
        for (const std::string& secret : {option, account, proxy})
            EXPECT_EQ(text.find(secret), std::string::npos) << c.word;
        const std::string served = ValueIn(*reply, c.key);
        if (c.key == "OptionPassword") {
            EXPECT_TRUE(PasswordForms::IsHashForm(served)) << c.word << ": " << served;
            // (Each check costs a hash of 100000 rounds: a few are enough.)
            EXPECT_TRUE(PasswordForms::CheckOptionPassword("open sesame", served)) << c.word;
            if (std::string(c.word) == "GETCONFIG") {
                EXPECT_FALSE(PasswordForms::CheckOptionPassword("open sesame ", served)) << c.word;
            }
            // The same text at the next read: a front end sees no change where none is.
            const auto again = RequestAs(daemon.SocketPath(), std::string(c.word) + "\n", Nobody);
            ASSERT_TRUE(again) << c.word;
            EXPECT_EQ(DaemonTest::WithoutOnAccessStatus(FastBase64::Decode(*again)), DaemonTest::WithoutOnAccessStatus(text))
                << c.word;
        } else {
            EXPECT_EQ(served, PasswordForms::MaskedPassword()) << c.word << " " << c.key;
            EXPECT_EQ(UglyCryptor::Decrypt(served), "********");
        }
        // Root gets the stored form.
        const std::string stored = c.key == "OptionPassword" ? option : c.key == "Password" ? account : proxy;
        EXPECT_EQ(ValueIn(Request(daemon.SocketPath(), std::string(c.word) + "\n").value_or(""), c.key), stored)
            << c.word << " " << c.key;
    }
    EXPECT_EQ(ValueIn(*RequestAs(daemon.SocketPath(), "GETSIGUPDATESETTING\n", Nobody), "UserName"), "bob");

    // The update page sends back what it was given, with one change of its own: the
    // masked passwords leave the stored ones as they are.
    const auto served = RequestAs(daemon.SocketPath(), "GETSIGUPDATESETTING\n", Nobody);
    ASSERT_TRUE(served);
    std::string changed = FastBase64::Decode(*served);
    const auto mode = changed.find("\"UpdateMode\":\"1\"");
    ASSERT_NE(mode, std::string::npos) << changed;
    changed.replace(mode, 16, "\"UpdateMode\":\"2\"");
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "SIGUPDATESETTING\n" + B64(changed), Nobody));
    const std::string after = Request(daemon.SocketPath(), "GETSIGUPDATESETTING\n").value_or("");
    EXPECT_EQ(ValueIn(after, "UpdateMode"), "2");
    EXPECT_EQ(ValueIn(after, "Password"), account);
    EXPECT_EQ(ValueIn(after, "ProxyPassword"), proxy);
    // A password the user did type replaces the stored one.
    const std::string typed = UglyCryptor::Encrypt("new secret");
    changed.replace(changed.find(PasswordForms::MaskedPassword()), PasswordForms::MaskedPassword().size(), typed);
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "SIGUPDATESETTING\n" + B64(changed), Nobody));
    EXPECT_EQ(ValueIn(Request(daemon.SocketPath(), "GETSIGUPDATESETTING\n").value_or(""), "Password"), typed);

    // Root sending a hashed or masked options password back changes nothing either.
    const std::string hashed = ValueIn(*RequestAs(daemon.SocketPath(), "GETCONFIG\n", Nobody), "OptionPassword");
    for (const std::string& kept : {hashed, std::string(PasswordForms::Mask), PasswordForms::MaskedPassword()}) {
        const auto reply = Request(daemon.SocketPath(),
                                   "CONFIG\n" + B64("{}" + C + "{\"OptionPassword\":\"" + kept + "\"}" + C + "{}"));
        ASSERT_TRUE(reply) << kept;
        EXPECT_EQ(ValueIn(*reply, "OptionPassword"), option) << kept;
    }
    // A user who may change settings sets a new options password (the GUI's settings page);
    // the other permissions he sends are dropped.
    const std::string chosen = UglyCryptor::Encrypt("users choice");
    EXPECT_TRUE(RequestAs(daemon.SocketPath(),
                          "CONFIG\n" + B64("{}" + C + "{\"AllowUserUpdate\":\"FALSE\",\"OptionPassword\":\"" +
                                           chosen + "\"}" + C + "{}"),
                          Nobody));
    const std::string stored = Request(daemon.SocketPath(), "GETCONFIG\n").value_or("");
    EXPECT_EQ(ValueIn(stored, "OptionPassword"), chosen);
    EXPECT_NE(ValueIn(stored, "AllowUserUpdate"), "FALSE");
    ASSERT_EQ(daemon.Terminate(), 0);
    const std::string log = Log();
    for (const std::string& secret : {option, account, proxy, typed, chosen})
        EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST_F(DaemonHostilePeer, PayloadsAreBoundedPerCommandAndLoggedBySizeOnly)
{
    const std::string defaults = "{" + S + ",\"MaxArchiveSize\":\"300\",\"MaxFileSize\":\"0\",\"ProfileID\":\"SOA\"}";
    // Over the bound of a settings word: dropped before its payload is read.
    const std::string huge = B64("{\"ProfileID\":\"SOA\",\"ExcludePaths\":\"" +
                                 std::string(SocketDispatcher::SettingsPayloadLimit, 'h') + "\"}");
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "SOACONFIG\n" + huge, Nobody));
    EXPECT_EQ(Get("GETSOACONFIG"), defaults);
    // A payload-less word allows no more than a little trailing text.
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "GETSOACONFIG\n" + std::string(SocketDispatcher::DroppedPayloadLimit + 1, 'x'),
                           Nobody));
    EXPECT_EQ(GetAs("GETSOACONFIG\n" + std::string(100, 'x'), Nobody), defaults);

    // Large texts within the bound are taken, and neither they nor refused ones are
    // copied into the log.
    const std::string marker = "/large/exclusion/path/" + std::string(200 * 1024, 'm');
    EXPECT_FALSE(RequestAs(daemon.SocketPath(),
                           "SODCONFIG\n" + B64("{\"ProfileID\":\"SOD\",\"ExcludePaths\":\"" + marker + "\"}"), Nobody));
    EXPECT_NE(Get("GETSODCONFIG").find(marker), std::string::npos);
    const std::string refused = "not json " + std::string(200 * 1024, 'r');
    EXPECT_FALSE(RequestAs(daemon.SocketPath(), "SOACONFIG\n" + B64(refused), Nobody));
    EXPECT_EQ(Get("GETSOACONFIG"), defaults);
    ASSERT_EQ(daemon.Terminate(), 0);
    const std::string log = Log();
    EXPECT_TRUE(LogInOrder({"request SOACONFIG of user 65534 refused: <" + std::to_string(10 + huge.size()) +
                            " bytes> are over its limit",
                            "request GETSOACONFIG of user 65534 refused"}))
        << log.substr(0, 4096);
    EXPECT_TRUE(LogInOrder({"failed to parse SOA config <" + std::to_string(B64(refused).size()) + " bytes>"}))
        << log.substr(0, 4096);
    EXPECT_EQ(log.find("mmmmmmmm"), std::string::npos);
    EXPECT_EQ(log.find("rrrrrrrr"), std::string::npos);
    // What filled a log that grew too long, with each line cut short.
    EXPECT_LT(log.size(), 64u * 1024) << [&log] {
        std::string lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line) && lines.size() < 16 * 1024;)
            lines += line.substr(0, 160) + "\n";
        return lines;
    }();
}

} // namespace
