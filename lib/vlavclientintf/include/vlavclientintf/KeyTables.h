#pragma once
// The field lists of the settings objects. Their texts become the member names
// of the settings text form, so they travel on the client daemon's command
// socket, in job and report files and in the management server's settings:
// texts and positions are fixed. Code names a key by table and position
// (for example StatusKeys.at(3) for "ScanServerRunning"), never by a literal
// of its own.
//
// The tables are inline variables defined here, so any object built during
// static initialisation of a file that includes this header already sees them
// filled.
#include <map>
#include <string>
#include <vector>

namespace VELTRA {

// Status the management agent reports ("STATUS") and clients read ("GETSTATUS").
inline const std::vector<std::string> StatusKeys{
    "LastSyncTime", "HQSConnected", "Activated", "ScanServerRunning", "AVClientRunning", "B2BClientRunning"};

// Management-server information of the client configuration.
inline const std::vector<std::string> HQSInfoKeys{"MainHQS",     "SecondaryHQS",        "SubHQS",
                                                  "Type",        "Version",             "SyncIntervalSeconds",
                                                  "MainVersion", "RepoVersion",         "ScriptCheckSum"};

// One element of the module version list ("GETMODULEVERSION").
inline const std::vector<std::string> ModuleVersionKeys{"Name", "Version", "LastSuccessfulUpdateTimeStamp",
                                                        "IsInstalled"};

// On-access monitor state of the client configuration.
inline const std::vector<std::string> MonitorSettingKeys{"DisableType", "DisableMinutes", "Enable", "Status",
                                                         "ReactiveTimeStamp"};

// What the local user may do, as set by the management server.
inline const std::vector<std::string> PermissionSettingKeys{"AllowUserSetting",    "AllowUserScan",
                                                            "AllowUserUpdate",     "AllowUserQuarantine",
                                                            "AllowUserMonitor",    "OptionPassword"};

// Update-server account. Positions 3 to 5 are kept free (nothing reads or
// writes them) so that "MultiDeviceUrl" and "Language" stay at 6 and 7.
inline const std::vector<std::string> AccountSettingKeys{"UserName",         "Password",         "Region",
                                                         "AccountReserved3", "AccountReserved4", "AccountReserved5",
                                                         "MultiDeviceUrl",   "Language"};

// Proxy of the update settings.
inline const std::vector<std::string> ProxySettingKeys{"ProxyAddress", "ProxyPort", "ProxyUserName", "ProxyPassword",
                                                       "ProxyActivated"};

// Source and schedule of updates.
inline const std::vector<std::string> UpdateSettingKeys{"UpdateSource", "UpdateMode", "UpdateTimeStamp",
                                                        "AutoUpdateBySync"};

// One element of the per-engine update status list.
inline const std::vector<std::string> UpdateStatusSettingKeys{"Name",
                                                              "EngineID",
                                                              "Version",
                                                              "Status",
                                                              "LastSuccessfulUpdateTimeStamp",
                                                              "RollbackBlockTimeStamp",
                                                              "InternalVersion",
                                                              "SignatureTimeStamp",
                                                              "UpdateServerVersion"};

// Progress and outcome of a scan job.
inline const std::vector<std::string> JobStatusSettingKeys{"JobID",             "TotalFileCount", "ScannedFileCount",
                                                           "InfectedFileCount", "JobStatus",      "LastExecuteDate"};

// Definition of a scan job.
inline const std::vector<std::string> JobSettingKeys{
    "JobID",         "JobHash",          "ScanMBR",        "NoEmailArchive", "UserCanCancel",  "NoUserNotification",
    "NoProgressReport", "ShutDownAfterJob", "JobPriority", "UseAllCPU",      "IntervalMode",   "Monday",
    "Tuesday",       "Wednesday",        "Thursday",       "Friday",         "Saturday",       "Sunday",
    "UseStartTime",  "Periodic",         "StartDate",      "JobType",        "JobTaskType",    "JobName",
    "GroupID",       "JobFolders",       "JobTargetType",  "TransactionID",  "ExtendedInfo",   "VirusName",
    "ProfileID",     "QuarantinePath",   "SchedulerID",    "IsLocalJob",     "UserID"};

// Options of a scan profile (on-access, on-demand and job profiles).
inline const std::vector<std::string> ScanProfileSettingKeys{
    "ProfileID",      "Engines",           "FileTypes",       "FileAction",    "ArchiveAction",
    "FileFailAction", "ArchiveFailAction", "Heuristic",       "CheckArchives", "CheckSystemArea",
    "BootScan",       "Disinfect",         "Report",          "MaxArchiveSize", "MaxFileSize",
    "ExcludePaths",   "ScanTimeMachinePaths", "ScanNetworkShares", "DetectPUP", "NoRootKit"};

// One report record (a detection, a job report, a mail or proxy plug-in report).
inline const std::vector<std::string> ReportKeys{
    "ReportGUID",   "ReportType",    "ProfileID",      "Date",         "Sender",        "State",
    "ExtendedData", "Error",         "UserName",       "Notified",     "Engines",       "TransactionGUID",
    "UserIp",       "FileName",      "VirusName",      "QuarantineFile", "ArchiveName", "FromSender",
    "BlockedReason", "SenderEmail",  "ReceiptEmail",   "EmailSubject", "SpamScore",     "URL",
    "DetailedString", "UserID",      "ReportProfileIDs"};

// Positions in ReportKeys.
enum ReportKeysEnum {
    ReportKeyGUID = 0,
    ReportKeyType = 1,
    ReportKeyProfileID = 2,
    ReportKeyDate = 3,
    ReportKeySender = 4,
    ReportKeyState = 5,
    ReportKeyExtendedData = 6,
    ReportKeyError = 7,
    ReportKeyUserName = 8,
    ReportKeyNotified = 9,
    ReportKeyEngines = 10,
    ReportKeyTransactionGUID = 11,
    ReportKeyUserIp = 12,
    ReportKeyFileName = 13,
    ReportKeyVirusName = 14,
    ReportKeyQuarantineFile = 15,
    ReportKeyArchiveName = 16,
    ReportKeyFromSender = 17,
    ReportKeyBlockedReason = 18,
    ReportKeySenderEmail = 19,
    ReportKeyReceiptEmail = 20,
    ReportKeyEmailSubject = 21,
    ReportKeySpamScore = 22,
    ReportKeyURL = 23,
    ReportKeyDetailedString = 24,
    ReportKeyUserID = 25,
    ReportKeyReportProfileIDs = 26,
};

// A host address of the management agent's light-agent settings.
inline const std::vector<std::string> HostAddressKeys{"Address", "Port"};

// Names of the light-agent key fields (names only, no key material).
inline const std::vector<std::string> AESKeyKeys{"ClientGUID", "ClientKey"};

enum AESKeyKeysEnum { AESKeyClientGUID = 0, AESKeyClientKey = 1 };

// Field name by AESKeyKeysEnum, built from AESKeyKeys (defined above, so it is
// complete first).
inline const std::map<AESKeyKeysEnum, std::string> AESKeyKeysMap{{AESKeyClientGUID, AESKeyKeys.at(AESKeyClientGUID)},
                                                                 {AESKeyClientKey, AESKeyKeys.at(AESKeyClientKey)}};

} // namespace VELTRA
