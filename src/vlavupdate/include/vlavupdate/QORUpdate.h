#pragma once
// The signature update tool `vlavupdate`: brings the signatures of the scan engines up to
// date, one run per call. The client daemon starts it once per engine section and reads
// its result: exit status 0 for success; otherwise the failing update's result code,
// printed as a decimal number without a line end, is all that appears on standard output.
//
// For each engine the tool fetches the new signature set into the engine's download folder
// (from the maker's update servers, or on a managed machine from the management server),
// renames that folder into a new versioned signature folder, points the engine's signature
// link at it, has the running scan server reload the engine and goes back to the previous
// folder when the engine does not come up with the new files.
//
// Credentials reach the tool through its options or, kept off the command line that `ps`
// shows every user, through the environment variable VELTRA::ChildCredentials::VariableName
// (lines "<option name>=<Base64 value>"), which replaces the same options.
//
// SIGTERM and SIGINT end a run at once, except that a folder swap in progress is finished
// first, and a swap whose engine has not yet come up again is rolled back before the tool
// ends (exit status 128 + the signal number).
#include "vlavupdate/TerminationWatch.h"

#include "qorupdate/AUpdateBase.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/Timespan.h>
#include <Poco/Util/AbstractConfiguration.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/MapConfiguration.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PidFileHandler;

namespace VELTRA {
class AUpdateBase;
}

class QORUpdate : public Poco::Util::Application {
public:
    // The installation's files, below the installation root.
    static const std::string QorServerConfigFile; // "/etc/veltra/vlav.ini"
    static const std::string HqsConfigFile;       // "/etc/veltra/hqs.cfg"
    static const std::string ClientConfigFile;    // "/etc/veltra/avclient.properties"
    static const std::string OwnConfigFile;       // "/etc/veltra/vlavupdate.properties"
    // Signature folders, relative to the root directory (the `Directory` setting).
    static const std::string VLDefaultPath;    // "var/lib/veltra/vlav"
    static const std::string VLBaseFileName;   // "basevl.ver"
    static const std::string VLDefaultUpdPath; // "var/lib/veltra/vlav_upd"
    static const std::string BDDefaultPath;    // "var/lib/bdav"
    static const std::string BDBaseFileName;   // "basebd.ver"
    static const std::string BDDefaultUpdPath; // "var/lib/bdav_upd"

    // After the scan server was restarted by its service manager, the own engine's second
    // run waits this long for it; the tool's configuration key
    // "ServiceRestart.WaitMilliSeconds" shortens it.
    static const Poco::Timespan ServiceRestartWait; // 15 s
    static const std::string ServiceRestartWaitKey;
    // The bounds of a run (AUpdateBase): the most files a list may name and the most bytes
    // a run may fetch; the keys "Update.MaxListFiles" and "Update.MaxRunBytes" of the same
    // file lower or raise them.
    static const std::string MaxListFilesKey;
    static const std::string MaxRunBytesKey;

    QORUpdate();
    ~QORUpdate() override;

    // The settings of a run: the options, the credentials handed over, the scrambled-
    // credentials flag, the root directory, then what ReadConfigFile completes.
    void prepareSettings();
    // Completes the settings from the installation's files; false when the file the mode
    // needs is missing.
    bool ReadConfigFile();

    // One BD-engine run (update step, then post step): 0 or the code also printed.
    int BitdefenderSignatureUpdate(const std::string& engine);
    // One own-engine run: (update status or post-step result, the update's result code).
    std::pair<int, int> VELTRASignatureUpdate(const std::string& engine);

    int BDUpdate(const std::string& engine);
    bool BDUpdatePost(const std::string& engine);
    std::pair<int, int> VLUpdate(const std::string& engine, bool* packageChanged);
    int VLUpdatePost(const std::string& engine, bool packageChanged);
    void VLUpdatePostCleanVDB();

    // Stops and starts the engine in the scan server: 0 it runs, 1 it does not, -1 the
    // scan server did not answer.
    int EngineRestart(const std::string& engine, bool packageChanged);

    // Signature folders of the engine whose signature link is `link`: the real folders
    // beside it whose path contains the link's path, in byte order.
    static std::list<std::string> SignaturePathList(const std::string& link);
    static bool CreateSymbolicLink(const std::string& folder, const std::string& link);
    static bool UpdateSignatureSymbolicLink(const std::string& folder, const std::string& link);
    // Renames the finished download `source` to the link path followed by its version and
    // points the link at it; the new folder, or empty when nothing was switched (the
    // previous state is then restored).
    static std::string BackupVdb(const std::string& link, const std::string& source, const std::string& baseFile);
    static void CleanBackup(const std::string& link, const std::string& keep, unsigned long count);
    static bool SignatureRollback(const std::string& link, const std::string& failed);

    // The version a base file names ("Version" of section "BASE", the text after its first
    // blank when it holds one); empty when there is none.
    static std::string SignatureVersion(const std::string& baseFile);
    // True for a version that may become part of a folder name: [A-Za-z0-9._-]+.
    static bool IsValidVersionName(const std::string& version);
    // The folder the signature link currently leads to (the link path itself for a real
    // folder standing there); empty when none.
    static std::string ActiveSignatureFolder(const std::string& link);
    // The process exit status for a run result: its low 8 bits, but never 0 for a
    // failure whose low 8 bits happen to be 0.
    static int ExitStatus(int result);

    // Where a setting is read (the "common" view of the tool's own settings store).
    std::string setting(const std::string& name) const;
    void setSetting(const std::string& name, const std::string& value);
    // The root directory the signature folders lie below, ending in "/".
    const std::string& rootDirectory() const { return m_rootDirectory; }
    void setRootDirectory(const std::string& root);
    bool credentialsScrambled() const { return m_scrambled; }

    // Test seams: the scan server's socket (empty: the default profile's) and the pause
    // after a failed connection to it.
    void setScanServer(const std::string& socketPath, const Poco::Timespan& connectFailurePause);

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    void handleOption(const std::string& name, const std::string& value) override;
    int main(const std::vector<std::string>& args) override;

private:
    void PrintHelp();
    // Copies the credentials handed over in the environment over the options.
    void applyHandedOverCredentials();
    // Runs the own-engine update, once more when its post step asks for it; the result
    // counts as a failure whenever a code was printed.
    int ownEngineRun(const std::string& engine);
    // Management-server or update-server session of one engine kind with the settings
    // and proxy applied; empty (logged) when a needed setting is missing.
    std::unique_ptr<VELTRA::AUpdateBase> managementSession(bool ownEngine);
    // The update-server account: computer id, user name, password, region.
    void applyAccount(VELTRA::AUpdateBase& session) const;
    void applyProxy(VELTRA::AUpdateBase& session) const;
    // Deletes and recreates the download folder, seeded with the signature files of
    // `signatures` when `seed`; false when the folder is missing afterwards.
    bool prepareDownloadFolder(const std::string& signatures, const std::string& download, bool seed, bool ownEngine);
    // Starts the engine in the scan server unless it runs already.
    void ensureEngineRuns(const std::string& engine);
    // The scan server restarted through the system's service manager.
    void restartScanServer();

    Poco::AutoPtr<Poco::Util::LayeredConfiguration> m_updateConfig;
    Poco::AutoPtr<Poco::Util::MapConfiguration> m_optionLayer;
    Poco::AutoPtr<Poco::Util::AbstractConfiguration> m_common;
    std::string m_pidFilePath;
    std::string m_rootDirectory;
    bool m_scrambled = false;
    bool m_helpRequested = false;
    std::map<std::string, std::string> m_handedOver;
    std::unique_ptr<PidFileHandler> m_pidFile;
    std::string m_scanServerSocket;
    Poco::Timespan m_connectFailurePause;
    Poco::Timespan m_serviceRestartWait = ServiceRestartWait;
    std::size_t m_maxListFiles = VELTRA::AUpdateBase::DefaultMaxListFiles;
    std::uint64_t m_maxRunBytes = VELTRA::AUpdateBase::DefaultMaxRunBytes;
    VELTRA::TerminationWatch m_termination;
    Poco::Logger& m_logger;
};
