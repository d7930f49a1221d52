#pragma once
// The signature-update parts over a real settings manager under a temporary root, with a
// stand-in scan server that reports the engines' signature versions and a recording
// stand-in of the update tool at the tool's path. The default profile has the BD engine
// in EngineA and the own engine in EngineB (update kinds 18 and 13: the scan server's
// program is missing, so it counts as a 64-bit one).
#include "WordScanServer.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientd/SigUpdateOptions.h"
#include "vlavclientdtest/BareHost.h"
#include "vlavclientdtest/RecordingTool.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/UglyCryptor.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace SigUpdateTest {

inline const std::string User = "customer";
inline const std::string Password = "secret-password";

class SigUpdateFixture : public ::testing::Test {
protected:
    SigUpdateFixture()
    {
        root.writeFile("/etc/veltra/vlav.ini", "EngineA.LibPath = /opt/engines/libvlbdengine.so\n"
                                               "EngineB.LibPath = /opt/engines/libvlavengine.so\n");
        settings->Init();
        options.scanServerSocket = scanServerPath;
        options.connectFailurePause = Poco::Timespan(0, 10 * 1000);
        options.defaultProfile = [this] {
            profiles.reset(root("/etc/veltra/vlav.ini"));
            return profiles.defaultProfile();
        };
        scanServer.answer("pid", "4242");
        scanServer.answer("engines", "EngineA\nEngineB\n");
        report("EngineA", "BD 7.90001", "7.90001", "2024-03-01 08:05:00");
        report("EngineB", "VLAV 2026.12.01", "2026.12.01", "2024-03-02 09:00:00");
        tool.printAndExit("", 0);
    }
    ~SigUpdateFixture() override { settings->Stop(); }

    // What the scan server reports for a section, kept in a file a stand-in tool may change.
    void report(const std::string& section, const std::string& version, const std::string& upVersion,
                const std::string& utc) const
    {
        std::ofstream(infoFile(section)) << "Version: " << version << "\nUpVersion: " << upVersion
                                         << "\nUTCTime: " << utc << "\n";
        scanServer.answer("baseinfo:" + section, "@" + infoFile(section));
        scanServer.answer("coreinfo:" + section, "Core: 1.0\n");
    }
    std::string infoFile(const std::string& section) const { return root("/baseinfo-" + section); }

    std::shared_ptr<VELTRA::ISettings> group(unsigned int id) const { return settings->Setting(id); }
    // The account and language of the update servers, scrambled as the settings keep them.
    void setAccount(const std::string& user = User, const std::string& password = Password) const
    {
        auto local = group(VELTRA::GroupId::CSUP);
        local->setString(VELTRA::AccountSettingKeys.at(0), VELTRA::UglyCryptor::Encrypt(user));
        local->setString(VELTRA::AccountSettingKeys.at(1), VELTRA::UglyCryptor::Encrypt(password));
        local->setString(VELTRA::AccountSettingKeys.at(7), "DEU");
    }
    // A machine the management agent manages, with the management server's settings.
    void manage(int source) const
    {
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS=127.0.0.1:1\n");
        group(VELTRA::GroupId::SSUP)->setEnum(VELTRA::UpdateSettingKeys.at(0), source);
    }
    void serverVersion(unsigned int index, int engineId, const std::string& version) const
    {
        auto status = group(VELTRA::GroupId::SSUS);
        status->setRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(1), index, engineId);
        status->setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(2), index, version);
    }
    int status(unsigned int index) const
    {
        return group(VELTRA::GroupId::CSUS)->getRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(3), index, -1);
    }
    std::string statusText(unsigned int key, unsigned int index) const
    {
        return group(VELTRA::GroupId::CSUS)->getRepeatedString(VELTRA::UpdateStatusSettingKeys.at(key), index, "");
    }

    VeltraTesting::TempRoot root;
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    BareHost host{settings};
    VELTRA::ProfileManager profiles;
    std::string scanServerPath = root("/var/run/veltra/avsock");
    mutable WordScanServer scanServer{scanServerPath};
    DaemonTest::RecordingTool tool{root("/usr/sbin/vlavupdate"), root("/tool")};
    SigUpdateOptions options;
};

} // namespace SigUpdateTest
