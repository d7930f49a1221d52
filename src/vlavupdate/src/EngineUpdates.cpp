// One engine's update: the update step fills the engine's download folder with the complete
// new signature set (a copy of the installed files brought to the server's state), the post
// step switches it in, has the scan server reload the engine and rolls back when the engine
// does not come up with it.
#include "vlavupdate/QORUpdate.h"

#include "qorupdate/BDUpdateSslSession.h"
#include "qorupdate/ServerError.h"
#include "qorupdate/VLUpdateSslSession.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/InfoMap.h"
#include "vlavcommon/QORLanguageCode.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlavcommon/UniqueMachineIdentifier.h"
#include "vlavcommon/UnixPipeCommands.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/Thread.h>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;
using Veltra::ZizaDedud::UpdateServer::Service::AlreadyUpToDate;

namespace {

// Updates one engine's signatures in two halves. BDUpdate and VLUpdate choose a session
// (management server when HQSServer is set, internet otherwise), give it proxy and limits, prepare
// the download folder and let perform() bring it up to date. BDUpdatePost and VLUpdatePost then
// switch that folder in through BackupVdb, restart the engine and roll back when the restart
// reports 1. The halves hand over through the download folder on disk, so the post half may run
// only after the dialogue returned 0. While new signatures are on trial, m_termination holds a
// rollback for them.
bool existsThrough(const std::string& path)
{
    // With the error_code overload a failed lookup does not throw but gives false, so a path that
    // cannot be examined counts as absent. Links are followed, so a dangling link is absent too.
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

// Both callers come here only with a code that is neither 0 nor AlreadyUpToDate.
void printCode(int code)
{
    // The client daemon reads all of standard output as the number: no line end.
    std::cout << code << std::flush;
}

} // namespace

// Used for the internet sessions only; a management session gets its identity in
// managementSession.
void QORUpdate::applyAccount(VELTRA::AUpdateBase& session) const
{
    // The cast to unsigned keeps a minus sign out of the text: with 32 bits, -1 would be sent as
    // 4294967295.
    session.setComputerId(std::to_string(static_cast<unsigned>(UniqueMachineIdentifier::ComputerID())));
    session.setUserName(setting("Username"));
    session.setPassWord(setting("Password"));
    // Without a region the session asks the update server for one.
    if (!setting("Region").empty())
        session.setRegion(setting("Region"));
}

void QORUpdate::applyProxy(VELTRA::AUpdateBase& session) const
{
    const std::string host = setting("ProxyHost");
    // Without a host, the port, user and password are not passed on either, even when they are
    // set.
    if (host.empty())
        return;
    session.setProxyHost(host);
    int port = 0;
    const std::string portText = setting("ProxyPort");
    // The port is passed on only when the text parses to a nonzero number; "3,128" gives 3128.
    // With an empty, malformed or zero port the session keeps the one it already has.
    if (!portText.empty() && Poco::NumberParser::tryParse(portText, port, ',') && port != 0)
        session.setProxyPort(port);
    session.setProxyUserName(setting("ProxyUser"));
    session.setProxyPassWord(setting("ProxyPassword"));
}

// The result tells only whether the folder exists at the end. Failures to empty it or to copy into
// it are logged and the run goes on with what is there. ownEngine merely selects the wording of
// the copy error.
bool QORUpdate::prepareDownloadFolder(const std::string& signatures, const std::string& download, bool seed,
                                      bool ownEngine)
{
    try {
        Poco::File folder(download);
        // Remains of an earlier run go first, so that the set is built from the installed files
        // alone.
        if (folder.exists())
            folder.remove(true);
        folder.createDirectories();
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Download folder \"%s\" could not be prepared: %s", download, e.displayText()));
    }
    // Without an installed signature folder there is nothing to copy and the download folder stays
    // as it is.
    if (seed && existsThrough(signatures) && existsThrough(download)) {
        // The installed files are the starting point: the session fetches only what
        // differs. Sub-folders and links are not part of a signature set.
        try {
            for (const fs::directory_entry& entry : fs::directory_iterator(signatures)) {
                // symlink_status examines the entry itself. A status that follows links would
                // describe the target, and the is_symlink test below could not recognise a link.
                const fs::file_status status = entry.symlink_status();
                if (fs::is_directory(status) || fs::is_symlink(status))
                    continue;
                // Overwriting matters when the folder could not be emptied above: without it the
                // first name already present would throw and end the copy.
                fs::copy_file(entry.path(), fs::path(download) / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
            }
        } catch (const std::exception& e) {
            if (ownEngine)
                m_logger.error(Poco::format("Failed to copy signature directory \"%s\" to \"%s\": %s", signatures,
                                            download, std::string(e.what())));
            else
                m_logger.error(
                    Poco::format("Copying old signature directory failed with exception %s", std::string(e.what())));
        }
    }
    return existsThrough(download);
}

// Returns 0 when updated or already up to date, -1 when the switch or restart failed, otherwise
// BDUpdate's code. A setup failure in BDUpdate is -1 as well and is logged, printed and returned
// like a server's code.
int QORUpdate::BitdefenderSignatureUpdate(const std::string& engine)
{
    const int code = BDUpdate(engine);
    // Being up to date ends the run as a success, with no folder switched and no engine restarted.
    if (code == AlreadyUpToDate) {
        m_logger.error("No update available.");
        return 0;
    }
    if (code != 0) {
        m_logger.error(Poco::format("Update failed with return value: %?d", code));
        printCode(code);
        return code;
    }
    const bool done = BDUpdatePost(engine);
    // Runs after a failed post step too: a restart may have stopped the engine without starting it
    // again. done is already fixed, so this attempt does not alter the result.
    ensureEngineRuns(engine);
    return done ? 0 : -1;
}

// The first value is the state of the run: 0 done, -1 failed, 1 engine not running, 2 run must be
// repeated. The second is the code of perform(). A failed dialogue still has 0 in the first, so a
// caller must look at both.
std::pair<int, int> QORUpdate::VELTRASignatureUpdate(const std::string& engine)
{
    bool packageChanged = false;
    const auto [status, code] = VLUpdate(engine, &packageChanged);
    // VLUpdate failed before perform(), so there is no dialogue code to print and no new set to
    // switch in.
    if (status == -1)
        return {-1, code};
    if (code == AlreadyUpToDate) {
        m_logger.error("No update available.");
        return {status, AlreadyUpToDate};
    }
    if (code != 0) {
        m_logger.error(Poco::format("Update failed with return value: %?d", code));
        printCode(code);
        return {status, code};
    }
    const int post = VLUpdatePost(engine, packageChanged);
    // A 2 means the signature folders were cleared for a complete fetch, so the engine is not
    // started here; ownEngineRun repeats the update first.
    if (post == 2)
        return {2, 0};
    ensureEngineRuns(engine);
    return {post, 0};
}

// The server's list is searched as plain text. An empty reply contains no name, so a start is also
// tried when no list came back. The reply to the start is not examined.
void QORUpdate::ensureEngineRuns(const std::string& engine)
{
    VELTRA::AVClientSocket scanServer(m_scanServerSocket, m_connectFailurePause);
    if (!engine.empty() && scanServer.runningEngines().find(engine) == std::string::npos)
        scanServer.start(engine);
}

// Every failure before perform() gives -1; after that the result is the dialogue's own code.
int QORUpdate::BDUpdate(const std::string&)
{
    std::unique_ptr<VELTRA::AUpdateBase> session;
    if (!setting("HQSServer").empty()) {
        m_logger.notice("Start HQS signature update for BitDefender Engine");
        // A null session means that a value of this machine is missing; managementSession has
        // already logged which one.
        session = managementSession(false);
        if (!session)
            return -1;
    } else {
        m_logger.notice("Start internet signature update for BitDefender Engine");
        if (setting("Username").empty()) {
            m_logger.error("Username and/or password not set. Aborting.");
            return -1;
        }
        // The concrete type is kept while the setters below are called on it. Once moved into
        // session, bd is empty and must not be used.
        auto bd = std::make_unique<VELTRA::BDUpdateSslSession>();
        applyAccount(*bd);
        const std::string clientId = UniqueMachineIdentifier::ClientID();
        if (clientId.empty()) {
            m_logger.error("The client id of this machine is empty. Aborting the update.");
            return -1;
        }
        bd->ClientID(clientId);
        bd->ProductName(UniqueMachineIdentifier::B2CProductName());
        bd->ProductVersion(VELTRA::PACKAGE_VERSION);
        bd->ComputerName(SystemInfoCollect::ComputerName());
        bd->OperatingSystem(SystemInfoCollect::OsName());
        bd->OperatingSystemVersion(SystemInfoCollect::OsVersion());
        // A configured language is sent unchanged; only the system's ISO code is converted.
        const std::string language = setting("Language");
        bd->ISOLanguageCode(language.empty() ? QORLanguageCode::ISO2QORLangCode(SystemInfoCollect::ISOLangCode())
                                             : language);
        session = std::move(bd);
    }
    applyProxy(*session);
    session->setRunLimits(m_maxListFiles, m_maxRunBytes);

    // m_rootDirectory ends in a slash and the default paths start without one: "/" and
    // "var/lib/bdav" give "/var/lib/bdav".
    const std::string signatures = m_rootDirectory + BDDefaultPath;
    const std::string download = m_rootDirectory + BDDefaultUpdPath;
    if (!prepareDownloadFolder(signatures, download, true, false)) {
        m_logger.error(Poco::format("Failed to create temporary update directory: %s", download));
        return -1;
    }
    session->setPath(download);
    session->setVersion("");
    session->setIncremental(true);
    if (!session->connectToServer()) {
        m_logger.error("Could not connect to update server. Aborting.");
        return -1;
    }
    return session->perform();
}

// Returns true only when the new folder was switched in and the first EngineRestart returned 0.
bool QORUpdate::BDUpdatePost(const std::string& engine)
{
    const std::string link = m_rootDirectory + BDDefaultPath;
    const std::string download = m_rootDirectory + BDDefaultUpdPath;
    std::string newFolder;
    {
        // Held to the end of the block, so that the switch and the registration of its rollback
        // form one step towards m_termination.
        auto swap = m_termination.hold();
        newFolder = BackupVdb(link, download, BDBaseFileName);
        // Without a new folder nothing was switched: the current signatures stay and no
        // clean-up may run, since it could take the active folder for a surplus one.
        if (newFolder.empty()) {
            m_logger.error("The new BD signatures could not be switched in; the update failed.");
            return false;
        }
        // The lambda captures copies of both paths, so it does not depend on these locals. It
        // stays armed during the restart below.
        m_termination.arm([link, newFolder] { SignatureRollback(link, newFolder); });
        CleanBackup(link, newFolder, 2);
    }
    int restarted = EngineRestart(engine, false);
    {
        auto swap = m_termination.hold();
        // From here on this method decides about the rollback itself. Left armed, the registered
        // one could undo the same switch a second time.
        m_termination.disarm();
        // -1 means the scan server gave no usable answer, which does not show that the signatures
        // are bad. They stay in place, although the update counts as failed.
        if (restarted == -1)
            return false;
        if (restarted == 0)
            return true;
        m_logger.error("New signatures or scan engine don't work. Rolling back the update.");
        if (!SignatureRollback(link, newFolder))
            return false;
    }
    // Back on the previous signatures the engine is reloaded; the update itself failed
    // either way, and is never reported as done.
    EngineRestart(engine, false);
    return false;
}

// Gives {-1, 0} for a failure before perform() and {0, code} after it. packageChanged is only ever
// set to true, so the caller has to initialise it to false.
std::pair<int, int> QORUpdate::VLUpdate(const std::string&, bool* packageChanged)
{
    std::unique_ptr<VELTRA::AUpdateBase> session;
    if (!setting("HQSServer").empty()) {
        m_logger.notice("Starting HQS signature update for Veltra engine");
        session = managementSession(true);
        if (!session)
            return {-1, 0};
    } else {
        m_logger.notice("Starting internet signature update for Veltra engine");
        if (setting("Username").empty()) {
            m_logger.error("Username and/or password not set. Aborting.");
            return {-1, 0};
        }
        session = std::make_unique<VELTRA::VLUpdateSslSession>();
        applyAccount(*session);
    }
    applyProxy(*session);
    session->setRunLimits(m_maxListFiles, m_maxRunBytes);

    const std::string signatures = m_rootDirectory + VLDefaultPath;
    const std::string download = m_rootDirectory + VLDefaultUpdPath;
    // This one file decides two things: without it the download folder starts empty and
    // incremental mode is off.
    const bool profileExists = Poco::File(Veltra::SystemPath(QorServerConfigFile)).exists();
    // Must come before setBaseXXMap below, which reads basevl.ver from the download folder, where
    // the seeding has put it.
    if (!prepareDownloadFolder(signatures, download, profileExists, true))
        return {-1, 0};
    session->setPath(download);
    session->setVersion("");
    // Without a base file the dialogue fetches everything.
    session->setBaseXXMap(VELTRA::InfoMap::fromIniFile(download + "/" + VLBaseFileName, "BASE"));
    session->setIncremental(profileExists);
    if (!session->connectToServer()) {
        m_logger.error("Failed to connect to update server. Aborting.");
        return {-1, 0};
    }
    const int code = session->perform();
    // Tested after perform(), once the dialogue has run. A null packageChanged is accepted; the
    // caller is then not told.
    if (session->zipFileQueued && packageChanged)
        *packageChanged = true;
    return {0, code};
}

// Gives a newly delivered .vdb file the fixed name. With vlav.vdb and new.vdb in the folder, the
// old vlav.vdb is removed and new.vdb is renamed to vlav.vdb. With vlav.vdb alone nothing changes.
void QORUpdate::VLUpdatePostCleanVDB()
{
    const std::string link = m_rootDirectory + VLDefaultPath;
    const std::string target = link + "/vlav.vdb";
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(link)) {
            const std::string path = entry.path().string();
            // The text comparison with target works because the iterator builds its paths from the
            // same link string. A dangling link fails exists() and is skipped.
            if (entry.path().extension() != ".vdb" || !entry.exists() || path == target)
                continue;
            if (existsThrough(target))
                fs::remove(target);
            fs::rename(path, target);
        }
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("Exception cleaning up VDB files: %s", std::string(e.what())));
    }
}

// Returns 0 when the engine was reloaded, -1 when the switch failed, no usable answer came or the
// update was rolled back, 1 when the engine does not run even after the rollback, and 2 when a
// patch failed and the update must be repeated.
int QORUpdate::VLUpdatePost(const std::string& engine, bool packageChanged)
{
    const std::string link = m_rootDirectory + VLDefaultPath;
    const std::string download = m_rootDirectory + VLDefaultUpdPath;
    std::string newFolder;
    {
        auto swap = m_termination.hold();
        newFolder = BackupVdb(link, download, VLBaseFileName);
        if (newFolder.empty()) {
            m_logger.error("The new signatures could not be switched in; the update failed.");
            return -1;
        }
        // Stays armed through patching, clean-up and the first engine restart, so both ways out
        // below have to disarm it.
        m_termination.arm([link, newFolder] { SignatureRollback(link, newFolder); });
        CleanBackup(link, newFolder, 2);
    }

    // Incremental patches are applied by the running engine itself.
    bool patchFailed = false;
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(link)) {
            if (entry.path().extension() != ".vdu")
                continue;
            m_logger.information(Poco::format("Found VDU file: %s", entry.path().string()));
            // The engine of this run applies them (whichever section it is configured in).
            VELTRA::AVClientSocket scanServer(m_scanServerSocket, m_connectFailurePause);
            // The request names the engine and no file, so one is sent however many .vdu files
            // there are; the break ends the search at the first.
            const std::string reply = scanServer.updateVDB(engine);
            // An empty reply, meaning no answer, differs from "OK" and counts as a failed patch
            // too.
            if (reply.compare(0, 2, "OK") != 0) {
                m_logger.error(Poco::format("Failed to update using VDU file: %s", entry.path().string()));
                patchFailed = true;
            }
            break;
        }
    } catch (const std::exception& e) {
        m_logger.error(
            Poco::format("Failed to iterate over signature directory \"%s\": %s", link, std::string(e.what())));
    }
    // Done before the engine restart below, so that the engine is reloaded with the .vdb file
    // already under its fixed name.
    VLUpdatePostCleanVDB();
    std::error_code error;
    // A failed removal is ignored here; prepareDownloadFolder empties the folder again at the next
    // update.
    if (existsThrough(download))
        fs::remove_all(download, error);

    if (patchFailed) {
        m_logger.warning("Failed to path vdb file, restart scanserver");
        restartScanServer();
        // The repeated update talks to the scan server again, so the service gets time to come up:
        // 15000 ms unless configured otherwise.
        Poco::Thread::sleep(static_cast<long>(m_serviceRestartWait.totalMilliseconds()));
        // Every signature folder goes, so that the next run fetches the complete set.
        auto swap = m_termination.hold();
        // Disarmed before the folders are deleted, since a rollback needs them.
        m_termination.disarm();
        CleanBackup(link, "", 0);
        return 2;
    }

    int restarted = EngineRestart(engine, packageChanged);
    {
        auto swap = m_termination.hold();
        m_termination.disarm();
        // As in BDUpdatePost, only a 1 leads to the rollback; after -1 the new signatures stay.
        if (restarted == 0 || restarted == -1)
            return restarted;
        m_logger.error("New signatures or engine don't work. Rolling back update.");
        if (!SignatureRollback(link, newFolder))
            return -1;
    }
    // A rolled-back update failed even when the engine runs again on the previous
    // signatures; 1 still tells that it does not.
    restarted = EngineRestart(engine, packageChanged);
    // Thus 0 becomes -1, while 1 and -1 pass unchanged.
    return restarted == 0 ? -1 : restarted;
}

// The service manager is chosen by whether "which systemd" yields output. The outcome of the
// restart is not checked, so a failure shows only in later calls to the scan server.
void QORUpdate::restartScanServer()
{
    const bool systemd = !VELTRA::UnixPipeCommands::Execute({{"which", "systemd"}}, true).empty();
    if (systemd)
        VELTRA::UnixPipeCommands::Execute({{"systemctl", "restart", "vlavserver"}}, false);
    else
        VELTRA::UnixPipeCommands::Execute({{Veltra::SystemPath("/etc/init.d/vlavserver"), "restart"}}, false);
}
