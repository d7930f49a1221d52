#pragma once
// ConfigSetting: the client configuration of this machine as one plain value object:
// what the local user may do, the state of the on-access monitor, the management
// server's address and synchronisation interval, the running state of the daemons and a
// few options of the graphical front end. Filled and written back by ConfigSettingParser.
//
// No lock (IsScanning and IsUpdating are atomic): a program that shares one object
// between threads serialises the other accesses itself.
#include "vlavclientintf/SettingValueEnums.h"
#include "vlavcommon/ProgramInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace VELTRA {

class ConfigSetting {
public:
    // A yes/no state that may not have been reported yet.
    enum Status : std::int32_t {
        STATUS_NO = -1,
        STATUS_UNKNOWN = 0,
        STATUS_YES = 1,
    };

    // Whether this machine is managed by a management server. Asked on every call, never
    // kept: the probe given with BusinessClientProbe (tests), otherwise the installation.
    bool IsHQSClient() const
    {
        return m_businessClientProbe ? m_businessClientProbe() : Veltra::ProgramInfo::IsBusinessClient();
    }
    void BusinessClientProbe(std::function<bool()> probe) { m_businessClientProbe = std::move(probe); }

    bool UserMonitorOptionAllowed() const { return m_userMonitorOptionAllowed; }
    void UserMonitorOptionAllowed(bool value) { m_userMonitorOptionAllowed = value; }
    bool UserScanAllowed() const { return m_userScanAllowed; }
    void UserScanAllowed(bool value) { m_userScanAllowed = value; }
    bool UserUpdateAllowed() const { return m_userUpdateAllowed; }
    void UserUpdateAllowed(bool value) { m_userUpdateAllowed = value; }
    bool UserQuarantineAllowed() const { return m_userQuarantineAllowed; }
    void UserQuarantineAllowed(bool value) { m_userQuarantineAllowed = value; }
    bool SOAModuleLoaded() const { return m_sOAModuleLoaded; }
    void SOAModuleLoaded(bool value) { m_sOAModuleLoaded = value; }
    bool IsScanning() const { return m_isScanning.load(); }
    void IsScanning(bool value) { m_isScanning = value; }
    bool IsUpdating() const { return m_isUpdating.load(); }
    void IsUpdating(bool value) { m_isUpdating = value; }
    bool TabCloseAuto() const { return m_tabCloseAuto; }
    void TabCloseAuto(bool value) { m_tabCloseAuto = value; }
    bool TabDisplayInfo() const { return m_tabDisplayInfo; }
    void TabDisplayInfo(bool value) { m_tabDisplayInfo = value; }
    bool AutoUpdateBySync() const { return m_autoUpdateBySync; }
    void AutoUpdateBySync(bool value) { m_autoUpdateBySync = value; }
    std::string OptionsPassword() const { return m_optionsPassword; }
    void OptionsPassword(const std::string& value) { m_optionsPassword = value; }
    std::string VersionAVC() const { return m_versionAVC; }
    void VersionAVC(const std::string& value) { m_versionAVC = value; }
    Status HQSConnectStatus() const { return m_hQSConnectStatus; }
    void HQSConnectStatus(Status value) { m_hQSConnectStatus = value; }
    Status IsScanServerRunning() const { return m_isScanServerRunning; }
    void IsScanServerRunning(Status value) { m_isScanServerRunning = value; }
    Status HQSActivation() const { return m_hQSActivation; }
    void HQSActivation(Status value) { m_hQSActivation = value; }
    Status IsVlavclientdRunning() const { return m_isVlavclientdRunning; }
    void IsVlavclientdRunning(Status value) { m_isVlavclientdRunning = value; }
    Status IsVlb2bclientdRunning() const { return m_isVlb2bclientdRunning; }
    void IsVlb2bclientdRunning(Status value) { m_isVlb2bclientdRunning = value; }
    std::string HQSAddress() const { return m_hQSAddress; }
    void HQSAddress(const std::string& value) { m_hQSAddress = value; }
    std::int32_t HQSPort() const { return m_hQSPort; }
    void HQSPort(std::int32_t value) { m_hQSPort = value; }
    std::string HQSLastSyncTime() const { return m_hQSLastSyncTime; }
    void HQSLastSyncTime(const std::string& value) { m_hQSLastSyncTime = value; }
    std::int32_t HQSSyncInterval() const { return m_hQSSyncInterval; }
    void HQSSyncInterval(std::int32_t value) { m_hQSSyncInterval = value; }
    bool UserChangeAllowed() const { return m_userChangeAllowed; }
    void UserChangeAllowed(bool value) { m_userChangeAllowed = value; }
    // What the configuration permits ("AllowUserSetting": the management server's value
    // when it sent one, else the local one, else true), kept apart from
    // UserChangeAllowed, which a front end's lock narrows: unlocking never allows more.
    bool UserChangePermitted() const { return m_userChangePermitted; }
    void UserChangePermitted(bool value) { m_userChangePermitted = value; }
    bool MonitorEnabled() const { return m_monitorEnabled; }
    void MonitorEnabled(bool value) { m_monitorEnabled = value; }
    ScanOnAccessStatus MonitorStatus() const { return m_monitorStatus; }
    void MonitorStatus(ScanOnAccessStatus value) { m_monitorStatus = value; }
    DisableTypeEnum MonitorDisableType() const { return m_monitorDisableType; }
    void MonitorDisableType(DisableTypeEnum value) { m_monitorDisableType = value; }
    std::uint32_t MonitorDisableMinute() const { return m_monitorDisableMinute; }
    void MonitorDisableMinute(std::uint32_t value) { m_monitorDisableMinute = value; }
    std::string ReactivationTimeStamp() const { return m_reactivationTimeStamp; }
    void ReactivationTimeStamp(const std::string& value) { m_reactivationTimeStamp = value; }

private:
    bool m_userMonitorOptionAllowed = true;
    bool m_userScanAllowed = true;
    bool m_userUpdateAllowed = true;
    bool m_userQuarantineAllowed = true;
    bool m_sOAModuleLoaded = false;
    std::atomic<bool> m_isScanning{false};
    std::atomic<bool> m_isUpdating{false};
    bool m_tabCloseAuto = false;
    bool m_tabDisplayInfo = false;
    bool m_autoUpdateBySync = false;
    std::string m_optionsPassword;
    std::string m_versionAVC;
    Status m_hQSConnectStatus = STATUS_UNKNOWN;
    Status m_isScanServerRunning = STATUS_UNKNOWN;
    Status m_hQSActivation = STATUS_UNKNOWN;
    Status m_isVlavclientdRunning = STATUS_UNKNOWN;
    Status m_isVlb2bclientdRunning = STATUS_UNKNOWN;
    std::string m_hQSAddress;
    std::int32_t m_hQSPort = 0;
    std::string m_hQSLastSyncTime;
    std::int32_t m_hQSSyncInterval = 60;
    bool m_userChangeAllowed = true;
    bool m_userChangePermitted = true;
    bool m_monitorEnabled = true;
    ScanOnAccessStatus m_monitorStatus = SOA_STATUS_NONE;
    DisableTypeEnum m_monitorDisableType = DISABLE_UNTIL_ENABLED;
    std::uint32_t m_monitorDisableMinute = 0;
    std::string m_reactivationTimeStamp;
    std::function<bool()> m_businessClientProbe;
};

} // namespace VELTRA
