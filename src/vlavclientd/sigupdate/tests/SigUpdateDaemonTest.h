#pragma once
// What the end-to-end tests of signature updates through the real daemon share: the
// update-server account as the GUI stores it, the settings they send, the schedule's
// moment and the signature-update status the daemon answers.
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientdtest/Eventually.h"

#include "testing/TempRoot.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/UpdateSettingParser.h"
#include "vlavclientintf/UpdateStatusSettingParser.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Timespan.h>
#include <Poco/Timestamp.h>

#include <map>
#include <string>

namespace SigUpdateDaemonTest {

inline const std::string User = "e2e-customer";
inline const std::string Password = "e2e-secret";

// The update kinds of the two engines on this 64-bit scan server.
constexpr int Bd = 18;
constexpr int Own = 13;

// The local signature-update settings with the update-server account, scrambled as the
// GUI stores it.
inline std::string UpdateSettingsText(int mode, const std::string& time = std::string())
{
    auto settings = VELTRA::UpdateSettingParser::CreateUpdateSettingPtr();
    settings->setEnum(VELTRA::UpdateSettingKeys.at(1), mode);
    settings->setString(VELTRA::UpdateSettingKeys.at(2), time);
    settings->setString(VELTRA::AccountSettingKeys.at(0), VELTRA::UglyCryptor::Encrypt(User));
    settings->setString(VELTRA::AccountSettingKeys.at(1), VELTRA::UglyCryptor::Encrypt(Password));
    settings->setString(VELTRA::AccountSettingKeys.at(7), "DEU");
    return settings->toString();
}

// Stores, before the daemon starts, hourly updates whose last success was at `moment`:
// the schedule runs at that minute and second.
inline void StoreHourlyScheduleAt(const VeltraTesting::TempRoot& root, const Poco::Timestamp& moment)
{
    auto status = VELTRA::UpdateStatusSettingParser::CreateUpdateStatusSettingPtr();
    status->setRepeatedString(VELTRA::UpdateStatusSettingKeys.at(4), 0,
                              Poco::DateTimeFormatter::format(moment, "%Y-%m-%dT%H:%M:%SZ"));
    root.writeFile("/etc/veltra/offline-machine.cfg", VELTRA::FastBase64::Encode(status->toString()));
    root.writeFile("/etc/veltra/offline-update.cfg",
                   VELTRA::FastBase64::Encode(UpdateSettingsText(VELTRA::UPDATE_MODE_HOURLY)));
}

// Starts the daemon with a scheduled update `leadSeconds` after its start. A start slower
// than the lead would miss the moment for an hour: then the daemon starts again with a
// longer lead. False when no start was quick enough.
inline bool StartWithScheduledUpdate(const VeltraTesting::TempRoot& root, DaemonTest::Daemon& daemon,
                                     long leadSeconds)
{
    for (int attempt = 0; attempt < 4; ++attempt, leadSeconds *= 2) {
        const Poco::Timestamp moment = Poco::Timestamp() + Poco::Timespan(leadSeconds, 0);
        StoreHourlyScheduleAt(root, moment);
        if (!daemon.Start())
            return false;
        if (Poco::Timestamp() + Poco::Timespan(1, 0) < moment)
            return true;
        if (daemon.Terminate() != 0)
            return false;
    }
    return false;
}

// One engine's element of the signature-update status, as "GETSIGUPDATESTATUS" gives it.
struct EngineStatus {
    std::string version;
    int status = -1;
    std::string lastUpdate;
};

// Engine kind -> its element of the status the daemon answers.
inline std::map<int, EngineStatus> Status(const DaemonTest::Daemon& daemon)
{
    std::map<int, EngineStatus> engines;
    const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETSIGUPDATESTATUS\n");
    auto status = VELTRA::UpdateStatusSettingParser::CreateUpdateStatusSettingPtr();
    if (!reply || !status->fromString(VELTRA::FastBase64::Decode(*reply)))
        return engines;
    const auto& keys = VELTRA::UpdateStatusSettingKeys;
    for (unsigned int i = 0; i < status->getSettingsCount(); ++i)
        engines[status->getRepeatedInt32(keys.at(1), i, 0)] = {status->getRepeatedString(keys.at(2), i, ""),
                                                               status->getRepeatedInt32(keys.at(3), i, -1),
                                                               status->getRepeatedString(keys.at(4), i, "")};
    return engines;
}

// Waits until the status reports `version` for the engine kind.
inline bool Reports(const DaemonTest::Daemon& daemon, int engine, const std::string& version)
{
    return DaemonTest::Eventually([&] { return Status(daemon)[engine].version == version; });
}

} // namespace SigUpdateDaemonTest
