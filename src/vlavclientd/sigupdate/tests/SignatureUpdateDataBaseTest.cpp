/*
 * Checks SignatureUpdateDataBase as the layer that picks the update settings in force and records
 * engine versions. Each test writes settings groups, files under the temporary root or canned scan
 * server answers, then builds a view over them and compares its getters, or the status entries it
 * stored, with fixed values. What one view stores in the fixture's settings is there for the next
 * view, and the tests that call RetrieveSignatureVersion() twice rely on that.
 */
#include "SigUpdateFixture.h"

#include "vlavclientd/SignatureUpdateDataBase.h"

#include <gmock/gmock.h>

namespace {

using namespace SigUpdateTest;
using VELTRA::GroupId::CSUP;
using VELTRA::GroupId::SSCF;
using VELTRA::GroupId::SSUP;
namespace Kind = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Agent::UpdateType;

class SettingsView : public SigUpdateFixture {
protected:
    // Every call builds a new object over the same settings and options, so two views in one test
    // share stored values but no members.
    SignatureUpdateDataBase view() const { return SignatureUpdateDataBase(settings, options); }
};

// The cases fill this struct by position, so a new or moved field must be matched in every
// ChoiceCase below.
struct ChoiceCase {
    const char* name;
    bool managed;
    bool serverSettings;   // SSUP holds values
    // 0 forbids and 1 allows; -1 leaves the group unwritten, which is not the same input as a
    // stored false.
    int allowUserUpdate;   // -1: no SSCF group values
    int localSource, localMode;
    const char* localTime;
    int serverSource, serverMode;
    // Expected:
    int source, mode;
    const char* time;
    const char* user;
};

// gtest finds this overload through the namespace of ChoiceCase; without it a failed case would be
// printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class SettingsChoice : public SettingsView, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SettingsChoice, TakesTheSettingsThatApplyToTheMachine)
{
    const ChoiceCase& c = GetParam();
    // The file is empty: its presence alone makes the machine count as managed.
    if (c.managed)
        root.writeFile("/etc/veltra/hqs.cfg", "");
    auto local = group(CSUP);
    local->setEnum(VELTRA::UpdateSettingKeys.at(0), c.localSource);
    local->setEnum(VELTRA::UpdateSettingKeys.at(1), c.localMode);
    local->setString(VELTRA::UpdateSettingKeys.at(2), c.localTime);
    local->setString(VELTRA::AccountSettingKeys.at(0), "local-user");
    // No time is written on the server's side, so an expected "0730" can only have come from the
    // local group.
    if (c.serverSettings) {
        auto server = group(SSUP);
        server->setEnum(VELTRA::UpdateSettingKeys.at(0), c.serverSource);
        server->setEnum(VELTRA::UpdateSettingKeys.at(1), c.serverMode);
        server->setString(VELTRA::AccountSettingKeys.at(0), "server-user");
    }
    if (c.allowUserUpdate >= 0)
        group(SSCF)->setBool(VELTRA::PermissionSettingKeys.at(2), c.allowUserUpdate == 1);
    const auto settings = view();
    EXPECT_EQ(settings.updateSource(), c.source);
    EXPECT_EQ(settings.updateMode(), c.mode);
    EXPECT_EQ(settings.updateTime(), c.time);
    EXPECT_EQ(settings.userName(), c.user);
}

// In "Unmanaged" the local source 1 becomes 2, while mode 3 and "0730" stay local and the server's
// 1 and 2 are ignored. The unknown server source 7 falls back to 1, yet the server's mode 2 still
// applies. Mode 1 blanks the stored "0730". The names become part of the test names, so they must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsChoice,
    ::testing::Values(
        // Without the management agent the update servers are the source, whatever is set.
        ChoiceCase{"Unmanaged", false, true, 0, 1, 3, "0730", 1, 2, 2, 3, "0730", "local-user"},
        ChoiceCase{"ManagedUserMayNotUpdate", true, true, 0, 2, 3, "0730", 3, 1, 3, 1, "", "server-user"},
        ChoiceCase{"ManagedLocalValuesOnTop", true, true, 1, 2, 3, "0730", 3, 1, 2, 3, "0730", "local-user"},
        ChoiceCase{"ManagedUnknownSourceIsTheManagementServer", true, true, 0, 2, 3, "", 7, 2, 1, 2, "",
                   "server-user"},
        ChoiceCase{"ManualModeHasNoTime", false, false, -1, 2, 1, "0730", 0, 0, 2, 1, "", "local-user"}),
    [](const auto& info) { return std::string(info.param.name); });

// On a managed machine whose user may update, the local proxy lies over the management
// server's: the proxy's address, port, user and password come from one layer, so the
// server's proxy password never goes to an address set locally.
TEST_F(SettingsView, AProxyIsTakenWholeFromTheLayerThatNamesIt)
{
    root.writeFile("/etc/veltra/hqs.cfg", "");
    group(SSCF)->setBool(VELTRA::PermissionSettingKeys.at(2), true);
    auto server = group(SSUP);
    server->setString(VELTRA::ProxySettingKeys.at(0), "proxy.corp");
    server->setUInt32(VELTRA::ProxySettingKeys.at(1), 3128);
    server->setString(VELTRA::ProxySettingKeys.at(2), "corp-user");
    server->setString(VELTRA::ProxySettingKeys.at(3), "corp-secret");
    server->setBool(VELTRA::ProxySettingKeys.at(4), true);
    auto local = group(CSUP);
    // A local user without a local address does not make a local proxy, so all four values below
    // still come from the server's group.
    local->setString(VELTRA::ProxySettingKeys.at(2), "local-user");
    {
        const auto settings = view();
        EXPECT_EQ(settings.proxyAddress(), "proxy.corp");
        EXPECT_EQ(settings.proxyPort(), 3128u);
        EXPECT_EQ(settings.proxyUserName(), "corp-user");
        EXPECT_EQ(settings.proxyPassword(), "corp-secret");
    }
    local->setString(VELTRA::ProxySettingKeys.at(0), "127.0.0.1");
    const auto settings = view();
    EXPECT_EQ(settings.proxyAddress(), "127.0.0.1");
    // The server's 3128 must not fill the gap: a port missing beside the local address reads as 0,
    // just as the missing password reads as empty.
    EXPECT_EQ(settings.proxyPort(), 0u);
    EXPECT_EQ(settings.proxyUserName(), "local-user");
    EXPECT_EQ(settings.proxyPassword(), "");
    // The switch is not tied to the address: only the server's group set it, and it still holds
    // with the local proxy.
    EXPECT_TRUE(settings.proxyActivated());
}

// The middle element has kind 0 and is dropped without ending the walk, so kind 13 after it is
// still found.
TEST_F(SettingsView, ManagementServerVersionsSkipElementsWithoutAnEngine)
{
    serverVersion(0, 18, "ENG_7.90002");
    serverVersion(1, 0, "ENG_1.0");
    serverVersion(2, 13, "ENG_2026.12.02");
    EXPECT_EQ(view().managementServerVersions(), (std::map<int, std::string>{{13, "ENG_2026.12.02"}, {18, "ENG_7.90002"}}));
}

TEST_F(SettingsView, EnginesOfTheDefaultProfileByTheirLibraries)
{
    EXPECT_EQ(view().AvailableEngine(),
              (EngineList{{Kind::Veltra, "EngineB"}, {Kind::BitDefender64Bit, "EngineA"}}));
    // The library's file name decides the kind: EngineA changes from BitDefender64Bit to
    // VELTRARemoteEngine, and EngineB, with a library that is not recognised, drops out of the
    // list.
    root.writeFile("/etc/veltra/vlav.ini", "EngineA.LibPath = /opt/engines/libvlremoteengine.so\n"
                                           "EngineB.LibPath = /opt/engines/libother.so\n");
    EXPECT_EQ(view().AvailableEngine(), (EngineList{{Kind::VELTRARemoteEngine, "EngineA"}}));
}

TEST_F(SettingsView, RecordsWhatTheScanServerReportsPerEngine)
{
    // The time is given with a space and must be stored in ISO form, 2024-03-01T08:05:00Z, with
    // the hour unchanged.
    report("EngineA", "ZOVU 7.90001", "7.90001", "2024-03-01 08:05:00");
    auto settings = view();
    settings.RetrieveSignatureVersion();
    // Element 0 is the own engine (kind 13), element 1 the BD engine (kind 18).
    EXPECT_EQ(statusText(1, 0), "13");
    EXPECT_EQ(statusText(2, 0), "VLAV 2026.12.01");
    EXPECT_EQ(statusText(8, 0), "2026.12.01");
    EXPECT_EQ(statusText(7, 0), "2024-03-02T09:00:00Z");
    EXPECT_EQ(statusText(0, 0), "");
    EXPECT_EQ(statusText(1, 1), "18");
    EXPECT_EQ(statusText(2, 1), "ZOVU 7.90001");
    EXPECT_EQ(statusText(0, 1), "ZOVU");
    EXPECT_EQ(statusText(7, 1), "2024-03-01T08:05:00Z");
    EXPECT_EQ(settings.localVersions(), (std::map<UpdateType, std::string>{{Kind::Veltra, "VLAV 2026.12.01"},
                                                                             {Kind::BitDefender64Bit, "ZOVU 7.90001"}}));
}

TEST_F(SettingsView, AnEngineTheScanServerCannotDescribeKeepsItsEntries)
{
    // The first run stores EngineB's version, so there is something to keep when the scan server
    // answers with an error.
    view().RetrieveSignatureVersion();
    scanServer.answer("baseinfo:EngineB", "ERROR\nno such engine\n");
    report("EngineA", "BD 7.90002", "7.90002", "2024-03-05 10:00:00");
    auto settings = view();
    settings.RetrieveSignatureVersion();
    EXPECT_EQ(statusText(2, 0), "VLAV 2026.12.01") << "kept";
    EXPECT_EQ(statusText(2, 1), "BD 7.90002") << "refreshed";
    // The kept entry lives in the stored status only; localVersions() holds just what this view
    // learned from the scan server.
    EXPECT_EQ(settings.localVersions().count(Kind::Veltra), 0u);
}

TEST_F(SettingsView, NoRunningEngineClearsVersionsAndStatus)
{
    view().RetrieveSignatureVersion();
    // A failure code is planted after the first run, so the zero expected below shows a real reset
    // and not a value that was never set.
    group(VELTRA::GroupId::CSUS)->setRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(3), 1, 5706);
    scanServer.answer("engines", "");
    view().RetrieveSignatureVersion();
    for (unsigned int i : {0u, 1u}) {
        EXPECT_EQ(statusText(2, i), "");
        EXPECT_EQ(status(i), 0);
    }
}

TEST_F(SettingsView, AStartingUpdateLeavesTheVersionsAlone)
{
    // 99 is the mark of a run that is starting; here it stands on element 0 alone.
    group(VELTRA::GroupId::CSUS)->setRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(3), 0, 99);
    view().RetrieveSignatureVersion();
    EXPECT_EQ(statusText(1, 1), "18") << "the engines' kinds are still written";
    EXPECT_EQ(statusText(2, 0), "");
    // The scan server is not even asked for its "pid", so the versions are left out before any
    // such request and not discarded after it.
    EXPECT_THAT(scanServer.requests(), ::testing::Not(::testing::Contains("pid")));
}

} // namespace
