/*
 * Tracks whether the Samba plug-in is installed and passes the server's scan limits on to the scan
 * server. A checker thread started by init() refreshes m_installed from the library paths, and an
 * uninstall request reads and updates the same flag. Settings answers take a separate path: the
 * samba entry is parsed and its present fields are sent as one profile.
 */
#include "vlb2bclientd/SmbModule.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/BoundedCommand.h"
#include "vlb2bclientd/ModuleEntry.h"

#include "clientmodule/IHost.h"
#include "vlavcommon/AVClientSocket.h"

#include "linux_samba.pb.h"

#include <map>

namespace VELTRA {

namespace Proto = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::vector<std::string>& SambaPluginPaths()
{
    static const std::vector<std::string> paths{
        "/usr/lib/samba/vfs/vlvfs.so",
        "/usr/lib64/samba/vfs/vlvfs.so",
        "/usr/lib/x86_64-linux-gnu/samba/vfs/vlvfs.so",
        "/usr/lib/i386-linux-gnu/samba/vfs/vlvfs.so",
    };
    return paths;
}

SmbModule::SmbModule() : SmbModule(Options()) {}

SmbModule::SmbModule(Options options) : m_options(std::move(options)), m_logger(Poco::Logger::get("SmbModule")) {}

// The checker's callback uses this object, so the thread has to end first.
SmbModule::~SmbModule()
{
    stop();
}

void SmbModule::init(IHost* host)
{
    m_host = host;
    m_settingsManager = host ? host->get_settings_manager() : nullptr;
    m_stopSignal = B2B::StopSignal(host);
    stop();
    m_checker = std::make_unique<B2B::PluginChecker>(
        [this] { m_installed = !B2B::PluginChecker::FirstExisting(SambaPluginPaths()).empty(); },
        m_options.checkMilliseconds);
    m_thread.start(*m_checker);
}

void SmbModule::stop()
{
    if (!m_checker)
        return;
    // Join would wait forever without the cancel, and the checker may be destroyed only after its
    // thread has left run().
    m_checker->cancel();
    m_thread.join();
    m_checker.reset();
}

unsigned int SmbModule::get_type_id()
{
    return B2B::ModuleId::SMB;
}

void SmbModule::settings_changed(unsigned int, REASON_ENUM reason, void*)
{
    if (reason == REASON_UNINSTALL_REQUEST)
        uninstall();
}

void SmbModule::uninstall()
{
    if (!m_installed)
        return;
    // Only a result of 0 clears the flag; after any other the plug-in still counts as installed.
    m_installed = B2B::BoundedCommand::RemovePackages({"vlvfs"}, m_options.removalTimeout) != 0;
}

bool SmbModule::update_setting(const B2B::ConfRespMsg& answer)
{
    const auto* entry = B2B::FirstModuleEntry(answer, Proto::samba);
    if (!entry)
        return false;
    Proto::Linux::ConfModuleSambaMsg message;
    if (!message.ParseFromString(entry->conf()))
        return false;
    if (!message.has_scanprofile())
        return true;
    const auto& profile = message.scanprofile();
    VELTRA::AVClientSocket client(m_options.scanServerSocket);
    // Poco::Timespan counts microseconds, hence the factor: 5000 becomes 5 seconds.
    client.SetTimeouts(Poco::Timespan(m_options.scanServerTimeout.count() * 1000LL));
    client.SetAbortSignal(m_stopSignal);
    client.newprofile(ProfileName);
    // Fields absent from the message stay out of the map, so no made-up default is sent.
    std::map<std::string, std::string> items;
    if (profile.has_max_archive_size())
        items["common.MaxArchiveSize"] = std::to_string(profile.max_archive_size());
    if (profile.has_max_file_size())
        items["common.MaxFileSize"] = std::to_string(profile.max_file_size());
    if (profile.has_check_archives())
        items["common.ScanArchives"] = profile.check_archives() ? "true" : "false";
    client.setValue(items, ProfileName);
    return true;
}

} // namespace VELTRA
