/*
 * Runs HeldProfile through an AVClientSocket against a fake scan server and checks three things:
 * what Make() returns, the reason it gives, and the exact list of requests it sent. ProfileServer
 * keeps a map from profile name to creator uid and answers from it, so a refusal or a name taken
 * by another peer arises from the state and not from scripted replies. In each test that needs a
 * server, it is started on a socket path in a new folder before the client uses that path. The
 * order of requests is part of what is checked, so a change to HeldProfile that sends the same
 * words in another order fails here.
 */
#include "vlavcommon/HeldProfile.h"

#include "testing/FakeScanServer.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using VELTRA::HeldProfile;
using Renewal = HeldProfile::Renewal;

// Has to differ from 0, because 0 in the creators map stands for root and gets a reply of its own
// to "get".
constexpr unsigned Other = 65534;

// The profile words of a scan server as root meets them: profiles with their creators,
// another peer who takes the name again after each of root's deletions (as often as
// `retakes` says), and a scan server that may refuse the name or the options.
class ProfileServer {
public:
    ProfileServer(const std::string& path, int retakes, bool refusesName, bool refusesOptions)
        : m_retakes(retakes), m_refusesName(refusesName), m_refusesOptions(refusesOptions),
          m_server(path, [this](const std::string& request) { return answer(request); })
    {
    }
    // Puts a holder in place without a request, so the setup does not show up in requests().
    void give(const std::string& name, unsigned creator)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_creators[name] = creator;
    }
    std::vector<std::string> requests() const { return m_server.requests(); }
    // A copy made under the lock, so the caller can look through it while the server goes on
    // answering.
    std::map<std::string, unsigned> creators()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_creators;
    }

private:
    // Splits a request at '#' and ':'. "job#set:a=1" gives profile "job", word "set" and argument
    // "a=1"; "new:job" has no '#', so its profile stays empty. Without a colon, word and argument
    // both become the whole line, as npos + 1 is 0.
    std::string answer(const std::string& request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto hash = request.find('#');
        const std::string profile = hash == std::string::npos ? std::string() : request.substr(0, hash);
        const std::string line = hash == std::string::npos ? request : request.substr(hash + 1);
        const std::string word = line.substr(0, line.find(':'));
        const std::string argument = line.substr(line.find(':') + 1);
        if (word == "new") {
            // A name that is held and a name the server refuses get the same answer, so the client
            // cannot tell the two apart. That is why the reason expected below names both.
            if (m_refusesName || m_creators.count(argument))
                return "ERROR\nProfile creation failed: " + argument + "\n";
            m_creators[argument] = 0;
            return "OK\nProfile created: " + argument + "\n";
        }
        if (word == "delete") {
            // erase() returns 0 for an unknown name. With a refused name each "delete" therefore
            // fails too, and the client is still expected to go on to its next "new".
            if (!m_creators.erase(argument))
                return "ERROR\nProfile does not exist!\n";
            // The other peer is quicker than root's next request.
            if (m_retakes-- > 0)
                m_creators[argument] = Other;
            return "OK\nProfile deleted: " + argument + "\n";
        }
        // From here on the words need an existing profile in front of the '#'.
        if (!m_creators.count(profile))
            return "ERROR\nInvalid command:\n";
        // Root as creator is reported as a missing key and not as "0"; the case "root's kept"
        // depends on the client taking this reply for root's.
        if (word == "get")
            return m_creators[profile] == 0 ? "PROFILE_KEY_NOT_FOUND" : std::to_string(m_creators[profile]);
        if (word == "unset") {
            // The first finds no value of the profile's own, a later one what was left.
            const bool found = m_unsets++ > 0;
            // The empty reply is one that Accepted() turns down, yet Make() has to succeed when an
            // "unset" gets it.
            return found ? "OK\n(" + profile + ") parameter changed: " + argument + " = \n" : "";
        }
        if (word == "set") {
            // The reply starts with OK and fails further down, so looking at its first line is not
            // enough.
            if (m_refusesOptions)
                return "OK\n(" + profile + ") parameter changed: a = 1\nERROR\nValue too long\n";
            // The handover is recognised when the key comes first in the argument; its value
            // starts after the 19 characters of "Profile.CreatorUid=".
            if (argument.rfind("Profile.CreatorUid=", 0) == 0)
                m_creators[profile] = static_cast<unsigned>(std::stoul(argument.substr(19)));
            return "OK\n(" + profile + ") parameter changed: " + argument + "\n";
        }
        return "ERROR\nInvalid command:\n";
    }

    std::mutex m_mutex;
    std::map<std::string, unsigned> m_creators;
    int m_unsets = 0;
    // Counted down by each deletion that succeeds. With 1, the first deletion loses the name again
    // and the second leaves it free.
    int m_retakes;
    bool m_refusesName;
    bool m_refusesOptions;
    // Declared last, so it is built after the members answer() uses and destroyed before them.
    VeltraTesting::FakeScanServer m_server;
};

TEST(HeldProfileTest, RootTakesTheNameBackSetsItAndHandsItOver)
{
    struct Case {
        const char* title;
        Renewal renewal;
        std::optional<unsigned> holder; // who holds the name before (none: nobody)
        int retakes;
        bool refusesName;
        bool refusesOptions;
        uid_t handTo;
        bool made;
        std::vector<std::string> requests;
        std::string reason;
    };
    // The options go out in one request, in the key order of the map and joined by '|'.
    const std::string set = "job#set:common.Engines=EngineA|common.Heuristic=1";
    const std::vector<std::string> fresh{"new:job", set};
    const std::vector<std::string> takenBack{"new:job", "delete:job", "new:job", set};
    // The two cases that give up list three rounds of "new" and "delete", so they have to follow
    // HeldProfile::Attempts when it changes. In the last case the options are set while the
    // profile is still root's, and the creator is changed by a request of its own at the end.
    const Case cases[] = {
        {"a free name", Renewal::EveryUse, std::nullopt, 0, false, false, 0, true, fresh, ""},
        {"another peer's", Renewal::EveryUse, Other, 0, false, false, 0, true, takenBack, ""},
        {"root's of an earlier run", Renewal::EveryUse, 0u, 0, false, false, 0, true, takenBack, ""},
        {"root's kept", Renewal::KeepRoots, 0u, 0, false, false, 0, true,
         {"new:job", "job#get:Profile.CreatorUid", set}, ""},
        {"another peer's, not kept", Renewal::KeepRoots, Other, 0, false, false, 0, true,
         {"new:job", "job#get:Profile.CreatorUid", "delete:job", "new:job", set}, ""},
        {"taken again once", Renewal::EveryUse, Other, 1, false, false, 0, true,
         {"new:job", "delete:job", "new:job", "delete:job", "new:job", set}, ""},
        {"taken again every time", Renewal::EveryUse, Other, HeldProfile::Attempts, false, false, 0, false,
         {"new:job", "delete:job", "new:job", "delete:job", "new:job", "delete:job"},
         "another peer keeps taking its name, or the scan server refuses the name"},
        {"a name the server refuses", Renewal::EveryUse, std::nullopt, 0, true, false, 0, false,
         {"new:job", "delete:job", "new:job", "delete:job", "new:job", "delete:job"},
         "another peer keeps taking its name, or the scan server refuses the name"},
        {"options refused", Renewal::EveryUse, std::nullopt, 0, false, true, 0, false, fresh,
         "the scan server refused its options"},
        {"handed to its user", Renewal::EveryUse, Other, 0, false, false, 2, true,
         {"new:job", "delete:job", "new:job", set, "job#set:Profile.CreatorUid=2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        VeltraTesting::TempDir dir;
        ProfileServer server(dir / "avsock", c.retakes, c.refusesName, c.refusesOptions);
        // A holder of 0 is root and differs from no holder at all, which leaves the name free.
        if (c.holder)
            server.give("job", *c.holder);
        VELTRA::AVClientSocket client(dir / "avsock", Poco::Timespan(0, 1000));
        HeldProfile profile(client, "job");
        EXPECT_EQ(profile.Make(c.renewal, {{"common.Engines", "EngineA"}, {"common.Heuristic", "1"}}, c.handTo),
                  c.made);
        EXPECT_EQ(server.requests(), c.requests);
        EXPECT_EQ(profile.reason(), c.reason);
        if (c.made) {
            // Looks at the server's own record: "new" stores 0, and a handover to 2 has to replace
            // it.
            EXPECT_EQ(server.creators().at("job"), c.handTo);
        }
    }
}

// A key without a value cannot be set: the profile is to have no value of its own for it.
TEST(HeldProfileTest, KeysWithoutAValueAreUnset)
{
    VeltraTesting::TempDir dir;
    ProfileServer server(dir / "avsock", 0, false, false);
    VELTRA::AVClientSocket client(dir / "avsock", Poco::Timespan(0, 1000));
    HeldProfile profile(client, "CURING");
    const std::map<std::string, std::string> options{
        {"common.Disinfect", "1"}, {"common.ExcludePaths", ""}, {"common.MaxFileSize", ""}};
    // The first call finds the name free, so no "get" is sent. The option with a value goes into
    // "set", the two empty ones together into one "unset".
    EXPECT_TRUE(profile.Make(Renewal::KeepRoots, options));
    // Kept from the first cure: the second removes what the first set.
    EXPECT_TRUE(profile.Make(Renewal::KeepRoots, options));
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"new:CURING", "CURING#set:common.Disinfect=1",
                                        "CURING#unset:common.ExcludePaths|common.MaxFileSize", "new:CURING",
                                        "CURING#get:Profile.CreatorUid", "CURING#set:common.Disinfect=1",
                                        "CURING#unset:common.ExcludePaths|common.MaxFileSize"}));
}

// Nothing listens at the socket path, so the first request already fails; Make() has to report
// that as a reason and Holder() as no value.
TEST(HeldProfileTest, NoScanServerIsNoProfile)
{
    VeltraTesting::TempDir dir;
    VELTRA::AVClientSocket client(dir / "avsock", Poco::Timespan(0, 1000));
    HeldProfile profile(client, "job");
    EXPECT_FALSE(profile.Make(Renewal::EveryUse, {{"common.Engines", "EngineA"}}));
    EXPECT_EQ(profile.reason(), "the scan server did not answer");
    EXPECT_FALSE(profile.Holder().has_value());
}

// A line that starts with ERROR refuses the whole reply, wherever it stands; the same letters
// inside a line do not. An empty reply is not accepted either.
TEST(HeldProfileTest, OnlyRepliesWithoutAnErrorLineAreAccepted)
{
    EXPECT_TRUE(HeldProfile::Accepted("OK\n(p) parameter changed: a = 1\nOK\nNo changes made!\n"));
    // A profile name in the reply is no refusal.
    EXPECT_TRUE(HeldProfile::Accepted("OK\n(ERRORS) parameter changed: a = 1\n"));
    EXPECT_FALSE(HeldProfile::Accepted(""));
    EXPECT_FALSE(HeldProfile::Accepted("ERROR\nPermission denied\n"));
    EXPECT_FALSE(HeldProfile::Accepted("OK\n(p) parameter changed: a = 1\nERROR\nValue too long\n"));
    EXPECT_FALSE(HeldProfile::Accepted("ERROR : Null pointer : "));
}

} // namespace
