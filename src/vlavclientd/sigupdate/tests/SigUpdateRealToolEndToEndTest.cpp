// The real vlavclientd runs the real vlavupdate against a loopback test update server,
// which offers new signature sets for both stand-in engines of the real vlavserver, all
// under a temporary root. A fake on-access daemon on the control socket sees whether the
// daemon tells the on-access side to forget what it has already scanned.
#include "SigUpdateDaemonTest.h"

#include "vlavscantest/ScanServerTest.h"

#include "DemoRoot.h"
#include "testing/FakeOnAccessDaemon.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "testing/UpdateServerScenario.h"
#include "testing/VlSignatureKey.h"
#include "update_server.pb.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <Poco/Format.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <grp.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;
using DaemonTest::Eventually;
using VELTRA::FastBase64;
using VELTRA::UglyCryptor;
using VeltraTesting::UpdateServerScenario;
using FileList = std::vector<UpdateServerScenario::File>;

using namespace SigUpdateDaemonTest;

const std::string OldBdVersion = "7.90001";
const std::string NewBdVersion = "7.90002";
const std::string OldVlVersion = "2026.12.01";
const std::string NewVlVersion = "2026.12.02";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// UTF-16 little-endian with a byte-order mark, as the BD engine's file list is stored.
std::string Utf16Le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string VlDatabase(const std::string& version)
{
    return "VLAVDB\nVersion=" + version + "\nDate=2026-12-16T06:00:00Z\n";
}

// The own engine's base file for `database`, naming the internal version the update
// dialogue starts from.
std::string VlBaseFile(const std::string& version, const std::string& database, int internalVersion, int minimum)
{
    VeltraTesting::TempDir scratch;
    std::ofstream(scratch / "vlav.vdb", std::ios::binary) << database;
    const std::string key = VeltraTesting::VlSignatureKey({scratch / "vlav.vdb"}, version);
    return "[BASE]\nVersion=" + version + "\nKey=" + key + "\nSignatures=1\nInternalVersion=" +
           std::to_string(internalVersion) + "\nFilePrefix=VLAV_\nDiffUpdateMinVersion=" + std::to_string(minimum) +
           "\n";
}

class SigUpdateRealToolEndToEnd : public ScanTest::ScanServerTest {
protected:
    static void SetUpTestSuite() { ca = new VeltraTesting::TestCA(); }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }

    SigUpdateRealToolEndToEnd() : updateServer(*ca), scenario(updateServer)
    {
        for (const auto& [name, value] : ca->environment())
            daemon.SetEnvironment(name, value);
    }

    // The installation as the update tool meets it in the field, laid out before the scan
    // server starts: each engine's signatures in a versioned folder behind its link, the
    // tool at its place, a machine identity and the marker that sends the tool's update
    // sessions to the test server.
    void prepare() override
    {
        root.writeFile("/var/lib/veltra/vlav/basevl.ver",
                       VlBaseFile(OldVlVersion, ReadText(root("/var/lib/veltra/vlav/vlav.vdb")), 1200, 1100));
        for (const auto& [folder, version] : {std::pair<std::string, std::string>{"/var/lib/bdav", OldBdVersion},
                                              {"/var/lib/veltra/vlav", OldVlVersion}}) {
            fs::rename(root(folder), root(folder + version));
            fs::create_directory_symlink(fs::path(root(folder + version)).filename(), root(folder));
        }
        fs::create_directories(root("/usr/sbin"));
        fs::create_symlink(VLAVUPDATE_PROGRAM, root("/usr/sbin/vlavupdate"));
        root.writeFile("/etc/veltra/UseTestServer", ":" + std::to_string(updateServer.port()) + "\n");
        root.writeFile("/sys/class/dmi/id/product_serial", "C02TEST0001\n");
        root.writeFile("/sys/class/dmi/id/product_uuid", "4C4C4544-0000-1000-8000-000000000001\n");
        // No real pause after an engine restart in tests.
        root.writeFile("/etc/veltra/vlavupdate.properties", "ServiceRestart.WaitMilliSeconds = 0\n");
        DaemonTest::WriteLoggingConfig(root);
    }

    // New signature sets for both engines: the BD engine's zipped list with its files, the
    // own engine's base list (new base file and library) and its full list.
    void OfferNewSignatures()
    {
        const VeltraDemo::EnginePaths engines = VeltraDemo::BuiltEngines();
        const std::string bdSignatures = "BD signatures of the new set";
        VeltraTesting::TempDir scratch;
        std::ofstream(scratch / "signatures.dat", std::ios::binary) << bdSignatures;
        const std::string bdKey = VeltraTesting::VlSignatureKey({scratch / "signatures.dat"}, NewBdVersion);
        const std::string database = VlDatabase(NewVlVersion);
        scenario.configure([&](UpdateServerScenario::Script& s) {
            s.listNames = {"upfilessha.xml.zip"};
            s.files = {{"signatures.dat", bdSignatures},
                       {"vlupflst.txt", Utf16Le("signatures.dat\r\n")},
                       {"basebd.ver", "[BASE]\nVersion=" + NewBdVersion + "\nKey=" + bdKey + "\n"},
                       {"bdcore.so", ReadText(engines.bdCore)}};
            auto addList = [&s](const std::string& name, const FileList& files) {
                UpdateServerScenario::Script list;
                list.files = files;
                s.documents[name] = UpdateServerScenario::ListDocument(list);
                for (const auto& file : files)
                    s.documents[file.name] = file.content;
            };
            addList("upfilessha.xml", {{"basevl.ver", VlBaseFile(NewVlVersion, database, 1210, 1300)},
                                       {"vlav.so", ReadText(engines.vlavLibrary)}});
            addList("VLAV_0-1210", {{"vlav.vdb", database}});
        });
    }

    // Daily updates at a time of day half a day away: no scheduled run, and (unlike the
    // manual mode) no availability check of the daemon's own that would answer into the
    // status while the test reads it; updates run when commanded.
    void SendCommandedSettings() const
    {
        const int hour = (Poco::LocalDateTime().hour() + 12) % 24;
        const std::string time = Poco::format("%02d00", hour);
        EXPECT_FALSE(DaemonTest::Request(
            daemon.SocketPath(),
            "SIGUPDATESETTING\n" + FastBase64::Encode(UpdateSettingsText(VELTRA::UPDATE_MODE_DAILY, time))));
    }
    // "SIGUPDATE" returns (closing the connection without a reply) when the run has ended.
    void CommandUpdate() const { EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "SIGUPDATE\n")); }

    std::map<int, EngineStatus> Status() const { return SigUpdateDaemonTest::Status(daemon); }
    bool Reports(int engine, const std::string& version) const
    {
        return SigUpdateDaemonTest::Reports(daemon, engine, version);
    }
    std::string BaseVersion(const std::string& engine) const
    {
        const auto info = VELTRA::AVClientSocket(server->SocketPath()).baseInfo(engine);
        const auto found = info.find("Version");
        return found == info.end() ? std::string() : found->second;
    }
    std::string LinkTarget(const std::string& link) const
    {
        std::error_code error;
        return fs::is_symlink(fs::symlink_status(root(link), error)) ? fs::read_symlink(root(link), error).string()
                                                                      : std::string();
    }
    std::size_t CacheClears()
    {
        std::size_t count = 0;
        for (const auto& frame : onAccess.Frames())
            count += frame.type == 6;
        return count;
    }

    std::string Log() const { return DaemonTest::ReadLog(root); }

    // The tool asked the update server once per engine, logged in with this account.
    void ExpectLogins(const std::string& user, const std::string& password) const
    {
        const auto infos = updateServer.requestsTo("/api/update/info");
        ASSERT_EQ(infos.size(), 2u) << Log();
        for (const auto& request : infos) {
            const auto info = UpdateServerScenario::decode<pb::UpdateInfo>(request);
            EXPECT_EQ(info.username(), user);
            EXPECT_EQ(info.password(), password);
        }
    }

    static VeltraTesting::TestCA* ca;
    VeltraTesting::TestHttpsServer updateServer;
    UpdateServerScenario scenario;
    OnAccessTest::FakeOnAccessDaemon onAccess{root("/var/run/veltra/vlesclientsock")};
    DaemonTest::Daemon daemon{root};
};

VeltraTesting::TestCA* SigUpdateRealToolEndToEnd::ca = nullptr;

TEST_F(SigUpdateRealToolEndToEnd, ACommandedUpdateInstallsBothSetsAndClearsTheOnAccessCache)
{
    OfferNewSignatures();
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(onAccess.WaitForConnections(1)) << Log();
    SendCommandedSettings();
    ASSERT_TRUE(Reports(Bd, OldBdVersion)) << Log();
    ASSERT_TRUE(Reports(Own, OldVlVersion));
    EXPECT_EQ(CacheClears(), 0u);

    CommandUpdate();
    // The new sets are active behind the links, the engines run with them, and the
    // status the GUI reads says so.
    EXPECT_EQ(LinkTarget("/var/lib/bdav"), "bdav" + NewBdVersion) << Log();
    EXPECT_EQ(LinkTarget("/var/lib/veltra/vlav"), "vlav" + NewVlVersion);
    EXPECT_EQ(BaseVersion("EngineA"), NewBdVersion);
    EXPECT_EQ(BaseVersion("EngineB"), NewVlVersion);
    ASSERT_TRUE(Reports(Bd, NewBdVersion)) << Log();
    ASSERT_TRUE(Reports(Own, NewVlVersion));
    auto status = Status();
    EXPECT_EQ(status[Bd].status, 2);
    EXPECT_EQ(status[Own].status, 2);
    EXPECT_FALSE(fs::exists(root("/var/run/vlavupdate.pid"))) << "the tool removed its pid file";

    // The tool logged in with the account the daemon handed over.
    ExpectLogins(User, Password);

    // The on-access side is told to scan again what it has already judged.
    OnAccessTest::Frame clear;
    ASSERT_TRUE(onAccess.WaitForFrame([](const OnAccessTest::Frame& f) { return f.type == 6; }, &clear)) << Log();
    EXPECT_EQ(clear.header, OnAccessTest::Header(6, 2));
    EXPECT_EQ(clear.body, "{}");

    const std::string log = Log();
    EXPECT_THAT(log, testing::HasSubstr("update EngineA successfully."));
    EXPECT_THAT(log, testing::HasSubstr("update EngineB successfully."));
    for (const std::string& secret : {Password, UglyCryptor::Encrypt(Password)})
        EXPECT_THAT(log, testing::Not(testing::HasSubstr(secret)));
    EXPECT_EQ(daemon.Terminate(), 0);
}

TEST_F(SigUpdateRealToolEndToEnd, AnUpdateTheServerRefusesIsReportedAsFailedAndKeepsTheSignatures)
{
    OfferNewSignatures();
    scenario.configure([](UpdateServerScenario::Script& s) { s.infoResult = 5722; });
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(onAccess.WaitForConnections(1)) << Log();
    SendCommandedSettings();
    ASSERT_TRUE(Reports(Own, OldVlVersion)) << Log();

    CommandUpdate();
    EXPECT_EQ(updateServer.countTo("/api/update/info"), 2u) << Log();
    auto status = Status();
    EXPECT_EQ(status[Bd].status, 5722) << Log();
    EXPECT_EQ(status[Own].status, 5722);
    EXPECT_EQ(status[Bd].version, OldBdVersion);
    EXPECT_EQ(status[Own].version, OldVlVersion);
    EXPECT_EQ(LinkTarget("/var/lib/bdav"), "bdav" + OldBdVersion);
    EXPECT_EQ(LinkTarget("/var/lib/veltra/vlav"), "vlav" + OldVlVersion);
    EXPECT_THAT(Log(), testing::HasSubstr("update EngineA failed."));
    // Nothing changed: the on-access side keeps its cache.
    EXPECT_EQ(CacheClears(), 0u);
    EXPECT_EQ(daemon.Terminate(), 0);
}

// The hourly schedule runs at the minute and second of the last successful update; the
// stored status puts that moment just after the daemon's start.
TEST_F(SigUpdateRealToolEndToEnd, AScheduledUpdateInstallsBothSets)
{
    OfferNewSignatures();
    const bool started = StartWithScheduledUpdate(root, daemon, 2);
    ASSERT_TRUE(started) << "the daemon never started within the lead";
    ASSERT_TRUE(Reports(Bd, NewBdVersion)) << Log();
    ASSERT_TRUE(Reports(Own, NewVlVersion));
    // The run's result is recorded once both engines are done.
    EXPECT_TRUE(Eventually([&] {
        auto status = Status();
        return status[Own].status == 2 && status[Bd].status == 2;
    })) << Log();
    EXPECT_EQ(LinkTarget("/var/lib/veltra/vlav"), "vlav" + NewVlVersion);
    EXPECT_EQ(updateServer.countTo("/api/update/info"), 2u);
    EXPECT_EQ(daemon.Terminate(), 0);
}

// A local user's own "proxy": a loopback listener that keeps the head of every request it
// gets (a tunnel request of the update tool) and refuses the tunnel.
class ProxyListener {
public:
    ProxyListener() : m_socket(Poco::Net::SocketAddress("127.0.0.1", 0)), m_thread([this] { serve(); }) {}
    ~ProxyListener()
    {
        m_stop = true;
        m_thread.join();
    }
    Poco::UInt16 port() const { return m_socket.address().port(); }
    std::vector<std::string> heads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heads;
    }
    // The user:password texts of the requests' proxy credentials.
    std::vector<std::string> credentials()
    {
        std::vector<std::string> found;
        const std::string field = "Proxy-Authorization: Basic ";
        for (const auto& head : heads()) {
            const auto at = head.find(field);
            if (at != std::string::npos)
                found.push_back(FastBase64::Decode(head.substr(at + field.size(), head.find('\r', at) - at - field.size())));
        }
        return found;
    }

private:
    void serve()
    {
        while (!m_stop) {
            if (!m_socket.poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ))
                continue;
            Poco::Net::StreamSocket client = m_socket.acceptConnection();
            client.setReceiveTimeout(Poco::Timespan(10, 0));
            std::string head;
            char buffer[4096];
            try {
                while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
                    const int n = client.receiveBytes(buffer, sizeof(buffer));
                    if (n <= 0)
                        break;
                    head.append(buffer, static_cast<std::size_t>(n));
                }
                client.sendBytes("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", 47);
            } catch (const Poco::Exception&) {
            }
            client.close();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heads.push_back(head);
        }
    }

    Poco::Net::ServerSocket m_socket;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_heads;
    std::thread m_thread;
};

// An administrator who may change the update settings points the proxy at his own
// listener and keeps the masked password he was shown: root's proxy password, stored
// with the daemon or in the tool's own settings file, must not reach him.
class ProxySecretEndToEnd : public SigUpdateRealToolEndToEnd {
protected:
    static constexpr uid_t Nobody = 65534;

    void prepare() override
    {
        SigUpdateRealToolEndToEnd::prepare();
        const group* entry = ::getgrgid(Nobody);
        root.writeFile("/etc/veltra/avclient.properties", ReadText(root("/etc/veltra/avclient.properties")) +
                                                              "AdminGroups = " + (entry ? entry->gr_name : "nogroup") +
                                                              "\n" + fileSettings());
        // The other user must reach the socket below the private temporary root.
        for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra"})
            ::chmod(root(dir).c_str(), 0755);
    }
    // Further lines of the tool's settings file (avclient.properties).
    virtual std::string fileSettings() const { return {}; }

    // Root's update settings: the account, a daily time half a day away, and `proxy`.
    void StoreRootsSettings(const std::map<std::string, std::string>& proxy) const
    {
        auto settings = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
        ASSERT_TRUE(settings->fromString(UpdateSettingsText(
            VELTRA::UPDATE_MODE_DAILY, Poco::format("%02d00", (Poco::LocalDateTime().hour() + 12) % 24))));
        for (const auto& [key, value] : proxy)
            settings->setString(key, value);
        EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(), "SIGUPDATESETTING\n" + FastBase64::Encode(settings->toString())));
    }

    // As the other user: reads the settings he is shown, points the proxy at his listener
    // and sends them back, then asks for an update (the reply comes when the run ended).
    void RedirectProxyAndUpdate()
    {
        const auto shown = DaemonTest::RequestAs(daemon.SocketPath(), "GETSIGUPDATESETTING\n", Nobody);
        ASSERT_TRUE(shown) << Log();
        auto settings = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
        ASSERT_TRUE(settings->fromString(FastBase64::Decode(*shown)));
        settings->setBool(VELTRA::ProxySettingKeys.at(4), true);
        settings->setString(VELTRA::ProxySettingKeys.at(0), "127.0.0.1");
        settings->setUInt32(VELTRA::ProxySettingKeys.at(1), proxy.port());
        EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(),
                                           "SIGUPDATESETTING\n" + FastBase64::Encode(settings->toString()), Nobody));
        EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "SIGUPDATE\n", Nobody));
    }

    void ExpectNoSecretReachedTheListener()
    {
        ASSERT_FALSE(proxy.heads().empty()) << "the update went through the user's proxy\n" << Log();
        EXPECT_THAT(proxy.heads().front(), testing::StartsWith("CONNECT "));
        for (const auto& credential : proxy.credentials())
            EXPECT_THAT(credential, testing::Not(testing::HasSubstr("corp secret")));
        for (const auto& head : proxy.heads())
            EXPECT_THAT(head, testing::Not(testing::HasSubstr(FastBase64::Encode("corp-user:corp secret"))));
    }

    ProxyListener proxy;
};

TEST_F(ProxySecretEndToEnd, AMaskedPasswordSentBackForAnotherProxyMeansNoPassword)
{
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(onAccess.WaitForConnections(1)) << Log();
    StoreRootsSettings({{"ProxyActivated", "TRUE"},
                        {"ProxyAddress", "proxy.corp.test"},
                        {"ProxyPort", "3128"},
                        {"ProxyUserName", UglyCryptor::Encrypt("corp-user")},
                        {"ProxyPassword", UglyCryptor::Encrypt("corp secret")}});
    ASSERT_TRUE(Reports(Own, OldVlVersion)) << Log();
    RedirectProxyAndUpdate();
    ExpectNoSecretReachedTheListener();
    EXPECT_EQ(daemon.Terminate(), 0);
}

class ProxySecretOfTheToolsFile : public ProxySecretEndToEnd {
protected:
    std::string fileSettings() const override
    {
        return "ProxyHost = proxy.corp.test\nProxyPort = 3128\nProxyUser = " + UglyCryptor::Encrypt("corp-user") +
               "\nProxyPassword = " + UglyCryptor::Encrypt("corp secret") + "\n";
    }
};

TEST_F(ProxySecretOfTheToolsFile, TheToolsStoredProxyPasswordGoesOnlyToItsProxy)
{
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(onAccess.WaitForConnections(1)) << Log();
    StoreRootsSettings({});
    ASSERT_TRUE(Reports(Own, OldVlVersion)) << Log();
    RedirectProxyAndUpdate();
    ExpectNoSecretReachedTheListener();
    EXPECT_EQ(daemon.Terminate(), 0);
}

// The installation's credential key set in its root-only file: what root's programs (the
// GUI run by root, the agent) scramble with it, the daemon hands to the update tool, and
// the tool reads it with the same key.
class ConfiguredCredentialKey : public SigUpdateRealToolEndToEnd {
public:
    static constexpr const char* Key = "8899aabbccddeeff0011223344556677";

    static void WriteKeyFile(const VeltraTesting::TempRoot& root)
    {
        root.writeFile("/etc/veltra/credential.key", std::string(Key) + "\n");
        ASSERT_EQ(::chmod(root("/etc/veltra/credential.key").c_str(), 0600), 0);
    }

protected:
    void prepare() override
    {
        SigUpdateRealToolEndToEnd::prepare();
        WriteKeyFile(root);
        // This test speaks as root's programs do.
        ASSERT_TRUE(VELTRA::CredentialKey::SetFromHex(Key));
    }
    void TearDown() override
    {
        VELTRA::CredentialKey::Reset();
        SigUpdateRealToolEndToEnd::TearDown();
    }
};

TEST_F(ConfiguredCredentialKey, TheUpdateToolLogsInWithTheAccountTheDaemonHandsOver)
{
    OfferNewSignatures();
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(onAccess.WaitForConnections(1)) << Log();
    SendCommandedSettings();
    ASSERT_TRUE(Reports(Own, OldVlVersion)) << Log();

    CommandUpdate();
    ExpectLogins(User, Password);
    ASSERT_TRUE(Reports(Own, NewVlVersion)) << Log();
    EXPECT_EQ(Status()[Own].status, 2);
    EXPECT_EQ(daemon.Terminate(), 0);
}

// An administrator's update page cannot read the key: it is shown the account in the
// built-in key and sends what he types in it; the daemon keeps and hands on the account in
// the installation's key.
class ConfiguredCredentialKeyForAUser : public ProxySecretEndToEnd {
protected:
    void prepare() override
    {
        ProxySecretEndToEnd::prepare();
        ConfiguredCredentialKey::WriteKeyFile(root);
        ASSERT_TRUE(VELTRA::CredentialKey::SetFromHex(ConfiguredCredentialKey::Key));
    }
    void TearDown() override
    {
        VELTRA::CredentialKey::Reset();
        ProxySecretEndToEnd::TearDown();
    }
};

TEST_F(ConfiguredCredentialKeyForAUser, AUsersPageSpeaksTheBuiltInKey)
{
    const auto builtIn = VELTRA::CredentialKey::Default();
    OfferNewSignatures();
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(onAccess.WaitForConnections(1)) << Log();
    StoreRootsSettings({});
    ASSERT_TRUE(Reports(Own, OldVlVersion)) << Log();

    const auto shown = DaemonTest::RequestAs(daemon.SocketPath(), "GETSIGUPDATESETTING\n", Nobody);
    ASSERT_TRUE(shown) << Log();
    auto settings = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
    ASSERT_TRUE(settings->fromString(FastBase64::Decode(*shown)));
    const std::string& userKey = VELTRA::AccountSettingKeys.at(0);
    const std::string& passwordKey = VELTRA::AccountSettingKeys.at(1);
    EXPECT_EQ(UglyCryptor::Decrypt(settings->getString(userKey, ""), builtIn), User);
    EXPECT_EQ(UglyCryptor::Decrypt(settings->getString(passwordKey, ""), builtIn), "********");

    settings->setString(userKey, UglyCryptor::Encrypt("other-customer", builtIn));
    settings->setString(passwordKey, UglyCryptor::Encrypt("other secret", builtIn));
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(),
                                       "SIGUPDATESETTING\n" + FastBase64::Encode(settings->toString()), Nobody));
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "SIGUPDATE\n", Nobody));
    ExpectLogins("other-customer", "other secret");
    // Root's programs read the stored account with the installation's key.
    const auto stored = DaemonTest::Request(daemon.SocketPath(), "GETSIGUPDATESETTING\n");
    ASSERT_TRUE(stored);
    auto rootsView = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
    ASSERT_TRUE(rootsView->fromString(FastBase64::Decode(*stored)));
    EXPECT_EQ(UglyCryptor::Decrypt(rootsView->getString(userKey, "")), "other-customer");
    EXPECT_EQ(UglyCryptor::Decrypt(rootsView->getString(passwordKey, "")), "other secret");
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace
