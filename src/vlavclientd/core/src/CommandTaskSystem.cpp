// The update and system commands: signature and program updates started on request
// (SIGUPDATE, SIGUPDATEHQS, PGMUPDATE), a finished managed program update recorded for the tray
// (B2BPGMUPDATEDONE), the hardware-information archive of a user (SYSTEMINFO), the
// uninstall address (SETUNINSTALLURL, GETUNINSTALLURL) and the two reserved words.
#include "vlavclientd/CommandTask.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/HardwareInfoArchive.h"
#include "vlavclientd/PeerCallLimits.h"
#include "vlavclientd/IUpdateModule.h"
#include "vlavclientintf/FileSetting.h"
#include "vlavcommon/LogText.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlutil/SystemPath.h"

#include <Poco/AutoPtr.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Timestamp.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <cerrno>
#include <sstream>
#include <vector>

#include <pwd.h>
#include <unistd.h>

using namespace VELTRA;

namespace {

const std::string ProgramUpdateFile = "/etc/veltra/B2BPgmUpdate.cfg";
const std::string UninstallUrlFile = "/etc/veltra/uninstall.cfg";
const std::string UninstallUrlKey = "UninstallUrl";
// The daemon's private work folders (hardware information) are made below this one.
const std::string HardwareInfoWorkFolder = "/var/log/veltra";

bool Exists(const std::string& path)
{
    try {
        return Poco::File(path).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

// Sets one key of a properties file and replaces the file whole; the file keeps its mode
// and owner (the tray reads B2BPgmUpdate.cfg as its user). A missing file is created only
// when `create` is set. Throws on failure.
void SetProperty(const std::string& path, const std::string& key, const std::string& value, bool create)
{
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(new Poco::Util::PropertyFileConfiguration);
    if (!create || Exists(path))
        file->load(path);
    file->setString(key, value);
    std::ostringstream text;
    file->save(text);
    if (!WriteFileAtomically(path, text.str()))
        throw Poco::WriteFileException(path);
}

struct Account {
    std::string home;
    gid_t group = 0;
};

// The account database's entry of a user; false when there is none.
bool AccountOf(uid_t uid, Account& account)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir)
        return false;
    account.home = found->pw_dir;
    account.group = found->pw_gid;
    return true;
}

} // namespace

std::shared_ptr<IUpdateModule> CommandTask::updateModule(unsigned int id, bool& present)
{
    auto module = m_host ? m_host->get_module_from_id(id) : nullptr;
    present = module != nullptr;
    return std::dynamic_pointer_cast<IUpdateModule>(module);
}

// The update runs on this command task's thread; the module starts its own work from here.
void CommandTask::processSigUpdate()
{
    if (!m_settings || (!m_settings->Setting(GroupId::SSUP) && !m_settings->Setting(GroupId::CSUP))) {
        m_logger.error("signature setting is not available.");
        return;
    }
    bool present = false;
    auto update = updateModule(ModuleId::SUPD, present);
    if (!present) {
        m_logger.error("signature setting is not available");
        return;
    }
    if (!update) {
        m_logger.error("update setting is not available");
        return;
    }
    update->Update(IUpdateModule::UserRequest);
}

void CommandTask::processSigUpdateHQS()
{
    if (!m_settings || !m_settings->Setting(GroupId::SSUP))
        return;
    bool present = false;
    if (auto update = updateModule(ModuleId::SUPD, present))
        update->Update(IUpdateModule::ManagementServerRequest);
}

void CommandTask::processPgmUpdate()
{
    bool present = false;
    if (auto update = updateModule(ModuleId::PUPD, present))
        update->Update(IUpdateModule::UserRequest);
}

void CommandTask::processB2BPgmUpdateDone()
{
    try {
        SetProperty(Veltra::SystemPath(ProgramUpdateFile), "B2BProgramUpdateDoneTime",
                    Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT), false);
    } catch (...) {
        m_logger.error("B2BProgramUpdateDoneTime in /etc/veltra/B2BPgmUpdate.cfg");
    }
}

void CommandTask::processSystemInfo()
{
    const std::string script = Veltra::ProgramInfo::VeltraHwinfoShPath().toString();
    if (!Exists(script)) {
        m_logger.error(Poco::format("script to fetch system information %s is not available", script));
        return;
    }
    if (!m_peerUid) {
        m_logger.error("the user asking for the system information is unknown");
        return;
    }
    Account account;
    if (!AccountOf(*m_peerUid, account)) {
        m_logger.error("invalid user pwuid");
        return;
    }
    std::string stamp;
    try {
        stamp = Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y%m%d%H%M%S");
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("failed to set time stamp Exception: %s", e.displayText()));
    }
    // Under a test's installation root its stand-in home folder serves.
    const std::string home = Veltra::KernelPath(account.home);
    const std::string accountName = UserCredentialName();
    const auto target =
        HardwareInfoArchive::TargetFor(Veltra::ProgramInfo::CurrentLayout(), Veltra::ProgramInfo::IsBusinessClient(),
                                       *m_peerUid, home, accountName, stamp);
    // A script that hangs must not hold the daemon's stop.
    HardwareInfoArchive archive(script, Veltra::SystemPath(HardwareInfoWorkFolder),
                                HardwareInfoArchive::ScriptTimeoutMilliseconds,
                                PeerCallLimits().WithStopOf(m_host).stop);
    if (archive.Make(home, target, *m_peerUid, account.group))
        m_socket->Send(target.path);
}

void CommandTask::processSetUninstallUrl()
{
    if (m_payload.empty())
        return;
    const std::string path = Veltra::SystemPath(UninstallUrlFile);
    try {
        SetProperty(path, UninstallUrlKey, m_payload, true);
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("failed to store the uninstall URL in %s: %s", path, e.displayText()));
    }
}

void CommandTask::processGetUninstallUrl()
{
    const std::string path = Veltra::SystemPath(UninstallUrlFile);
    if (!Exists(path))
        return;
    std::string url;
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(new Poco::Util::PropertyFileConfiguration(path));
        url = file->getString(UninstallUrlKey, "");
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("failed to read the uninstall URL from %s: %s", path, e.displayText()));
        return;
    }
    if (!url.empty())
        m_socket->Send(url);
}

void CommandTask::processReserved()
{
    const std::string word = CommandWord(m_command);
    m_logger.warning(Poco::format("command %s is reserved and does nothing", word.substr(0, word.size() - 1)));
}
