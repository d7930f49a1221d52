// The settings of a run: options, credentials handed over in the environment, and what the
// installation's files complete (unscrambling the stored credentials).
#include "vlavupdate/QORUpdate.h"

#include "testing/TempRoot.h"
#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

// Scrambles a readable value into the form in which credentials are stored, so the table can show
// plain text on both sides.
std::string S(const std::string& text)
{
    return VELTRA::UglyCryptor::Encrypt(text);
}

// An unset optional means that the file is not written at all, which differs from writing an empty
// one. In the table, {} and std::nullopt both mean unset.
struct Case {
    const char* title;
    std::vector<std::string> args;
    std::optional<std::string> client; // avclient.properties
    std::optional<std::string> hqs;    // hqs.cfg
    VELTRA::ChildCredentials::Values handedOver;
    std::map<std::string, std::string> expected;
};

// The order matters: the environment is prepared first, the constructor takes the credentials out
// of it, then init() reads the options and prepareSettings() fills in the rest from the files.
std::map<std::string, std::string> settingsOf(const Case& c, const std::string& root)
{
    ::unsetenv(VELTRA::ChildCredentials::VariableName);
    // With nothing to hand over the variable stays unset, so a value from an earlier case cannot
    // leak in.
    if (!c.handedOver.empty())
        ::setenv(VELTRA::ChildCredentials::VariableName, VELTRA::ChildCredentials::Encode(c.handedOver).c_str(), 1);
    QORUpdate tool;
    // Checked straight after construction, before init(): the variable is gone as soon as the
    // object exists.
    EXPECT_EQ(std::getenv(VELTRA::ChildCredentials::VariableName), nullptr) << "taken from the environment";
    // The first argument is the program name, as in argv.
    std::vector<std::string> args{"vlavupdate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    tool.init(args);
    tool.prepareSettings();
    EXPECT_EQ(tool.rootDirectory(), root + "/");
    std::map<std::string, std::string> actual;
    // Only the settings named by the case are read back. A setting the case does not list is not
    // checked, so an expected empty value has to be written out.
    for (const auto& [name, value] : c.expected)
        actual[name] = tool.setting(name);
    return actual;
}

TEST(Settings, CompletedFromTheInstallationsFiles)
{
    // The port is stored with a grouping comma. It is passed on unchanged as "8,080", yet
    // --ProxyPort=8080 still counts as the same proxy.
    const std::string storedClient = "Username = " + S("customer") + "\nPassword = " + S("pw") +
                                     "\nRegion = nord\nProxyHost = proxy.local\nProxyPort = 8,080\nProxyUser = " +
                                     S("puser") + "\nProxyPassword = " + S("ppw") + "\n";
    // This token has no "Bearer " prefix, and the setting returns it exactly as stored.
    const std::string storedHqs = "MainHQS = hqs.example:8443\nMachineGUID = guid-1\nAccessKey = key-1\nToken = token-1\n";
    // Values given as options or handed over win over stored ones: --Token=given stays although
    // the file holds token-1. Handed-over names ignore case, as "password" sets Password. The
    // stored proxy password is used only if host, port and user all fit the stored proxy: with the
    // user "someone" instead of "puser" it stays empty. In management mode the account file is not
    // used, so Username is empty even though the file exists.
    const std::vector<Case> cases = {
        {"internet mode takes the stored account and unscrambles it",
         {},
         storedClient,
         {},
         {},
         {{"Username", "customer"}, {"Password", "pw"}, {"Region", "nord"}, {"ProxyHost", "proxy.local"},
          {"ProxyPort", "8,080"}, {"ProxyUser", "puser"}, {"ProxyPassword", "ppw"}, {"HQSServer", ""}}},
        {"a plain user name given stays; the stored password is unscrambled",
         {"--Encrypted=off", "--Username=plain"},
         "Password = " + S("pw") + "\n",
         {},
         {},
         {{"Username", "plain"}, {"Password", "pw"}}},
        {"scrambled options are unscrambled",
         {"--Encrypted=on", "--Username=" + S("u1"), "--Password=" + S("p1")},
         "Region = europ\n",
         {},
         {},
         {{"Username", "u1"}, {"Password", "p1"}, {"Region", "europ"}}},
        {"scrambled options are unscrambled without the file too",
         {"--Encrypted=on", "--Username=" + S("u1"), "--ProxyHost=proxy", "--ProxyUser=" + S("pu")},
         std::nullopt,
         {},
         {},
         {{"Username", "u1"}, {"ProxyUser", "pu"}, {"ProxyHost", "proxy"}}},
        {"handed-over credentials replace the options",
         {"--Encrypted=on", "--Username=" + S("from-the-command-line")},
         std::nullopt,
         {},
         {{"Username", S("handed")}, {"password", S("over")}, {"ProxyPassword", S("proxy-secret")}},
         {{"Username", "handed"}, {"Password", "over"}, {"ProxyPassword", "proxy-secret"}}},
        // The stored proxy's user and password go with the stored proxy only.
        {"another proxy host takes neither the stored proxy user nor its password",
         {"--Encrypted=on", "--ProxyHost=127.0.0.1", "--ProxyPort=3128"},
         storedClient,
         {},
         {},
         {{"ProxyHost", "127.0.0.1"}, {"ProxyPort", "3128"}, {"ProxyUser", ""}, {"ProxyPassword", ""}}},
        {"another port of the stored proxy host is another proxy",
         {"--Encrypted=on", "--ProxyHost=proxy.local", "--ProxyPort=9999"},
         storedClient,
         {},
         {{"ProxyUser", S("puser")}},
         {{"ProxyUser", "puser"}, {"ProxyPassword", ""}}},
        {"the stored proxy named again takes its user and password",
         {"--Encrypted=on", "--ProxyHost=proxy.local", "--ProxyPort=8080"},
         storedClient,
         {},
         {},
         {{"ProxyUser", "puser"}, {"ProxyPassword", "ppw"}}},
        {"the stored proxy with another user takes no stored password",
         {"--Encrypted=on", "--ProxyHost=proxy.local"},
         storedClient,
         {},
         {{"ProxyUser", S("someone")}},
         {{"ProxyHost", "proxy.local"}, {"ProxyUser", "someone"}, {"ProxyPassword", ""}}},
        {"the stored proxy with its user handed over takes the stored password",
         {"--Encrypted=on"},
         storedClient,
         {},
         {{"ProxyUser", S("puser")}},
         {{"ProxyHost", "proxy.local"}, {"ProxyUser", "puser"}, {"ProxyPassword", "ppw"}}},
        {"only \"on\" selects the management server",
         {"--HQSUpdate=On"},
         storedClient,
         storedHqs,
         {},
         {{"HQSServer", ""}, {"Username", "customer"}, {"Token", ""}}},
        {"management mode takes the connection file and unscrambles nothing",
         {"--HQSUpdate=on", "--Token=given"},
         storedClient,
         storedHqs,
         {},
         {{"HQSServer", "hqs.example:8443"}, {"MachineGUID", "guid-1"}, {"AccessKey", "key-1"}, {"Token", "given"},
          {"Username", ""}}},
        {"a management server given on the command line selects that mode",
         {"--HQSServer=other:443"},
         std::nullopt,
         storedHqs,
         {},
         {{"HQSServer", "other:443"}, {"Token", "token-1"}}},
        {"management mode without the connection file",
         {"--HQSUpdate=on"},
         storedClient,
         std::nullopt,
         {},
         {{"HQSServer", ""}, {"Token", ""}, {"Username", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new root for each case, so no file of an earlier case can complete the settings of a
        // later one.
        VeltraTesting::TempRoot root;
        if (c.client)
            root.writeFile("/etc/veltra/avclient.properties", *c.client);
        if (c.hqs)
            root.writeFile("/etc/veltra/hqs.cfg", *c.hqs);
        // Both maps have the same keys by construction, so a difference is always one of value.
        EXPECT_EQ(settingsOf(c, root.path()), c.expected);
    }
}

// The option replaces the default root, and a trailing slash is added because signature folder
// paths are appended to it.
TEST(Settings, DirectoryOptionNamesTheRootOfTheSignatureFolders)
{
    VeltraTesting::TempRoot root;
    QORUpdate tool;
    tool.init(std::vector<std::string>{"vlavupdate", "--Directory=/srv/signatures"});
    tool.prepareSettings();
    EXPECT_EQ(tool.rootDirectory(), "/srv/signatures/");
}

// The status is the low byte of the result, except that a non-zero result whose low byte is zero
// becomes 1. So 5706 - 22 * 256 gives 74 and -1 gives 255, while 5632 = 22 * 256, 256 and -256
// would all look like success and give 1.
TEST(ExitStatus, LowEightBitsButNeverSuccessForAFailure)
{
    const std::pair<int, int> cases[] = {{0, 0}, {5706, 74}, {-1, 255}, {1, 1}, {2, 2}, {5632, 1}, {256, 1}, {-256, 1}};
    for (const auto& [result, status] : cases)
        EXPECT_EQ(QORUpdate::ExitStatus(result), status) << result;
}

} // namespace
